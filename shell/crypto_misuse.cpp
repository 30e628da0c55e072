// The one routine of libsodium's start-up code that the runtime's signature check can reach: the
// library's answer to a call against its rules (a length it does not take). Defined here, it keeps
// that start-up code out of the runtime: sodium_init, beside it in one object, chooses among all
// the library's ciphers and password hashes and would bring every one of them in (about 110 kB
// that the runtime never runs). The answer is libsodium's own when no handler is set: the program
// stops at once. Should anything in the runtime ever call sodium_init, the link fails on two
// definitions of this routine, rather than the runtime growing unseen.
#include <cstdlib>

extern "C" [[noreturn]] void sodium_misuse(void) { std::abort(); }
