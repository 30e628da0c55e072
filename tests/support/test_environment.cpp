// Part of every test program: the environment its tests may rely on, set before main. The sources
// and the build are named; a developer's own host profile and trusted keys are never read by a test.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  ::setenv("UQARN_SOURCE_DIR", UQARN_SOURCE_DIR, 1);
  ::setenv("UQARN_BINARY_DIR", UQARN_BINARY_DIR, 1);
  ::unsetenv("UQARN_HOST");
  ::unsetenv("XDG_CONFIG_HOME");  // trusted keys and settings come from the private HOME
  return true;
}();

}  // namespace
