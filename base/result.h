// A value or a readable reason why there is none.
//
// Our readers treat every file as hostile; a bad file is an ordinary outcome, so they return
// Result<T> rather than throwing, and Error is the one error value of all our own parsers. The
// message says what was wrong and where, in words a vendor can act on ("resource 6/1 ends past the
// end of the file").
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}              // NOLINT: implicit, so readers can `return value;`
  Result(Error error) : error_(std::move(error.message)) {}  // NOLINT: likewise `return Error{...};`

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T& value() & {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // Empty when ok().
  const std::string& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::string error_;
};

}  // namespace base
