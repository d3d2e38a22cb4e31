/*
 * Provides the wrapping millisecond protocol clock and tracks bounds on the offset between the
 * local and peer clocks. sample turns one request/reply round trip into a fresh interval. The
 * stored window narrows to the overlap, or is replaced and the midpoint shift is logged as drift
 * when the two intervals are disjoint.
 */
#include "net/remote/clock.hpp"

#include <chrono>

#include "common/log.hpp"

namespace vessik::net {

namespace {

constexpr const char* kTarget = "vessik_net::remote";

// The arithmetic goes through uint32, so overflow wraps modulo 2^32 instead of being undefined
// signed overflow.
std::int32_t wrap_add(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(y));
}
std::int32_t wrap_sub(std::int32_t x, std::int32_t y) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(y));
}

void log_window(const ClockBounds& w) {
    QNR_LOG_DEBUG(kTarget, "CLOCK-SYNC: within {}ms [offset is between {}..{}]",
                  wrap_sub(w.high, w.low), w.low, w.high);
}

// The move of the window's midpoint.
std::int32_t shift(const ClockBounds& from, const ClockBounds& to) {
    // Example: going from {600, 641} to {700, 740} gives 1440/2 - 1241/2 = 720 - 620 = 100.
    return wrap_sub(wrap_add(to.low, to.high) / 2, wrap_add(from.low, from.high) / 2);
}

}  // namespace

std::uint32_t protocol_clock() {
    // A function-local static is initialised exactly once even when threads race.
    static const auto origin = std::chrono::steady_clock::now();
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - secs);
    // Whole seconds times 1000 plus the leftover milliseconds equals the total elapsed
    // milliseconds; the cast to uint32 wraps it modulo 2^32.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(secs.count()) * 1000u +
                                      static_cast<std::uint64_t>(millis.count()));
}

void ClockWindow::sample(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // The peer stamped its reply between our send (a) and our receipt (c);
    // one millisecond of slack on each side covers the truncation.
    const ClockBounds fresh{
        static_cast<std::int32_t>(a - b - 1u),
        static_cast<std::int32_t>(c - b + 1u),
    };
    // The first sample is taken as is. For example, a=1000, b=400, c=1040 gives {599, 641}.
    if (!bounds_) {
        bounds_ = fresh;
        log_window(fresh);
        return;
    }
    ClockBounds& w = *bounds_;
    if (w.high < fresh.low) {
        QNR_LOG_WARN(kTarget, "Clock drift: offset shifted by +{}", shift(w, fresh));
        w = fresh;
        log_window(w);
        return;
    }
    if (fresh.high < w.low) {
        QNR_LOG_WARN(kTarget, "Clock drift: offset shifted by {}", shift(w, fresh));
        w = fresh;
        log_window(w);
        return;
    }
    // When the intervals overlap, each bound only moves inward, and each change is logged. For
    // example, window {600, 650} with fresh {599, 641} becomes {600, 641}.
    if (fresh.low > w.low) {
        w.low = fresh.low;
        log_window(w);
    }
    if (fresh.high < w.high) {
        w.high = fresh.high;
        log_window(w);
    }
}

}  // namespace vessik::net
