/*
 * Decides from stored instants what the network thread owes the server next: an Init retry on
 * growing gaps, a Heartbeat repeat or probe, or giving the link up as lost. Callers ask due() or
 * next_deadline(), then report each action through the on_* methods, which move those instants
 * forward. on_rejoin and on_finding restart the handshake schedule from its first gap.
 */
#include "client/network/link.hpp"

#include <algorithm>

namespace qnr::client {

LinkTiming LinkTiming::patient() {
    const Duration hours = std::chrono::hours(24);
    LinkTiming timing;
    timing.init_gaps = {hours};
    timing.heartbeat_timeout = hours;
    timing.heartbeat_repeat = hours;
    timing.quiet_probe = hours;
    return timing;
}

Link::Link(LinkTiming timing, Clock::time_point now, LinkState first)
    : timing_(std::move(timing)), state_(first) {
    // An empty list would leave no gap to repeat.
    if (timing_.init_gaps.empty()) timing_.init_gaps.push_back(LinkTiming::Duration(1000));
    next_init_ = now + gap_after(1);
}

Link::Clock::duration Link::gap_after(std::size_t attempts) const {
    // Attempts count from one and clamp to the list's end: with the default five gaps, attempt 3
    // gives 4000 ms and attempt 9 gives the last one, 15000 ms.
    const std::size_t i = std::min(attempts, timing_.init_gaps.size()) - 1;
    return timing_.init_gaps[i];
}

Link::Due Link::due(Clock::time_point now) const {
    if (!connected()) return now >= next_init_ ? Due::Init : Due::Nothing;
    if (unanswered_since_) {
        // Lost is checked before a repeat, so with a 10 s timeout a Heartbeat unanswered since t=0
        // yields Lost at t=10 s even when a repeat is also due then.
        if (now >= *unanswered_since_ + timing_.heartbeat_timeout) return Due::Lost;
        if (now >= last_heartbeat_ + timing_.heartbeat_repeat) return Due::Heartbeat;
        return Due::Nothing;
    }
    return now >= last_heard_ + timing_.quiet_probe ? Due::Heartbeat : Due::Nothing;
}

Link::Clock::time_point Link::next_deadline() const {
    if (!connected()) return next_init_;
    if (unanswered_since_) {
        return std::min(*unanswered_since_ + timing_.heartbeat_timeout,
                        last_heartbeat_ + timing_.heartbeat_repeat);
    }
    return last_heard_ + timing_.quiet_probe;
}

void Link::on_init_sent(Clock::time_point now) {
    ++init_attempts_;
    next_init_ = now + gap_after(init_attempts_);
}

void Link::on_session(Clock::time_point now) {
    state_ = LinkState::Connected;
    unanswered_since_.reset();
    last_heard_ = now;
    last_heartbeat_ = now;
}

void Link::on_frame(Clock::time_point now) {
    last_heard_ = std::max(last_heard_, now);
}

void Link::on_heartbeat_sent(Clock::time_point now) {
    // Only a session's heartbeats can be answered.
    if (!connected()) return;
    // Only the first unanswered Heartbeat sets the start, so repeats do not push the timeout back.
    if (!unanswered_since_) unanswered_since_ = now;
    last_heartbeat_ = now;
}

void Link::on_heartbeat_answered() {
    unanswered_since_.reset();
}

void Link::on_rejoin(Clock::time_point now) {
    state_ = LinkState::Handshaking;
    unanswered_since_.reset();
    init_attempts_ = 1;
    next_init_ = now + gap_after(1);
}

void Link::on_finding(Clock::time_point now) {
    on_rejoin(now);
    state_ = LinkState::Finding;
}

}  // namespace qnr::client
