// Programs started by the runtime: they do not inherit its ignored SIGPIPE.
#include "platform/host/start_program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>

namespace platform::host {
namespace {

TEST(StartProgram, TheProgramStartedGetsTheDefaultSigpipe) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // A shell that sends itself SIGPIPE ends by it only where the signal has its default action.
  const ProcessId child = StartProgram({"sh", "-c", "kill -PIPE $$; exit 0"}, true);
  std::signal(SIGPIPE, previous);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
}

}  // namespace
}  // namespace platform::host
