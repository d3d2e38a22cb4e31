#pragma once
// A peer's address as a compact hashable key: family, address bytes and port
// (and the scope of a link-local IPv6 address). Two datagrams share a session
// exactly when their keys are equal.

#include <string>

#include "net/remote/remote.hpp"

namespace qnr::server {

std::string address_key(const vessik::net::PeerAddress& address);
// The same without the port: every address of one host shares it.
std::string host_key(const vessik::net::PeerAddress& address);

}  // namespace qnr::server
