/*
 * Keeps a value beside a shared_mutex and hands it out only through guards that lock in their
 * constructor and unlock when destroyed. read() takes a shared lock and gives const access, so
 * several readers may hold guards at once, while write() takes the lock exclusively and gives
 * mutable access. The guards' constructors are private, so only RwLock can create one.
 */
#pragma once
// A value behind a reader-writer lock, reachable only through a guard, so no
// access can forget the lock.

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace qnr {

template <class T>
class RwLock {
  public:
    class ReadGuard {
      public:
        const T& operator*() const { return *value_; }
        const T* operator->() const { return value_; }

      private:
        friend class RwLock;
        ReadGuard(std::shared_mutex& m, const T& v) : lock_(m), value_(&v) {}
        std::shared_lock<std::shared_mutex> lock_;
        const T* value_;
    };

    class WriteGuard {
      public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

      private:
        friend class RwLock;
        WriteGuard(std::shared_mutex& m, T& v) : lock_(m), value_(&v) {}
        std::unique_lock<std::shared_mutex> lock_;
        T* value_;
    };

    template <class... Args>
    explicit RwLock(Args&&... args) : value_(std::forward<Args>(args)...) {}

    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    ReadGuard read() const { return ReadGuard(mutex_, value_); }
    WriteGuard write() { return WriteGuard(mutex_, value_); }

  private:
    // Mutable so that read() can lock through a const RwLock.
    mutable std::shared_mutex mutex_;
    T value_;
};

}  // namespace qnr
