#pragma once
// A sliding window over the peer's nonce counter (in the manner of RFC 6479,
// with a single 64-bit word). A peer never seals two frames with the same
// counter, so a counter seen before is a replay, and one that fell behind the
// window can no longer be told apart from one and is refused too.
//
// The window only moves through accept(), which the caller runs after the
// frame authenticated: a forged frame with a huge counter cannot push the
// genuine ones out. It watches the session key only: under the public
// handshake key anyone can seal, so the Remote starts it afresh at the switch.

#include <cstdint>

namespace vessik::net {

class ReplayWindow {
  public:
    static constexpr std::uint64_t kSize = 64;

    enum class Verdict { Fresh, Replayed, TooOld };

    Verdict check(std::uint64_t counter) const;
    // Marks counter as seen. Precondition: check(counter) == Fresh.
    void accept(std::uint64_t counter);

    bool operator==(const ReplayWindow&) const = default;

  private:
    bool any_ = false;
    std::uint64_t top_ = 0;   // highest counter accepted
    std::uint64_t seen_ = 0;  // bit i: counter top_ - i was accepted
};

}  // namespace vessik::net
