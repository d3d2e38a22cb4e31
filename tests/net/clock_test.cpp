/*
 * Drives one ClockWindow through sequences of request timings and checks, after each sample, the
 * offset window and the debug or warning lines it logs, including samples whose millisecond times
 * wrap past 2^32. It then checks that protocol_clock counts milliseconds from an origin that all
 * threads share.
 */
#include "net/remote/clock.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "net_fixtures.hpp"

namespace {

using qnr::log::Level;
using vessik::net::ClockBounds;
using vessik::net::ClockWindow;

// a is when we sent, b is the peer's stamp and c is when we received, in our and the peer's
// milliseconds.
struct Sample {
    std::uint32_t a, b, c;
};

struct Step {
    const char* name;
    Sample sample;
    ClockBounds window;
    std::vector<std::pair<Level, std::string>> lines;
};

// A single ClockWindow lasts through all steps so each sample acts on the previous window, while a
// fresh LogRecorder per step holds only that step's lines.
void run_steps(const std::vector<Step>& steps) {
    ClockWindow clock;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        qnr::test::LogRecorder log;
        clock.sample(s.sample.a, s.sample.b, s.sample.c);
        EXPECT_EQ(clock.bounds(), s.window);
        std::vector<std::pair<Level, std::string>> lines;
        for (auto& l : log.take()) {
            EXPECT_EQ(l.target, "vessik_net::remote");
            lines.emplace_back(l.level, l.message);
        }
        EXPECT_EQ(lines, s.lines);
    }
}

TEST(ClockWindow, NarrowsShiftsAndIgnoresWiderSamples) {
    // A sample gives a - b - 1 to c - b + 1; for example, {1000, 400, 1040} gives 599..641. An
    // overlapping sample moves each tighter bound in, logging after each move, and a containing
    // sample changes nothing. A disjoint sample replaces the window and warns of the midpoint
    // shift, from 624 to 1005, which is +381.
    run_steps({
        {"first sample",
         {1000, 400, 1040},
         {599, 641},
         {{Level::Debug, "CLOCK-SYNC: within 42ms [offset is between 599..641]"}}},
        {"narrows both bounds",
         {1100, 480, 1110},
         {619, 631},
         {{Level::Debug, "CLOCK-SYNC: within 22ms [offset is between 619..641]"},
          {Level::Debug, "CLOCK-SYNC: within 12ms [offset is between 619..631]"}}},
        {"contains the window", {1601, 1000, 1649}, {619, 631}, {}},
        {"narrows the high bound only",
         {1620, 1000, 1628},
         {619, 629},
         {{Level::Debug, "CLOCK-SYNC: within 10ms [offset is between 619..629]"}}},
        {"entirely above",
         {2000, 1000, 2010},
         {999, 1011},
         {{Level::Warn, "Clock drift: offset shifted by +381"},
          {Level::Debug, "CLOCK-SYNC: within 12ms [offset is between 999..1011]"}}},
        {"entirely below",
         {1620, 1000, 1630},
         {619, 631},
         {{Level::Warn, "Clock drift: offset shifted by -380"},
          {Level::Debug, "CLOCK-SYNC: within 12ms [offset is between 619..631]"}}},
    });
}

TEST(ClockWindow, DriftExampleShiftsByItsMidpoint) {
    run_steps({
        {"first",
         {1000, 400, 1040},
         {599, 641},
         {{Level::Debug, "CLOCK-SYNC: within 42ms [offset is between 599..641]"}}},
        {"narrow",
         {1100, 480, 1110},
         {619, 631},
         {{Level::Debug, "CLOCK-SYNC: within 22ms [offset is between 619..641]"},
          {Level::Debug, "CLOCK-SYNC: within 12ms [offset is between 619..631]"}}},
        {"above",
         {2000, 1000, 2010},
         {999, 1011},
         {{Level::Warn, "Clock drift: offset shifted by +380"},
          {Level::Debug, "CLOCK-SYNC: within 12ms [offset is between 999..1011]"}}},
    });
}

// Differences wrap modulo 2^32 and read as signed: 4294967290 - 100 - 1 gives -107, and 34 - 100 +
// 1 gives -65. The second sample, -121..-89, narrows only the high bound.
TEST(ClockWindow, SamplesAcrossTheClockWrapStaySmall) {
    // The peer's clock runs about 100 ms ahead of ours. First a request sent
    // 6 ms before our clock wraps and answered 34 ms after it, then one whose
    // answer the peer stamped just after its own clock wrapped.
    run_steps({
        {"our clock wraps",
         {4294967290u, 100, 34},
         {-107, -65},
         {{Level::Debug, "CLOCK-SYNC: within 42ms [offset is between -107..-65]"}}},
        {"peer clock wraps",
         {4294967180u, 4, 4294967210u},
         {-107, -89},
         {{Level::Debug, "CLOCK-SYNC: within 18ms [offset is between -107..-89]"}}},
        {"after both wraps",
         {60, 160, 70},
         {-101, -89},
         {{Level::Debug, "CLOCK-SYNC: within 12ms [offset is between -101..-89]"}}},
    });
}

// Unsigned subtraction keeps each difference small even across a wrap. Readings from four threads
// stay within 1000 ms of the first, and after a 30 ms sleep the clock has moved at least 30 but
// less than 2000.
TEST(ProtocolClock, SharedOriginAndMilliseconds) {
    const std::uint32_t first = vessik::net::protocol_clock();
    std::uint32_t seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = vessik::net::protocol_clock(); });
    for (auto& t : threads) t.join();
    for (std::uint32_t s : seen) EXPECT_LT(s - first, 1000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t later = vessik::net::protocol_clock();
    EXPECT_GE(later - first, 30u);
    EXPECT_LT(later - first, 2000u);
}

}  // namespace
