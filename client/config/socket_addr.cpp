/*
 * Turns the configured server text into either a SocketAddr (a literal IPv4 or bracketed IPv6
 * address with a port) or a HostPort (a DNS host name with a port), and writes either back as
 * text. Literals go through inet_pton into the 16-byte IpAddr. to_sockaddr copies those bytes and
 * the port, in network order, into a zeroed sockaddr_storage for the socket calls. Both forms
 * share one check that a port is digits only.
 */
#include "client/config/socket_addr.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

namespace qnr::client {

IpAddr IpAddr::v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    IpAddr ip;
    ip.bytes[0] = a;
    ip.bytes[1] = b;
    ip.bytes[2] = c;
    ip.bytes[3] = d;
    return ip;
}

std::string IpAddr::to_string() const {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    return text;
}

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // from_chars would take a sign or accept "" as an error in different ways;
    // a port is plain decimal digits.
    if (text.empty() || text.size() > 5) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // At most five digits keep the value within unsigned, so "99999" parses here and is then
    // refused by the 65535 check.
    unsigned value = 0;
    // The text was checked above to be digits only, so from_chars reads all of it and its result
    // is not tested.
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SocketAddr> SocketAddr::parse(std::string_view text) {
    SocketAddr addr;
    std::string host;
    std::string_view port;
    // The host is the text between '[' and the first "]:", so "[::1]:5555" gives host "::1" and
    // port "5555". A bracket with no "]:" after it is refused.
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
        addr.ip.v6 = true;
    } else {
        // The last colon splits host from port, so an unbracketed "::1:80" gives host "::1", which
        // the IPv4 inet_pton below refuses.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
    }
    // inet_pton takes only the strict forms (four dotted decimals without
    // leading zeros, or a plain IPv6 address without zone), which is the
    // format the file documents.
    if (inet_pton(addr.ip.v6 ? AF_INET6 : AF_INET, host.c_str(), addr.ip.bytes.data()) != 1) {
        return std::nullopt;
    }
    const auto port_value = parse_port(port);
    if (!port_value) return std::nullopt;
    addr.port = *port_value;
    return addr;
}

namespace {

bool host_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool valid_host_name(std::string_view name) {
    // A trailing dot is the root of the DNS, written or not.
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    // Holds the final label for the all-digits check after the loop.
    std::string_view last;
    while (!name.empty()) {
        const auto dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        // An empty label comes from a leading dot or two dots in a row, as in "a..b".
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!host_name_char(c)) return false;
        }
        last = label;
        // With no dot left, the label just checked was the last one, which ends the loop.
        name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    }
    // The resolver reads numbers-and-dots as an address in old forms
    // ("127.1", "0x7f.1"); those are mistakes in a literal, not names.
    for (char c : last) {
        if (c < '0' || c > '9') return true;
    }
    return false;
}

}  // namespace

std::optional<HostPort> HostPort::parse(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    if (!valid_host_name(host)) return std::nullopt;
    const auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    return HostPort{std::string(host), *port};
}

std::optional<ServerAddress> ServerAddress::parse(std::string_view text) {
    if (auto literal = SocketAddr::parse(text)) return ServerAddress(*literal);
    if (auto name = HostPort::parse(text)) return ServerAddress(std::move(*name));
    return std::nullopt;
}

std::string ServerAddress::to_string() const {
    // Not a literal, so the variant holds a HostPort and name() is not null.
    if (const SocketAddr* addr = literal()) return addr->to_string();
    return name()->to_string();
}

std::string SocketAddr::to_string() const {
    if (ip.v6) return "[" + ip.to_string() + "]:" + std::to_string(port);
    return ip.to_string() + ":" + std::to_string(port);
}

socklen_t SocketAddr::to_sockaddr(sockaddr_storage& out) const {
    // Zeroing first leaves every field not set below at 0. The return value is the size of the
    // family's own struct, not of the storage.
    std::memset(&out, 0, sizeof out);
    if (ip.v6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        std::memcpy(&sa->sin6_addr, ip.bytes.data(), 16);
        return sizeof(sockaddr_in6);
    }
    auto* sa = reinterpret_cast<sockaddr_in*>(&out);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    std::memcpy(&sa->sin_addr, ip.bytes.data(), 4);
    return sizeof(sockaddr_in);
}

}  // namespace qnr::client
