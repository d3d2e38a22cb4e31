#pragma once
// Splits independent work items over the machine's cores. Each item writes
// only its own output, so the result does not depend on the thread count.

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qnr::assetgen {

// Runs body(0) ... body(count - 1) on up to `threads` threads, the caller's
// among them. If items throw, the first exception reaches the caller after
// every thread has stopped; items not yet started are skipped.
template <class F>
void parallel_for(int count, int threads, F&& body) {
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) body(i);
        return;
    }
    // An exception leaving a thread's function ends the process, and one
    // leaving this function with workers still running would leave them
    // writing into the caller's unwound buffers. So each thread catches what
    // its items throw, the first failure stops the handing out of items, and
    // it is rethrown once every worker has been joined.
    std::atomic<int> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        next = count;
        std::lock_guard lock(failure_lock);
        if (!failure) failure = std::move(e);
    };
    auto worker = [&] {
        try {
            for (int i = next++; i < count; i = next++) body(i);
        } catch (...) {
            fail(std::current_exception());
        }
    };
    std::vector<std::thread> pool;
    try {
        for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    } catch (...) {
        fail(std::current_exception());  // no thread to be had: join the ones we have
    }
    worker();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

template <class F>
void parallel_for(int count, F&& body) {
    const unsigned hw = std::thread::hardware_concurrency();
    parallel_for(count, static_cast<int>(std::clamp(hw, 1u, 8u)), std::forward<F>(body));
}

}  // namespace qnr::assetgen
