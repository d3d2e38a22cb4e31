#pragma once
// Why a DDS file could not be read. The render library wraps it in its own
// error (kind Dds); the texts are fixed because they reach players' logs.

#include <string>

#include "common/error.hpp"

namespace vessik::dds {

class DdsError {
  public:
    enum class Kind {
        BadMagicNumber,
        ShortFile,
        InvalidField,
        UnsupportedFormat,
        OutOfBounds,
        General
    };

    static DdsError bad_magic_number() { return DdsError(Kind::BadMagicNumber, {}); }
    static DdsError short_file() { return DdsError(Kind::ShortFile, {}); }
    static DdsError invalid_field(std::string detail) {
        return DdsError(Kind::InvalidField, std::move(detail));
    }
    static DdsError unsupported_format() { return DdsError(Kind::UnsupportedFormat, {}); }
    static DdsError out_of_bounds() { return DdsError(Kind::OutOfBounds, {}); }
    static DdsError general(std::string message) {
        return DdsError(Kind::General, std::move(message));
    }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    std::string text() const;
    qnr::Error error() const { return qnr::Error(text()); }

  private:
    DdsError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace vessik::dds
