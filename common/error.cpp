/*
 * Builds and reads chains of Error links: each constructor stores a message, an optional code and
 * a shared pointer to its cause, and every query walks the cause pointers from outermost to
 * innermost until null. code() keeps overwriting as it walks, so the deepest nonempty code wins,
 * while chained() and report() render the same walk as text.
 */
#include "common/error.hpp"

#include <cerrno>
#include <cstdio>

#include "common/log.hpp"

namespace qnr {

Error::Error(std::string message, std::error_code code)
    : message_(std::move(message)), code_(code) {}

// Delegates with an empty code, so the new outer link carries none and code() falls through to the
// cause's code.
Error::Error(std::string message, Error cause) : Error(std::move(message), {}, std::move(cause)) {}

Error::Error(std::string message, std::error_code code, Error cause)
    : message_(std::move(message)),
      code_(code),
      cause_(std::make_shared<const Error>(std::move(cause))) {}

std::error_code Error::code() const {
    // With outer code A and inner code B the loop assigns A, then B, and returns B; a chain
    // without codes returns the default, empty code.
    std::error_code innermost;
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->code_) innermost = e->code_;
    }
    return innermost;
}

bool Error::has_code(std::error_code code) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->code_ == code) return true;
    }
    return false;
}

Error Error::context(std::string message) const {
    return Error(std::move(message), *this);
}

std::string Error::chained() const {
    std::string out = message_;
    for (const Error* c = cause(); c != nullptr; c = c->cause()) {
        out += ": ";
        out += c->message();
    }
    return out;
}

std::string Error::report() const {
    std::string out = message_;
    const Error* first = cause();
    if (first == nullptr) return out;
    // Indices appear only when at least two causes follow; a single cause is printed as "
    // inner" with no "0: ".
    const bool numbered = first->cause() != nullptr;
    out += "\n\nCaused by:";
    int index = 0;
    for (const Error* c = first; c != nullptr; c = c->cause(), ++index) {
        out += "\n    ";
        if (numbered) {
            out += std::to_string(index);
            out += ": ";
        }
        out += c->message();
    }
    return out;
}

Error os_error(std::error_code code) {
    return Error(code.message(), code);
}

Error os_error_from_errno(int errnum) {
    // The generic category lets errno values compare equal to std::errc conditions that callers
    // pass to has_code.
    return os_error(std::error_code(errnum, std::generic_category()));
}

void report_error(const Error& error) {
    log::write_stderr("error: " + error.chained() + "\n");
}

}  // namespace qnr
