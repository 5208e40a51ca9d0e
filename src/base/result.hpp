#pragma once
// Errors travel as values: every fallible operation returns Result<T>.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nimbrel {

// What went wrong, for the code that acts on a failure; people read the message.
enum class ErrorKind {
    Other,           // a failure no caller tells apart from the rest
    Cancelled,       // the caller's context was cancelled (or had expired) first
    TimedOut,        // a run passed its time limit and was killed
    SpawnFailed,     // a program could not be started
    ExitStatus,      // a program failed: a non-zero exit, a signal, a lost process
    OutputTooLarge,  // a program's output passed its cap and the run was ended
    OutOfMemory,     // a program passed its memory limit and died
    Io,              // a system call failed
    Replaced,        // a name no longer leads to the file that was opened under it
};

class Error {
public:
    Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    ErrorKind Kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    ErrorKind kind_;
    std::string message_;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(data_); }
    const std::string& message() const { return error().message(); }
    ErrorKind Kind() const { return error().Kind(); }

private:
    std::variant<T, Error> data_;
};

// Result of an operation that yields nothing but may fail.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }
    const std::string& message() const { return error_->message(); }
    ErrorKind Kind() const { return error_->Kind(); }

private:
    std::optional<Error> error_;
};

inline Error MakeError(std::string message) { return Error(ErrorKind::Other, std::move(message)); }
inline Error MakeError(ErrorKind kind, std::string message) { return Error(kind, std::move(message)); }

}  // namespace nimbrel
