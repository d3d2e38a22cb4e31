/*
 * Turns each error kind into a fixed message; only InvalidField and General append the detail
 * string.
 */
#include "dds/dds_error.hpp"

namespace vessik::dds {

std::string DdsError::text() const {
    switch (kind_) {
        case Kind::BadMagicNumber:
            return "Bad Magic Number";
        case Kind::ShortFile:
            return "File is cut short";
        case Kind::InvalidField:
            return "Invalid Field: " + detail_;
        case Kind::UnsupportedFormat:
            return "Format is not supported well enough for this operation";
        case Kind::OutOfBounds:
            return "Request is out of bounds";
        case Kind::General:
            return "General Error: " + detail_;
    }
    // Reached only if kind_ holds a value outside the listed enumerators.
    return "General Error: unknown DDS error";
}

}  // namespace vessik::dds
