/*
 * Remembers recent challenges in a bounded FIFO: the hash set answers seen, the deque keeps
 * insertion order for eviction. A capacity of 0 remembers nothing.
 */
#include "server/recent_challenges.hpp"

namespace qnr::server {

namespace {
std::string as_key(const vessik::net::AeadNonce& challenge) {
    return std::string(reinterpret_cast<const char*>(challenge.data()), challenge.size());
}
}  // namespace

bool RecentChallenges::seen(const vessik::net::AeadNonce& challenge) const {
    return set_.contains(as_key(challenge));
}

void RecentChallenges::remember(const vessik::net::AeadNonce& challenge) {
    if (capacity_ == 0) return;
    std::string key = as_key(challenge);
    // A repeated challenge is not queued again, so it keeps its original age and set and deque
    // stay the same size.
    if (!set_.insert(key).second) return;
    order_.push_back(std::move(key));
    if (order_.size() > capacity_) {
        set_.erase(order_.front());
        order_.pop_front();
    }
}

}  // namespace qnr::server
