#pragma once
// Errors are values. Each layer wraps the error it got in a message of its own,
// so an Error is a chain of messages from the most general to the most precise.

#include <expected>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>

namespace qnr {

class Error {
public:
    explicit Error(std::string message,
                   std::source_location location = std::source_location::current());
    Error(std::string message, Error cause,
          std::source_location location = std::source_location::current());

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    const std::source_location& location() const { return location_; }

    // Wraps this error as the cause of a new, more general one.
    Error context(std::string message,
                  std::source_location location = std::source_location::current()) const;

    // The outermost message alone.
    std::string plain() const { return message_; }
    // "outer: middle: inner".
    std::string chained() const;
    // "outer\n\nCaused by:\n    0: middle\n    1: inner" (no index for a single cause).
    std::string report() const;

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
    std::source_location location_;
};

// A lower-level operating-system error as a cause.
Error os_error(std::error_code code,
               std::source_location location = std::source_location::current());
Error os_error_from_errno(int errnum,
                          std::source_location location = std::source_location::current());

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message,
                                   std::source_location location = std::source_location::current()) {
    return std::unexpected(Error(std::move(message), location));
}
inline std::unexpected<Error> fail(std::string message, Error cause,
                                   std::source_location location = std::source_location::current()) {
    return std::unexpected(Error(std::move(message), std::move(cause), location));
}

// For failures that do not end the program: "error: " + chained text on stderr.
void report_error(const Error& error);

}  // namespace qnr
