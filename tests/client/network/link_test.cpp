// The Link's rules over scripted instants: when Inits go out again, when an
// unanswered Heartbeat is repeated, when a quiet server is asked, and when
// it is given up for gone.

#include "client/network/link.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qnr::client::Link;
using qnr::client::LinkTiming;
using namespace std::chrono_literals;
using Due = Link::Due;

const Link::Clock::time_point t0{};

// The instants (seconds after t0) at which a handshake that never gets an
// answer sends its Inits, over the first minute.
std::vector<double> init_times(Link& link, Link::Clock::time_point from) {
    std::vector<double> out;
    for (auto now = from; now < from + 60s; now += 100ms) {
        if (link.due(now) != Due::Init) continue;
        out.push_back(std::chrono::duration<double>(now - from).count());
        link.on_init_sent(now);
    }
    return out;
}

TEST(Link, InitsGoOutAgainAfterOneTwoFourEightThenEveryFifteenSeconds) {
    Link link({}, t0);
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.due(t0 + 999ms), Due::Nothing);
    EXPECT_EQ(link.next_deadline(), t0 + 1s);
    const std::vector<double> expected{1, 3, 7, 15, 30, 45};
    EXPECT_EQ(init_times(link, t0), expected);
    EXPECT_EQ(link.init_attempts(), 7u);

    // A rejoin starts the gaps again from the first.
    const auto later = t0 + 100s;
    link.on_session(later);
    link.on_rejoin(later);
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.init_attempts(), 1u);
    EXPECT_EQ(init_times(link, later), expected);
}

TEST(Link, AnUnansweredHeartbeatIsRepeatedAndTheLinkLostAfterTheTimeout) {
    Link link({}, t0);
    link.on_session(t0 + 1s);
    link.on_heartbeat_sent(t0 + 1s);
    EXPECT_EQ(link.due(t0 + 2900ms), Due::Nothing);
    std::vector<double> repeats;
    for (auto now = t0 + 1s; link.due(now) != Due::Lost; now += 100ms) {
        if (link.due(now) == Due::Heartbeat) {
            repeats.push_back(std::chrono::duration<double>(now - t0).count());
            link.on_heartbeat_sent(now);
        }
        // Other frames from the server do not stand for an answer.
        link.on_frame(now);
        ASSERT_LT(now, t0 + 20s);
    }
    EXPECT_EQ(repeats, (std::vector<double>{3, 5, 7, 9}));
    EXPECT_EQ(link.due(t0 + 10900ms), Due::Nothing);
    EXPECT_EQ(link.due(t0 + 11s), Due::Lost);
}

TEST(Link, AnAnswerClearsTheHeartbeatsOutstanding) {
    Link link({}, t0);
    link.on_session(t0);
    link.on_heartbeat_sent(t0);
    link.on_heartbeat_sent(t0 + 2s);
    link.on_frame(t0 + 9s);
    link.on_heartbeat_answered();
    EXPECT_EQ(link.due(t0 + 12s), Due::Nothing);
    // The next heartbeat has a timeout of its own, from when it went out.
    link.on_heartbeat_sent(t0 + 14s);
    EXPECT_EQ(link.due(t0 + 23900ms), Due::Heartbeat);
    EXPECT_EQ(link.due(t0 + 24s), Due::Lost);
}

TEST(Link, AQuietServerIsAskedWithAHeartbeat) {
    Link link({}, t0);
    link.on_session(t0);
    link.on_heartbeat_sent(t0);
    link.on_heartbeat_answered();
    link.on_frame(t0 + 5s);
    EXPECT_EQ(link.next_deadline(), t0 + 20s);
    EXPECT_EQ(link.due(t0 + 19900ms), Due::Nothing);
    EXPECT_EQ(link.due(t0 + 20s), Due::Heartbeat);
    link.on_heartbeat_sent(t0 + 20s);
    EXPECT_EQ(link.due(t0 + 30s), Due::Lost);
}

TEST(Link, HeartbeatsOutsideASessionStartNoTimeout) {
    Link link({}, t0);
    link.on_heartbeat_sent(t0);
    EXPECT_EQ(link.due(t0 + 500ms), Due::Nothing);
    EXPECT_EQ(link.due(t0 + 1s), Due::Init);
}

TEST(Link, TimingsComeFromTheOptions) {
    LinkTiming timing;
    timing.init_gaps = {200ms, 500ms};
    timing.heartbeat_timeout = 1s;
    timing.heartbeat_repeat = 300ms;
    Link handshake(timing, t0);
    const std::vector<double> inits = init_times(handshake, t0);
    ASSERT_GE(inits.size(), 3u);
    EXPECT_EQ(std::vector<double>(inits.begin(), inits.begin() + 3),
              (std::vector<double>{0.2, 0.7, 1.2}));

    Link link(timing, t0);
    link.on_session(t0);
    link.on_heartbeat_sent(t0);
    EXPECT_EQ(link.due(t0 + 300ms), Due::Heartbeat);
    EXPECT_EQ(link.due(t0 + 1s), Due::Lost);

    // An empty list of gaps still leaves a gap.
    timing.init_gaps.clear();
    EXPECT_EQ(Link(timing, t0).next_deadline(), t0 + 1s);
}

}  // namespace
