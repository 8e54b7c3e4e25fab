// What a file call gives back: its value, or the errno the failing system
// call left, taken right there. A caller reads the code from the result, never
// from errno, which any later call (a trace point, a close) may change.
#pragma once

#include <cerrno>
#include <utility>

namespace zendril {

// The error of a failed call: errno as the system call left it, or EIO for a
// call that failed without saying why.
inline int CapturedErrno() {
    return errno != 0 ? errno : EIO;
}

template <typename T>
class [[nodiscard]] FileResult {
  public:
    // A success.
    FileResult(T value) : value_(std::move(value)) {}
    // A failure with error (an errno value, not 0).
    static FileResult Failure(int error) { return FileResult(T(), error != 0 ? error : EIO); }
    // A failure with errno as the call just left it.
    static FileResult FromErrno() { return Failure(CapturedErrno()); }

    bool Ok() const { return error_ == 0; }
    explicit operator bool() const { return Ok(); }
    // 0 for a success.
    int Error() const { return error_; }

    // The value; only for a success (a failure holds T's default).
    const T& Value() const& { return value_; }
    T& Value() & { return value_; }
    T&& Value() && { return std::move(value_); }
    const T& operator*() const& { return value_; }
    T& operator*() & { return value_; }
    const T* operator->() const { return &value_; }
    T* operator->() { return &value_; }

    // A success with this value.
    friend bool operator==(const FileResult& result, const T& value) {
        return result.Ok() && result.value_ == value;
    }

  private:
    FileResult(T value, int error) : value_(std::move(value)), error_(error) {}

    T value_;
    int error_ = 0;
};

// A call that gives nothing but success or its error.
template <>
class [[nodiscard]] FileResult<void> {
  public:
    FileResult() = default;
    static FileResult Failure(int error) { return FileResult(error != 0 ? error : EIO); }
    static FileResult FromErrno() { return Failure(CapturedErrno()); }

    bool Ok() const { return error_ == 0; }
    explicit operator bool() const { return Ok(); }
    int Error() const { return error_; }

  private:
    explicit FileResult(int error) : error_(error) {}

    int error_ = 0;
};

using FileStatus = FileResult<void>;

}  // namespace zendril
