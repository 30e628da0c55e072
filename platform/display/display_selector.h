// Choosing the display from the host profile, as the system starts.
//
// auto: fltk when an X display (and a font) can be reached, else (until the terminal backend
// exists) unattended; fltk: fltk, or unattended with a warning when no display is reachable; tty:
// the terminal display, or unattended with a warning when there is no usable terminal; script:FILE: the script backend playing FILE, whose
// transcript (if the script names one, relative to the script's folder) is written at exit, and
// whose mismatch, or a step left unplayed, makes the program exit with status 3. A script that
// cannot be read ends the program with status 2, as a bad profile does.
#pragma once

namespace platform::display {

void InstallDisplayFromProfile();

// The exit status for a script run: 3 after a mismatch, else 0 (tests of the selector).
int ScriptExitStatus();

}  // namespace platform::display
