/*
 * Turns each error kind into its fixed text. Io appends the error code's message, Encoding
 * prefixes the decoder's detail, and General returns its message unprefixed.
 */
#include "mesh/mesh_error.hpp"

namespace vessik::mesh {

std::string MeshError::text() const {
    switch (kind_) {
        case Kind::Io:
            return "I/O error: " + io_code_.message();
        case Kind::Encoding:
            return "Record encoding error: " + detail_;
        case Kind::General:
            return detail_;
        case Kind::ShortFile:
            return "Short File";
        case Kind::BadMagicNumber:
            return "Bad Magic Number";
        case Kind::UnknownVertexType:
            return "Unknown or Unsupported Vertex Type";
    }
    return "Unknown mesh error";
}

}  // namespace vessik::mesh
