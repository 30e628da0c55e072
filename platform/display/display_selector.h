// Choosing the display from the host profile, as the system starts and before anything is unpacked.
//
// Nothing is ever answered without a person unless unattended was asked for. auto: fltk when an X
// display (and a font) can be reached, else the terminal when standard input and output are one,
// else no display at all, which ends the program. fltk and tty: that display, or the program ends
// saying why it cannot be had; never another display in its place. unattended: nobody answers; each
// question takes its unattended answer, written to standard error. script:FILE: the script
// backend playing FILE, whose transcript (if the script names one, relative to the script's
// folder) is written at exit, and whose mismatch, or a step left unplayed, makes the program exit
// with status 3. A script that cannot be read is a profile error.
#pragma once

namespace platform::display {

// Installs the display the profile names: 0, or 2 when it cannot be had (the reason, and how to
// run unattended, are then on standard error).
int InstallDisplayFromProfile();

// The exit status for a script run: 3 after a mismatch, else 0 (tests of the selector).
int ScriptExitStatus();

}  // namespace platform::display
