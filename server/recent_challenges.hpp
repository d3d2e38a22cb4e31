#pragma once
// The challenges of the most recent accepted handshakes. An Init is sealed
// under the public handshake key, so anyone who captured one can send it
// again; its 12-byte challenge is random per handshake, so a challenge seen
// before marks a replay. Bounded: the oldest challenge is forgotten first.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

#include "net/remote/aead.hpp"

namespace qnr::server {

class RecentChallenges {
  public:
    explicit RecentChallenges(std::size_t capacity) : capacity_(capacity) {}

    bool seen(const vessik::net::AeadNonce& challenge) const;
    void remember(const vessik::net::AeadNonce& challenge);
    std::size_t size() const { return order_.size(); }

  private:
    std::size_t capacity_;
    std::deque<std::string> order_;
    std::unordered_set<std::string> set_;
};

}  // namespace qnr::server
