/*
 * Classifies each incoming counter as fresh, replayed or too old against a 64-bit bitmap whose bit
 * 0 stands for top_, the highest counter accepted. check only reads the window, and accept, run
 * only after check said Fresh, slides the window or marks a bit in it.
 */
#include "net/remote/replay.hpp"

#include "common/panic.hpp"

namespace vessik::net {

ReplayWindow::Verdict ReplayWindow::check(std::uint64_t counter) const {
    // Before the first accept, or above the highest counter, nothing can have been seen yet.
    if (!any_ || counter > top_) return Verdict::Fresh;
    const std::uint64_t age = top_ - counter;
    if (age >= kSize) return Verdict::TooOld;
    return (seen_ >> age) & 1u ? Verdict::Replayed : Verdict::Fresh;
}

void ReplayWindow::accept(std::uint64_t counter) {
    QNR_ASSERT(check(counter) == Verdict::Fresh, "replay window accepts only fresh counters");
    if (!any_) {
        any_ = true;
        top_ = counter;
        seen_ = 1;
        return;
    }
    if (counter > top_) {
        const std::uint64_t ahead = counter - top_;
        // Example: with top_ 10 and counter 13 the bits shift left by 3, so counter 10 moves to
        // bit 3. A jump of 64 or more clears the word instead, because shifting a 64-bit value by
        // 64 is undefined.
        seen_ = ahead >= kSize ? 0 : seen_ << ahead;
        seen_ |= 1;
        top_ = counter;
        return;
    }
    seen_ |= std::uint64_t{1} << (top_ - counter);
}

}  // namespace vessik::net
