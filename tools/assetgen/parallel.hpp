#pragma once
// Splits independent work items over the machine's cores. Each item writes
// only its own output, so the result does not depend on the thread count.

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace qnr::assetgen {

// Runs body(0) ... body(count - 1) on up to `threads` threads, the caller's
// among them.
template <class F>
void parallel_for(int count, int threads, F&& body) {
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) body(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
}

template <class F>
void parallel_for(int count, F&& body) {
    const unsigned hw = std::thread::hardware_concurrency();
    parallel_for(count, static_cast<int>(std::clamp(hw, 1u, 8u)), std::forward<F>(body));
}

}  // namespace qnr::assetgen
