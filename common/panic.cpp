#include "common/panic.hpp"

#include <pthread.h>

#include <cstdio>
#include <mutex>

#include "common/log.hpp"

namespace qnr {

namespace {

std::string describe(const std::string& message, const std::source_location& location) {
    return std::string(location.file_name()) + ":" + std::to_string(location.line()) + ": " +
           message;
}

void default_hook(const std::string& thread_name, const std::string& what) {
    const std::string line = "thread '" + thread_name + "' panicked at " + what + "\n";
    // Straight to the stream, not through the logger's writer: a failed write
    // to standard error is itself a panic, and this may be its report.
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    log::write_log_file(line);
}

// The hook and its lock are never destroyed: a thread that outlives main
// (abandoned when start-up fails) may still need them while the process runs
// its static destructors.
std::mutex& hook_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

FatalHook& hook_slot() {
    static FatalHook* hook = new FatalHook(default_hook);
    return *hook;
}

}  // namespace

Panic::Panic(const std::string& message, std::source_location location)
    : std::runtime_error(message), location_(location) {}

void panic(const std::string& message, std::source_location location) {
    throw Panic(message, location);
}

FatalHook fatal_hook() {
    std::lock_guard lock(hook_mutex());
    return hook_slot();
}

void set_fatal_hook(FatalHook hook) {
    std::lock_guard lock(hook_mutex());
    hook_slot() = std::move(hook);
}

void run_fatal_hook(const std::string& thread_name, const std::string& what) {
    FatalHook hook = fatal_hook();
    if (hook) hook(thread_name, what);
}

void run_fatal_hook(const std::string& thread_name, const std::exception_ptr& caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const Panic& p) {
        run_fatal_hook(thread_name, describe(p.what(), p.location()));
    } catch (const std::exception& e) {
        run_fatal_hook(thread_name, e.what());
    } catch (...) {
        run_fatal_hook(thread_name, "unknown exception");
    }
}

std::thread spawn_thread(std::string name, std::function<void()> body) {
    return std::thread([name = std::move(name), body = std::move(body)] {
        // Linux limits thread names to 15 bytes.
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        try {
            body();
        } catch (...) {
            run_fatal_hook(name, std::current_exception());
        }
    });
}

}  // namespace qnr
