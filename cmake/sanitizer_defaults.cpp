// Linked into every program of a sanitized build: what the sanitizers report and how.

extern "C" {

// Leaks that are not faults of ours: caches that the toolkit's font libraries fill once and never
// free (FLTK draws text through Xft and fontconfig). Matched by the libraries' names, nothing wider.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n";
}

// Undefined behaviour is reported with the stack that reached it.
const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
