#pragma once
// The development server's own log: plain lines on stderr, "qnr-server LEVEL:
// message", so that someone watching a terminal sees sessions come and go. A
// test may install a sink to read the lines instead.

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qnr::server {

enum class LogLevel { Error, Warn, Info, Debug };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Lines above this level are dropped (Info by default).
void set_log_level(LogLevel max);
bool log_enabled(LogLevel level);
// Replaces stderr as the destination while the returned guard lives.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink sink);
    ~ScopedLogSink();
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink previous_;
};

void write_log(LogLevel level, std::string_view message);

template <class... Args>
void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
    if (log_enabled(level)) write_log(level, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace qnr::server

// For lines whose arguments cost something to compute: nothing is evaluated
// unless the level is on (a flood of dropped datagrams stays cheap).
#define QNR_SERVER_LOG(level, ...)                                                   \
    do {                                                                             \
        if (::qnr::server::log_enabled(level)) {                                     \
            ::qnr::server::write_log(level, fmt::format(__VA_ARGS__));               \
        }                                                                            \
    } while (false)
