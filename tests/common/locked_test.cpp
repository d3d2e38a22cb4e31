/*
 * Tests Locked<T>, which builds its value in place from the constructor arguments and exposes it
 * only through the guard that lock() returns. The guard gives access through -> and *, keeps other
 * threads out while it lives, and can wait on a condition variable, letting the lock go during the
 * wait.
 */
#include "common/locked.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace {

TEST(Locked, GuardReachesTheValueBuiltInPlace) {
    // The arguments go to vector's constructor, so this holds three sevens, not the two values 3
    // and 7.
    qnr::Locked<std::vector<int>> values(3, 7);
    {
        auto guard = values.lock();
        EXPECT_EQ(guard->size(), 3u);
        (*guard)[1] = 8;
    }
    EXPECT_EQ(values.lock()->at(1), 8);
}

TEST(Locked, TwoThreadsNeverSeeAHalfDoneUpdate) {
    struct Pair {
        long first = 0;
        long second = 0;
    };
    qnr::Locked<Pair> pair;
    constexpr long kRounds = 100000;
    long torn = 0;  // written by one thread only
    auto bump = [&](bool check) {
        for (long i = 0; i < kRounds; ++i) {
            auto p = pair.lock();
            // Both fields rise under one guard, so the checking thread can see them differ only if
            // another thread got in between the two increments.
            if (check && p->first != p->second) ++torn;
            ++p->first;
            ++p->second;
        }
    };
    std::thread other(bump, false);
    bump(true);
    other.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(pair.lock()->first, 2 * kRounds);
    EXPECT_EQ(pair.lock()->second, 2 * kRounds);
}

TEST(Locked, WaitingReleasesTheLockUntilWoken) {
    enum class Step { Starting, Waiting, Woken };
    qnr::Locked<Step> step(Step::Starting);
    std::condition_variable wake;
    std::thread waiter([&] {
        auto guard = step.lock();
        *guard = Step::Waiting;
        while (*guard != Step::Woken) guard.wait(wake);
    });
    // The waiter holds the lock from Waiting on, unless its wait lets go.
    for (bool woken = false; !woken;) {
        // The loop keeps taking the lock until it sees Waiting; once the waiter holds the lock,
        // this can only happen while guard.wait has released it.
        auto guard = step.lock();
        if (*guard == Step::Waiting) {
            *guard = Step::Woken;
            woken = true;
        }
    }
    // The state is Woken before the notify, and the waiter rechecks the state in its loop, so a
    // notify that lands before the wait starts is not lost.
    wake.notify_all();
    waiter.join();
    EXPECT_EQ(*step.lock(), Step::Woken);
}

}  // namespace
