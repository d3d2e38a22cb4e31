#include "tools/assetgen/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using qnr::assetgen::parallel_for;

// A failing item must reach the caller as its own exception, and only after
// every worker has left its item: the items write into the caller's buffers,
// which unwinding frees.
TEST(ParallelFor, AFailingItemReachesTheCallerOnceEveryWorkerHasStopped) {
    enum class Fails { OnTheCallersThread, OnAnotherThread, Everywhere };
    for (Fails fails : {Fails::OnTheCallersThread, Fails::OnAnotherThread, Fails::Everywhere}) {
        SCOPED_TRACE(static_cast<int>(fails));
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> failed{false};
        std::atomic<int> inside{0};
        std::atomic<int> finished{0};
        auto item = [&](int i) {
            ++inside;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inside;
            const bool on_caller = std::this_thread::get_id() == caller;
            const bool fail =
                fails == Fails::Everywhere ||
                (on_caller == (fails == Fails::OnTheCallersThread) && !failed.exchange(true));
            if (fail) throw std::runtime_error("item " + std::to_string(i));
            ++finished;
        };
        try {
            parallel_for(64, 4, item);
            ADD_FAILURE() << "the failure was lost";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("item ", 0), 0u) << e.what();
        }
        EXPECT_EQ(inside.load(), 0);
        // Whatever still runs would count on into the next round.
        const int seen = finished.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(finished.load(), seen);
    }
}

TEST(ParallelFor, EveryItemRunsOnceWhateverTheThreadCount) {
    for (int threads : {1, 3, 64}) {
        std::vector<std::atomic<int>> runs(50);
        parallel_for(50, threads, [&](int i) { ++runs[i]; });
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(runs[i].load(), 1) << threads << " threads, item " << i;
    }
}

}  // namespace
