#include "common/error.hpp"

#include <cerrno>
#include <cstdio>

#include "common/log.hpp"

namespace qnr {

Error::Error(std::string message, std::source_location location)
    : message_(std::move(message)), location_(location) {}

Error::Error(std::string message, Error cause, std::source_location location)
    : message_(std::move(message)),
      cause_(std::make_shared<const Error>(std::move(cause))),
      location_(location) {}

Error Error::context(std::string message, std::source_location location) const {
    return Error(std::move(message), *this, location);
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

Error os_error(std::error_code code, std::source_location location) {
    return Error(code.message(), location);
}

Error os_error_from_errno(int errnum, std::source_location location) {
    return os_error(std::error_code(errnum, std::generic_category()), location);
}

void report_error(const Error& error) {
    log::write_stderr("error: " + error.chained() + "\n");
}

}  // namespace qnr
