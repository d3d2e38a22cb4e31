#pragma once
// A UDP socket of a test's own on 127.0.0.1, at a port the system picks, so
// that tests running at the same time never meet on one port.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "common/unique_fd.hpp"

namespace qnr::test {

struct LoopbackUdp {
    qnr::UniqueFd fd;
    std::uint16_t port = 0;
};

inline LoopbackUdp bind_loopback_udp() {
    LoopbackUdp out{qnr::UniqueFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))};
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(out.fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(out.fd.get(), reinterpret_cast<sockaddr*>(&sa), &len);
    out.port = ntohs(sa.sin_port);
    return out;
}

}  // namespace qnr::test
