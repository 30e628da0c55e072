// Linked into every program of a sanitized build: what the sanitizers report and how.

extern "C" {

// Leaks that are not faults of ours: caches that the toolkit's font libraries fill once and never
// free (FLTK draws text through Xft and fontconfig). Matched by the libraries' names where they are
// shared, and by their functions' prefixes where they are linked in (built without frame pointers,
// their stacks end at their own functions), nothing wider. The desktop's file chooser, which the
// toolkit loads on demand, keeps a buffer of its main loop's library for the life of the process.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libXft.so\n"
         "leak:^Fc\n"
         "leak:^IA__Fc\n"
         "leak:^Xft\n";
}

// The list of suppressions used would be printed at every exit: tests that expect a program to
// print nothing would read it as the program's words.
const char* __lsan_default_options() { return "print_suppressions=0"; }

// Undefined behaviour is reported with the stack that reached it.
const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
