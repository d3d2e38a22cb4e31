#pragma once
// One process-wide logger writing lines to stderr. The level macros test the
// global maximum before formatting, so a disabled record costs one comparison.
// Only targets starting with "qnr" are written; the libraries' own targets
// (vessik_*) stay silent unless a test capture is listening.

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace qnr::log {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

std::string_view level_name(Level level);

struct Metadata {
    Level level;
    std::string_view target;  // module path, e.g. "qnr_client::network"
};

struct Record {
    Level level;
    std::string_view target;
    const char* file;    // may be null
    std::uint32_t line;  // 0 = unknown
    std::string_view message;
};

// A program whose own lines stand apart from its libraries': records whose
// target starts with `target` are written up to their own level, prefixed
// with the program's name ("qnr-server INFO: Listening on ..."), which is
// how the development server's terminal log reads.
struct Program {
    std::string name;
    std::string target;
    std::uint64_t level_filter;
};

class Logger {
  public:
    // level_filter: 0 off, 1 error ... 5 trace.
    Logger(std::uint64_t level_filter, bool file_line, std::optional<Program> program = {})
        : level_filter_(level_filter), file_line_(file_line), program_(std::move(program)) {}

    bool enabled(const Metadata& meta) const;
    // The line as written, prefix included, ending in "\n".
    std::string format(const Record& record) const;
    void log(const Record& record) const;
    void flush() const {}

    std::uint64_t level_filter() const { return level_filter_; }
    bool file_line() const { return file_line_; }
    // The most detailed level any record may be written at.
    std::uint64_t max_level() const;

  private:
    bool program_owns(std::string_view target) const;

    std::uint64_t level_filter_;
    bool file_line_;
    std::optional<Program> program_;
};

// Installs the only logger of the process. A second call fails with
// "Failed to create logger".
Status init(std::uint64_t level_filter, bool file_line, std::optional<Program> program = {});

// Highest level any sink wants; the macros test it before formatting.
extern std::atomic<std::uint8_t> g_max_level;

inline bool level_active(Level level) {
    return static_cast<std::uint8_t>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void dispatch(Level level, std::string_view target, const char* file, std::uint32_t line,
              std::string_view message);

// Writes text to standard error, and to the log file when one is kept. The
// first failed write to standard error panics with "Error writing to
// stderr"; after it nothing more is written there (or raised), while the
// log file still gets every line.
void write_stderr(std::string_view text);

// From now on everything write_stderr writes also goes to the file at
// `path` (its folder made when missing): a program started from a desktop
// menu has its standard error thrown away, and the file is where a player
// finds out what happened. The file of the previous run is kept beside it
// as `path`.1. The file is never closed, like the logger; a later call
// switches to another file.
Status keep_log_file(const std::filesystem::path& path);

// Writes text to the log file alone, for text that reaches standard error
// by another way (the default fatal hook). Nothing when no file is kept; a
// failed write stops the copying quietly, since the game runs on without it.
void write_log_file(std::string_view text);

// Receives every record, whatever its target, while alive. Lets tests see the
// libraries' debug lines that the installed logger filters out.
class ScopedCapture {
  public:
    explicit ScopedCapture(std::function<void(const Record&)> sink);
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

  private:
    std::unique_ptr<std::function<void(const Record&)>> sink_;
};

}  // namespace qnr::log

#define QNR_LOG(level, target, ...)                                                            \
    do {                                                                                       \
        if (::qnr::log::level_active(level)) {                                                 \
            ::qnr::log::dispatch(level, target, __FILE__, __LINE__, fmt::format(__VA_ARGS__)); \
        }                                                                                      \
    } while (false)

#define QNR_LOG_ERROR(target, ...) QNR_LOG(::qnr::log::Level::Error, target, __VA_ARGS__)
#define QNR_LOG_WARN(target, ...) QNR_LOG(::qnr::log::Level::Warn, target, __VA_ARGS__)
#define QNR_LOG_INFO(target, ...) QNR_LOG(::qnr::log::Level::Info, target, __VA_ARGS__)
#define QNR_LOG_DEBUG(target, ...) QNR_LOG(::qnr::log::Level::Debug, target, __VA_ARGS__)
#define QNR_LOG_TRACE(target, ...) QNR_LOG(::qnr::log::Level::Trace, target, __VA_ARGS__)
