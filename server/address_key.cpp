/*
 * Turns a peer address into a byte-string key: a one-character family tag ('4', '6' or '?'), then
 * the raw address bytes as stored, the port if asked for, and for IPv6 the scope id. address_key
 * keeps the port and host_key drops it, so every port of one host maps to one host key.
 */
#include "server/address_key.hpp"

#include <netinet/in.h>

#include <cstring>

namespace qnr::server {

namespace {

enum class WithPort : bool { No, Yes };

std::string make_key(const vessik::net::PeerAddress& address, WithPort with_port) {
    std::string key;
    const auto append = [&key](const void* p, std::size_t n) {
        key.append(static_cast<const char*>(p), n);
    };
    if (address.storage.ss_family == AF_INET && address.length >= sizeof(sockaddr_in)) {
        sockaddr_in sa;
        std::memcpy(&sa, &address.storage, sizeof sa);
        key.push_back('4');
        append(&sa.sin_addr, sizeof sa.sin_addr);
        if (with_port == WithPort::Yes) append(&sa.sin_port, sizeof sa.sin_port);
    } else if (address.storage.ss_family == AF_INET6 && address.length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 sa;
        std::memcpy(&sa, &address.storage, sizeof sa);
        key.push_back('6');
        append(&sa.sin6_addr, sizeof sa.sin6_addr);
        if (with_port == WithPort::Yes) append(&sa.sin6_port, sizeof sa.sin6_port);
        // The scope id is kept even without the port, so link-local addresses on different
        // interfaces stay distinct (23 bytes with port).
        append(&sa.sin6_scope_id, sizeof sa.sin6_scope_id);
    } else {
        key.push_back('?');
        // The length is clamped to the storage size so a bogus length never reads past it.
        append(&address.storage, std::min<std::size_t>(address.length, sizeof address.storage));
    }
    return key;
}

}  // namespace

std::string address_key(const vessik::net::PeerAddress& address) {
    return make_key(address, WithPort::Yes);
}

std::string host_key(const vessik::net::PeerAddress& address) {
    return make_key(address, WithPort::No);
}

}  // namespace qnr::server
