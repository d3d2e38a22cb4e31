/*
 * Formats the server's version report from two macros the build must define.
 */
#include <fmt/format.h>

#include <string_view>

#include "server/options.hpp"

#if !defined(QNR_SOURCE_REVISION) || !defined(QNR_VERSION)
#error "the build defines QNR_SOURCE_REVISION and QNR_VERSION"
#endif

namespace qnr::server {

std::string version_report() {
    const std::string_view revision = QNR_SOURCE_REVISION;
    // substr(0, 8) shortens the revision for the first line; a shorter revision is kept whole.
    return fmt::format("qnr-server {}-{}\nsource revision {}\n", QNR_VERSION, revision.substr(0, 8),
                       revision);
}

}  // namespace qnr::server
