// Linked into every program of a sanitized build: what the sanitizers report and how.

extern "C" {

// Leaks that are not faults of ours: caches that the toolkit's font libraries fill once and never
// free (FLTK draws text through Xft and fontconfig). Matched by the libraries' names where they are
// shared, and by their functions' prefixes where they are linked in (built without frame pointers,
// their stacks end at their own functions), nothing wider.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n"
         "leak:^Fc\n"
         "leak:^IA__Fc\n"
         "leak:^Xft\n";
}

// Undefined behaviour is reported with the stack that reached it.
const char* __ubsan_default_options() { return "print_stacktrace=1"; }

}
