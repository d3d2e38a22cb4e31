/*
 * Formats the version text from the version constants and the revision that the build passes in.
 * Compilation stops if the build leaves QNR_SOURCE_REVISION undefined.
 */
#include "client/version.hpp"

#include <fmt/format.h>

#ifndef QNR_SOURCE_REVISION
#error "the build defines QNR_SOURCE_REVISION"
#endif

namespace qnr::client {

std::string_view source_revision() {
    return QNR_SOURCE_REVISION;
}

std::string version_text() {
    // substr(0, 8) keeps the whole revision if it is shorter than eight characters.
    return fmt::format("{}.{}.{}-{}", kVersionMajor, kVersionMinor, kVersionPatch,
                       source_revision().substr(0, 8));
}

}  // namespace qnr::client
