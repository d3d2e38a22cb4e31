// The configuration file: TOML, then the client's checks of every key. The
// host-name resolver answers nothing, so no input waits on the network.

#include <cstdint>
#include <string_view>

#include "client/config/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = qnr::client::parse_config(
        text, [](const std::string&) { return std::vector<qnr::client::IpAddr>{}; });
    if (!config) {
        (void)config.error().report();
        return 0;
    }
    (void)qnr::client::dump_config(*config);
    return 0;
}
