/*
 * Reads the server's command line into Options and converts socket addresses between text and
 * PeerAddress. parse_options checks a --listen value by parsing it with parse_socket_address but
 * stores the original text; format_address renders a parsed address back in the same bracketed
 * form. state_file_for derives where the simulation state is kept from the key path.
 */
#include "server/options.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace qnr::server {

namespace {

// from_chars accepts "inf" and "nan", hence the isfinite test; "0.5" gives half a second, while
// "0", "-1", "90000" and "30s" are rejected.
Result<Seconds> parse_interval(std::string_view flag, std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0 || value > 86400.0) {
        return fail(fmt::format(
            "{} needs a number of seconds above 0 and at most 86400, not \"{}\"", flag, text));
    }
    return Seconds(value);
}

}  // namespace

Result<Options> parse_options(std::span<const char* const> args) {
    Options options;
    // A flag may repeat and its last value wins; --help and --version only set a flag, so a bad
    // argument after them still fails.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg != "--listen" && arg != "--key" && arg != "--heartbeat-interval" &&
            arg != "--checkpoint-interval") {
            return fail(fmt::format("Unknown argument \"{}\"", arg));
        }
        if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value", arg));
        // The next argument is always taken as the value, even one starting with "--", and skipped
        // by the pre-increment.
        const std::string_view value = args[++i];
        if (arg == "--listen") {
            if (auto ok = parse_socket_address(value); !ok) {
                return fail(fmt::format("Invalid --listen address \"{}\"", value), ok.error());
            }
            options.listen = std::string(value);
        } else if (arg == "--key") {
            if (value.empty()) return fail("--key needs a file name");
            options.key_file = std::string(value);
        } else {
            auto interval = parse_interval(arg, value);
            // parse_interval's message already names the flag, so its error is passed on
            // unchanged.
            if (!interval) return std::unexpected(interval.error());
            (arg == "--heartbeat-interval" ? options.heartbeat_interval
                                           : options.checkpoint_interval) = *interval;
        }
    }
    return options;
}

Result<vessik::net::PeerAddress> parse_socket_address(std::string_view text) {
    // The last colon splits host from port, so "[::1]:5555" gives host "[::1]" and port "5555".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("expected ADDRESS:PORT");
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535 ||
        port_text.empty()) {
        return fail(fmt::format("invalid port \"{}\"", port_text));
    }
    vessik::net::PeerAddress out;
    // Only a bracketed host is read as IPv6; an unbracketed "::1" falls to the IPv4 parse and
    // fails there.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        // Copied into a std::string because inet_pton needs a NUL-terminated string.
        const std::string v6(host.substr(1, host.size() - 2));
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (inet_pton(AF_INET6, v6.c_str(), &sa.sin6_addr) != 1) {
            return fail(fmt::format("invalid IPv6 address \"{}\"", v6));
        }
        std::memcpy(&out.storage, &sa, sizeof sa);
        // The length is the full struct size, which address_key needs before it uses the address
        // and port.
        out.length = sizeof sa;
        return out;
    }
    const std::string v4(host);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, v4.c_str(), &sa.sin_addr) != 1) {
        return fail(fmt::format("invalid IPv4 address \"{}\"", v4));
    }
    std::memcpy(&out.storage, &sa, sizeof sa);
    out.length = sizeof sa;
    return out;
}

std::string format_address(const vessik::net::PeerAddress& address) {
    // INET6_ADDRSTRLEN is large enough for either family's text, so inet_ntop cannot run out of
    // room.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.storage.ss_family == AF_INET) {
        sockaddr_in sa;
        std::memcpy(&sa, &address.storage, sizeof sa);
        inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
        return fmt::format("{}:{}", text, ntohs(sa.sin_port));
    }
    if (address.storage.ss_family == AF_INET6) {
        sockaddr_in6 sa;
        std::memcpy(&sa, &address.storage, sizeof sa);
        inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof text);
        return fmt::format("[{}]:{}", text, ntohs(sa.sin6_port));
    }
    return "<unknown address>";
}

std::filesystem::path state_file_for(const std::filesystem::path& key_file) {
    std::filesystem::path out = key_file;
    // Appends to the whole name instead of replacing the extension: "server.key" becomes
    // "server.key.orbit".
    out += ".orbit";
    return out;
}

}  // namespace qnr::server
