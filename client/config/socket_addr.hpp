#pragma once
// A UDP endpoint as the configuration writes it: "1.2.3.4:5555" or
// "[::1]:5555". Kept free of sockaddr so that it compares and prints plainly;
// the network code converts it when it opens the socket.

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qnr::client {

struct IpAddr {
    bool v6 = false;
    // IPv4 uses the first four bytes; both in network order.
    std::array<std::uint8_t, 16> bytes{};

    static IpAddr v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    // The usual text form: dotted decimal, or RFC 5952 for IPv6.
    std::string to_string() const;
    bool operator==(const IpAddr&) const = default;
};

struct SocketAddr {
    IpAddr ip;
    std::uint16_t port = 0;

    // Accepts exactly "a.b.c.d:port" or "[ipv6]:port".
    static std::optional<SocketAddr> parse(std::string_view text);
    std::string to_string() const;
    // For bind/sendto; returns the length of the filled part of `out`.
    socklen_t to_sockaddr(sockaddr_storage& out) const;
    bool operator==(const SocketAddr&) const = default;
};

}  // namespace qnr::client
