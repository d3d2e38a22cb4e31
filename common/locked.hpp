#pragma once
// A value behind a plain mutex, reachable only through a guard, so no access
// can forget the lock: the exclusive companion of RwLock.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace qnr {

template <class T>
class Locked {
  public:
    class Guard {
      public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

        // Release the lock while waiting, and hold it again on return, as
        // std::condition_variable does; the guard stays the only way in.
        void wait(std::condition_variable& cv) { cv.wait(lock_); }
        template <class Clock, class Duration>
        std::cv_status wait_until(std::condition_variable& cv,
                                  const std::chrono::time_point<Clock, Duration>& deadline) {
            return cv.wait_until(lock_, deadline);
        }

      private:
        friend class Locked;
        Guard(std::mutex& m, T& v) : lock_(m), value_(&v) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    template <class... Args>
    explicit Locked(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    Guard lock() { return Guard(mutex_, value_); }

  private:
    std::mutex mutex_;
    T value_;
};

}  // namespace qnr
