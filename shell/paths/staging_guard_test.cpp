/*
 * Checks that the staging tree goes even when the program does not end normally, and that links in
 * it are not followed. The second test needs a process that really dies, so a forked child creates
 * and guards the directory, and the parent examines its exit status and TEMP.
 */
#include "shell/paths/staging_guard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "shell/paths/staging_dir.h"
#include "tests/support/test_machine.h"

namespace shell {
namespace {

TEST(StagingGuard, RemovesTheTreeWithoutFollowingLinks) {
  tests::TestMachine machine;
  machine.Write("keep/precious.txt", "keep");
  machine.Write("tree/a.txt", "x");
  machine.Write("tree/sub/b.txt", "x");
  std::filesystem::create_directory_symlink(machine.Host("keep"), machine.Host("tree/link"));
  EXPECT_TRUE(RemoveHostTreeRaw(machine.Host("tree").c_str()));
  EXPECT_FALSE(machine.Exists("tree"));
  EXPECT_EQ(machine.Read("keep/precious.txt"), "keep");
}

TEST(StagingGuard, ASignalOrAnExitStillRemovesTheStagingDirectory) {
  for (int how : {SIGTERM, SIGINT, 0}) {
    tests::TestMachine machine;
    const pid_t child = ::fork();
    if (child == 0) {
      // _exit skips the exit handlers, and codes 10 and 11 match no expected status, so a failed
      // setup or a survived signal fails the test.
      if (!CreateStagingDir()) ::_exit(10);
      GuardStagingDir();
      machine.Write("TEMP/" + StagingDir().substr(8) + "/UQARN32.DLL", "x");
      if (how == 0) std::exit(1);  // as FatalAppExit ends the program
      ::raise(how);
      ::_exit(11);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (how == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    } else {
      // The cleanup must not hide the signal: the child still has to die of it.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    }
    EXPECT_TRUE(std::filesystem::is_empty(machine.Host("TEMP"))) << "signal " << how;
  }
}

}  // namespace
}  // namespace shell
