#pragma once
// Programming errors (broken invariants) are fatal for the thread that hits
// them. They travel as the exception qnr::Panic up to the thread's entry, which
// spawn_thread installs; the process-wide fatal hook then lets the other threads
// wind down.

#include <exception>
#include <functional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>

namespace qnr {

class Panic : public std::runtime_error {
  public:
    Panic(const std::string& message, std::source_location location);
    const std::source_location& location() const { return location_; }

  private:
    std::source_location location_;
};

[[noreturn]] void panic(const std::string& message,
                        std::source_location location = std::source_location::current());

// Runs on the dying thread with the thread's name and the panic text.
using FatalHook = std::function<void(const std::string& thread_name, const std::string& what)>;

// The hook in place now (the default prints "thread '<name>' panicked at
// <file>:<line>: <message>" to stderr).
FatalHook fatal_hook();
// Replaces the hook. Install it before starting other threads.
void set_fatal_hook(FatalHook hook);
// Calls the current hook; used by thread entries and by main.
void run_fatal_hook(const std::string& thread_name, const std::string& what);
// Calls the current hook for an exception caught on the named thread: a
// Panic with where it was raised, anything else with its text.
void run_fatal_hook(const std::string& thread_name, const std::exception_ptr& caught);

// Starts a thread whose body's panics and escaping exceptions are caught,
// handed to the fatal hook, and end that thread only.
std::thread spawn_thread(std::string name, std::function<void()> body);

}  // namespace qnr

#define QNR_ASSERT(cond, msg)       \
    do {                            \
        if (!(cond)) [[unlikely]] { \
            ::qnr::panic(msg);      \
        }                           \
    } while (false)
