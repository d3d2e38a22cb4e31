/*
 * Checks that SocketAddr accepts only a numeric IPv4 address, or a bracketed IPv6 address,
 * followed by a decimal port. It also checks that ServerAddress accepts a host name with a port
 * while still holding a literal as a SocketAddr value. Each accepted text is printed back with
 * to_string and compared, so parsing and printing are tested as a pair. The last test fills a
 * sockaddr_storage from a parsed address and reads back the family, port and address.
 */
#include "client/config/socket_addr.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace qnr::client {
namespace {

TEST(SocketAddr, ParsesTheDocumentedFormsAndPrintsThemBack) {
    // Each text must come back unchanged from to_string, so every one is already written the way
    // to_string prints it.
    for (const char* text : {"127.0.0.1:5555", "0.0.0.0:0", "255.255.255.255:65535", "[::1]:5555",
                             "[2001:db8::1:0:0:1]:80", "[::ffff:10.0.0.1]:9"}) {
        const auto addr = SocketAddr::parse(text);
        ASSERT_TRUE(addr) << text;
        EXPECT_EQ(addr->to_string(), text);
    }
    // Printed in the compressed form.
    EXPECT_EQ(SocketAddr::parse("[2001:0db8:0:0:0:0:0:1]:1")->to_string(), "[2001:db8::1]:1");
}

TEST(SocketAddr, RejectsAnythingElse) {
    // Refused texts include a missing or empty address or port, ports above 65535, and signed or
    // hex ports. So are spaces around the text, shortened IPv4 such as 127.1, names, IPv6 without
    // brackets or with a zone, and IPv4 inside brackets.
    for (const char* text : {"", ":5555", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536",
                             "127.0.0.1:-1", "127.0.0.1:+80", "127.0.0.1:80 ", " 127.0.0.1:80",
                             "127.1:80", "1.2.3.256:1", "localhost:80", "::1:80", "[::1]",
                             "[::1]80", "[127.0.0.1]:80", "[::1%eth0]:80", "1.2.3.4:0x50"}) {
        EXPECT_FALSE(SocketAddr::parse(text)) << text;
    }
}

TEST(ServerAddress, TakesLiteralsAsBeforeAndNamesWithAPort) {
    struct Case {
        const char* text;
        const char* literal;  // the address it stands for, if it is one
        const char* host;     // else the name
        std::uint16_t port;
    };
    // A literal must equal what SocketAddr::parse gives for the same text; anything else must come
    // back as a name. Port 0, a trailing dot and a label starting with a digit are all accepted.
    const Case cases[] = {
        {"127.0.0.1:5555", "127.0.0.1:5555", nullptr, 0},
        {"[::1]:7", "[::1]:7", nullptr, 0},
        {"localhost:5591", nullptr, "localhost", 5591},
        {"game.quennar.example:5555", nullptr, "game.quennar.example", 5555},
        {"a-b.c9.example.:1", nullptr, "a-b.c9.example.", 1},
        {"1host.example:0", nullptr, "1host.example", 0},
    };
    for (const Case& c : cases) {
        const auto addr = ServerAddress::parse(c.text);
        ASSERT_TRUE(addr) << c.text;
        EXPECT_EQ(addr->to_string(), c.text);
        if (c.literal != nullptr) {
            ASSERT_NE(addr->literal(), nullptr) << c.text;
            EXPECT_EQ(*addr->literal(), *SocketAddr::parse(c.literal));
        } else {
            ASSERT_NE(addr->name(), nullptr) << c.text;
            EXPECT_EQ(*addr->name(), (HostPort{c.host, c.port}));
        }
    }
    // The longest accepted forms are a 63-character label and a 253-character name: three
    // 63-character labels, 61 more characters and three dots, so 189 + 61 + 3. The failing list
    // adds one character to each.
    const std::string label63(63, 'a');
    const std::string name253 =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    EXPECT_TRUE(ServerAddress::parse(name253 + ":1"));
    for (const std::string& text :
         {std::string("localhost"), std::string("localhost:"), std::string("localhost:65536"),
          std::string(":80"), std::string("under_score:80"), std::string("-lead.example:80"),
          std::string("trail-.example:80"), std::string("a..b:80"), std::string(".a:80"),
          std::string("1.2.3.256:80"), std::string("127.1:80"), std::string("0x7f.1:80"),
          std::string("::1:80"), std::string("[localhost]:80"), std::string("host name:80"),
          std::string("h\xc3\xa9.example:80"), label63 + "a.example:80", name253 + "b:1"}) {
        EXPECT_FALSE(ServerAddress::parse(text)) << text;
    }
}

TEST(SocketAddr, ConvertsToSockaddr) {
    sockaddr_storage storage;
    const auto v4 = *SocketAddr::parse("10.0.0.2:5555");
    // to_sockaddr returns the number of bytes it filled, which tells which structure the storage
    // now holds.
    ASSERT_EQ(v4.to_sockaddr(storage), sizeof(sockaddr_in));
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&storage);
    EXPECT_EQ(sin->sin_family, AF_INET);
    EXPECT_EQ(ntohs(sin->sin_port), 5555);
    EXPECT_EQ(ntohl(sin->sin_addr.s_addr), 0x0a000002u);

    const auto v6 = *SocketAddr::parse("[::1]:7");
    ASSERT_EQ(v6.to_sockaddr(storage), sizeof(sockaddr_in6));
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    EXPECT_EQ(sin6->sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(sin6->sin6_port), 7);
    // For ::1 only the last of the 16 address bytes is 1.
    EXPECT_EQ(sin6->sin6_addr.s6_addr[15], 1);
}

}  // namespace
}  // namespace qnr::client
