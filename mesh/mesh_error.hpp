#pragma once
// Why a mesh file was refused. The render library wraps it in its own error
// (kind Mesh); the texts are fixed because players and tests see them.

#include <string>
#include <system_error>

#include "common/error.hpp"

namespace vessik::mesh {

class MeshError {
  public:
    enum class Kind { Io, Encoding, General, ShortFile, BadMagicNumber, UnknownVertexType };

    static MeshError io(std::error_code code) { return MeshError(Kind::Io, {}, code); }
    // detail: the record decoder's own description of what was malformed.
    static MeshError encoding(std::string detail) {
        return MeshError(Kind::Encoding, std::move(detail), {});
    }
    static MeshError general(std::string message) {
        return MeshError(Kind::General, std::move(message), {});
    }
    static MeshError short_file() { return MeshError(Kind::ShortFile, {}, {}); }
    static MeshError bad_magic_number() { return MeshError(Kind::BadMagicNumber, {}, {}); }
    static MeshError unknown_vertex_type() { return MeshError(Kind::UnknownVertexType, {}, {}); }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    std::error_code io_code() const { return io_code_; }

    // "Short File", "I/O error: No such file or directory", ...
    std::string text() const;
    // The same text as an error value, for layers that chain messages.
    qnr::Error error() const { return qnr::Error(text()); }

  private:
    MeshError(Kind kind, std::string detail, std::error_code code)
        : kind_(kind), detail_(std::move(detail)), io_code_(code) {}

    Kind kind_;
    std::string detail_;
    std::error_code io_code_;
};

}  // namespace vessik::mesh
