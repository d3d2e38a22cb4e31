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
#include <variant>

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

// A server named by host and port ("game.example.org:5555"), looked up when
// the client connects rather than when it reads its file: a name may point
// elsewhere by then, and the lookup must not hold up start-up.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;

    // Accepts "name:port" where name is a DNS host name (letters, digits,
    // hyphens and dots, at most 253 characters, no label over 63, the last
    // label not all digits, so that "1.2.3.256" is never taken for a name).
    static std::optional<HostPort> parse(std::string_view text);
    std::string to_string() const { return host + ":" + std::to_string(port); }
    bool operator==(const HostPort&) const = default;
};

// Where the server is, as the configuration wrote it: a literal address,
// used as it stands, or a name for the network thread to resolve.
class ServerAddress {
  public:
    ServerAddress() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a literal is a server address.
    ServerAddress(SocketAddr literal) : where_(literal) {}
    ServerAddress(IpAddr ip, std::uint16_t port) : where_(SocketAddr{ip, port}) {}
    explicit ServerAddress(HostPort name) : where_(std::move(name)) {}

    // A literal address first (exactly as SocketAddr::parse), else name:port.
    static std::optional<ServerAddress> parse(std::string_view text);

    // The literal address, or none for a name.
    const SocketAddr* literal() const { return std::get_if<SocketAddr>(&where_); }
    const HostPort* name() const { return std::get_if<HostPort>(&where_); }
    // A literal in its usual text form; a name as it was written.
    std::string to_string() const;
    bool operator==(const ServerAddress&) const = default;

  private:
    std::variant<SocketAddr, HostPort> where_;
};

}  // namespace qnr::client
