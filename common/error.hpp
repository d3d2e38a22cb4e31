#pragma once
// Errors are values. Each layer wraps the error it got in a message of its own,
// so an Error is a chain of messages from the most general to the most precise.
// A link may also carry the code of the lower-level failure it stands for
// (errno, VkResult, a network error kind), so callers decide on codes rather
// than on message text.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace qnr {

class Error {
  public:
    explicit Error(std::string message, std::error_code code = {});
    Error(std::string message, Error cause);
    Error(std::string message, std::error_code code, Error cause);

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    // The code of the innermost link that carries one; empty if none does.
    std::error_code code() const;
    // Whether any link of the chain carries `code`: a deeper link with a code
    // of its own must not hide a failure that a caller looks for.
    bool has_code(std::error_code code) const;

    // Wraps this error as the cause of a new, more general one.
    Error context(std::string message) const;

    // The outermost message alone.
    std::string plain() const { return message_; }
    // "outer: middle: inner".
    std::string chained() const;
    // "outer\n\nCaused by:\n    0: middle\n    1: inner" (no index for a single cause).
    std::string report() const;

  private:
    std::string message_;
    std::error_code code_;
    std::shared_ptr<const Error> cause_;
};

// A lower-level operating-system error as a cause.
Error os_error(std::error_code code);
Error os_error_from_errno(int errnum);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(std::string message, Error cause) {
    return std::unexpected(Error(std::move(message), std::move(cause)));
}

// For failures that do not end the program: "error: " + chained text on stderr.
void report_error(const Error& error);

}  // namespace qnr
