/*
 * Process-wide log: an atomic level threshold that callers test without locking, and a
 * mutex-guarded sink. write_log hands each message to the installed sink or, with none, writes one
 * formatted line to stderr. ScopedLogSink swaps a sink in and puts the previous one back on
 * destruction, so nested guards must end in reverse order.
 */
#include "server/log.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace qnr::server {

namespace {

std::atomic<int> g_max_level{static_cast<int>(LogLevel::Info)};
std::mutex g_sink_mutex;
LogSink g_sink;

std::string_view level_text(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "ERROR";
        case LogLevel::Warn: return "WARN";
        case LogLevel::Info: return "INFO";
        case LogLevel::Debug: return "DEBUG";
    }
    return "?";
}

}  // namespace

void set_log_level(LogLevel max) { g_max_level.store(static_cast<int>(max)); }

bool log_enabled(LogLevel level) {
    // Levels compare by enum order (Error 0 to Debug 3); with max Info (2), Warn (1) passes and
    // Debug (3) is dropped.
    return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed);
}

ScopedLogSink::ScopedLogSink(LogSink sink) {
    std::lock_guard lock(g_sink_mutex);
    previous_ = std::exchange(g_sink, std::move(sink));
}

ScopedLogSink::~ScopedLogSink() {
    std::lock_guard lock(g_sink_mutex);
    g_sink = std::move(previous_);
}

void write_log(LogLevel level, std::string_view message) {
    // The sink runs under the mutex, so lines from several threads never interleave, and a sink
    // must not call write_log itself.
    std::lock_guard lock(g_sink_mutex);
    if (g_sink) {
        g_sink(level, message);
        return;
    }
    const std::string line = fmt::format("qnr-server {}: {}\n", level_text(level), message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qnr::server
