#pragma once
// The protocol clock and the clock-sync window.
//
// Every protocol timestamp is milliseconds since one process-wide origin on
// the monotonic clock, truncated to 32 bits, so it wraps after about 49.7
// days. All window arithmetic is signed 32-bit and wrapping, which keeps
// samples that straddle the wrap correct as long as they are close together.

#include <cstdint>
#include <optional>

namespace vessik::net {

// Milliseconds since the origin, which the first call in the process fixes.
std::uint32_t protocol_clock();

struct ClockBounds {
    std::int32_t low;   // lower bound of (local clock - peer clock), ms
    std::int32_t high;  // upper bound
    bool operator==(const ClockBounds&) const = default;
};

// Bounds on the offset between the local clock and the peer's, narrowed by
// every reply that names one of our recent requests.
class ClockWindow {
  public:
    // a: our send time of the request, b: the peer's timestamp on its reply,
    // c: our receive time of the reply. Logs the window under
    // vessik_net::remote whenever it changes.
    void sample(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // Both bounds once the first sample arrived.
    std::optional<ClockBounds> bounds() const { return bounds_; }

    bool operator==(const ClockWindow&) const = default;

  private:
    std::optional<ClockBounds> bounds_;
};

}  // namespace vessik::net
