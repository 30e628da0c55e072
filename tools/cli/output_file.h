// The one way every subcommand writes a file: checked before any work, written under a temporary
// name beside it, and given its name only when complete.
//
// Before the work starts, Prepare refuses an output that is one of the inputs (the same file by
// device and inode, so a hard link, a symbolic link or another spelling of the path is caught too),
// an output that already exists unless the vendor asked to replace it, and a folder that cannot be
// written, by making the temporary file there at once. The temporary is removed when the object
// goes without Commit, and also when the tool is stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT
// (platform/host/exit_cleanup.h guards eight at a time), so a failed or interrupted run leaves the
// folder as it was. "-" names standard output: written as it comes,
// nothing to rename (and refused when standard output is a terminal). A file is written by a thread
// of its own (platform/host/write_behind.h) while the work goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/write_behind.h"

namespace tools::cli {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with `error` set to a message that starts with the file's name. `inputs` are the files
  // the work reads; "-" among them stands for standard input and matches nothing.
  bool Prepare(const std::string& path, std::span<const std::string> inputs, bool force, std::string& error);

  // The checks of Prepare without making anything: for work that checks all its outputs first.
  static bool Check(const std::string& path, std::span<const std::string> inputs, bool force, std::string& error);

  const std::string& path() const { return path_; }
  // Where the bytes go until Commit: the temporary's path (empty for standard output).
  const std::string& temporaryPath() const { return temporary_; }
  int fd() const { return fd_; }
  bool toStandardOutput() const { return path_ == "-"; }

  // Writes all of `bytes`; false with `error` set ("NAME: cannot be written: REASON"). A failure
  // of the writer thread may show only at a later Write or at Commit.
  bool Write(std::span<const std::uint8_t> bytes, std::string& error);
  // Waits until every byte written so far is in the temporary, for work that reads it back.
  bool Flush(std::string& error);
  // Flushes the temporary to disk, gives it `mode` and renames it over the output's name.
  bool Commit(unsigned mode, std::string& error);
  // Renames the temporary over the output's name as it stands: for work that wrote its complete,
  // flushed file under temporaryPath() by its own means (replacing the empty file made here).
  bool CommitWrittenElsewhere(std::string& error);

 private:
  void Discard();
  bool RenameIntoPlace(int& failure);  // false with `failure` set to the errno value

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<platform::host::WriteBehind> behind_;  // from the first write; never for standard output
  bool flushed_ = false;                                // after Flush, writes go straight to the file
  int guard_ = -1;                                      // the temporary's slot of the signal clean-up
};

// A message for an output refused because it is an input: names both.
std::string SameFileMessage(const std::string& output, const std::string& input);
// True when both paths name one existing file (device and inode; links are followed).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tools::cli
