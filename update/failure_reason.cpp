// The reason of a failed update; see failure_reason.h.
#include "update/failure_reason.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace update {
namespace {

// An empty string stands for no reason noted, so noting an empty one leaves the slot open for the
// next.
std::string& Slot() {
  static std::string reason;
  return reason;
}

}  // namespace

void NoteUpdateFailure(std::string reason) {
  if (Slot().empty()) Slot() = std::move(reason);
}

void NoteUpdateFailure(std::string_view path, std::string_view what) {
  // Read before any string is built, since allocation may change errno.
  const int error = errno;
  std::string reason = std::string(path) + ": ";
  reason += what;
  if (error != 0) {
    reason += std::string(what.empty() ? "" : ": ") + std::strerror(error);
  } else if (what.empty()) {
    reason += "the system gave no reason";
  }
  NoteUpdateFailure(std::move(reason));
}

// Emptying the slot lets the next run note its own first reason.
std::string TakeUpdateFailure() { return std::exchange(Slot(), std::string()); }

}  // namespace update
