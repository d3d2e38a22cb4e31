#include "common/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "common/panic.hpp"

namespace qnr::log {

std::atomic<std::uint8_t> g_max_level{0};

namespace {

std::atomic<const Logger*> g_logger{nullptr};

struct CaptureRegistry {
    std::mutex mutex;
    std::vector<std::function<void(const Record&)>*> sinks;
};

// Never destroyed, like the logger: a thread may still log while the
// process runs its static destructors (start-up abandons the network thread
// when the window fails and main returns).
CaptureRegistry& captures() {
    static CaptureRegistry* r = new CaptureRegistry;
    return *r;
}

std::atomic<int> g_capture_count{0};

void recompute_max_level() {
    const Logger* logger = g_logger.load();
    std::uint8_t level = logger ? static_cast<std::uint8_t>(logger->max_level()) : 0;
    if (g_capture_count.load() > 0) level = static_cast<std::uint8_t>(Level::Trace);
    g_max_level.store(level);
}

// Set by the first write to standard error that fails.
std::atomic<bool> g_stderr_failed{false};

// The kept log file; -1 for none. Appended with one write per line, so the
// lines of several threads do not interleave.
std::atomic<int> g_log_fd{-1};

}  // namespace

Status keep_log_file(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("Failed to make the log's folder", os_error(ec));
    std::filesystem::path previous = path;
    previous += ".1";
    if (::rename(path.c_str(), previous.c_str()) != 0 && errno != ENOENT) {
        return fail("Failed to keep the previous log", os_error_from_errno(errno));
    }
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("Failed to open the log file", os_error_from_errno(errno));
    // A descriptor replaced here may still be in a write on another thread;
    // it stays open, which costs one descriptor per switch (tests only).
    g_log_fd.store(fd);
    return {};
}

void write_log_file(std::string_view text) {
    const int fd = g_log_fd.load(std::memory_order_relaxed);
    if (fd < 0) return;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk must not end the game: the copy stops, standard
            // error goes on.
            int expected = fd;
            g_log_fd.compare_exchange_strong(expected, -1);
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void write_stderr(std::string_view text) {
    write_log_file(text);
    // Once standard error is gone there is nowhere to report anything: the
    // first failure is fatal for the thread that wrote, and later lines are
    // dropped. Otherwise every thread that logs would die in turn, among them
    // the network thread that still has to tell the server we are leaving.
    if (g_stderr_failed.load(std::memory_order_relaxed)) return;
    if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size() ||
        std::fflush(stderr) != 0) {
        if (!g_stderr_failed.exchange(true)) panic("Error writing to stderr");
    }
}

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "?";
}

bool Logger::program_owns(std::string_view target) const {
    return program_ && target.starts_with(program_->target);
}

std::uint64_t Logger::max_level() const {
    return program_ ? std::max(level_filter_, program_->level_filter) : level_filter_;
}

bool Logger::enabled(const Metadata& meta) const {
    const std::uint64_t filter = program_owns(meta.target) ? program_->level_filter : level_filter_;
    return static_cast<std::uint64_t>(meta.level) <= filter && meta.target.size() >= 3 &&
           meta.target.starts_with("qnr");
}

std::string Logger::format(const Record& record) const {
    std::string out;
    if (program_owns(record.target)) {
        out += program_->name;
        out += " ";
    }
    if (file_line_) {
        out += record.target.empty() ? std::string_view("?") : record.target;
        out += " [";
        out += record.file ? record.file : "?";
        out += ":";
        out += record.line ? std::to_string(record.line) : std::string("?");
        out += "] ";
    }
    out += level_name(record.level);
    out += ": ";
    out += record.message;
    out += "\n";
    return out;
}

void Logger::log(const Record& record) const {
    if (!enabled({record.level, record.target})) return;
    write_stderr(format(record));
}

Status init(std::uint64_t level_filter, bool file_line, std::optional<Program> program) {
    static std::once_flag once;
    bool installed = false;
    std::call_once(once, [&] {
        // Deliberately never deleted: it has to outlive every thread, and
        // some may still log while static destructors run at exit.
        g_logger.store(new Logger(level_filter, file_line, std::move(program)));
        recompute_max_level();
        installed = true;
    });
    if (!installed) return fail("Failed to create logger");
    return {};
}

void dispatch(Level level, std::string_view target, const char* file, std::uint32_t line,
              std::string_view message) {
    Record record{level, target, file, line, message};
    if (g_capture_count.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(captures().mutex);
        for (auto* sink : captures().sinks) (*sink)(record);
    }
    if (const Logger* logger = g_logger.load(std::memory_order_acquire)) logger->log(record);
}

ScopedCapture::ScopedCapture(std::function<void(const Record&)> sink)
    : sink_(std::make_unique<std::function<void(const Record&)>>(std::move(sink))) {
    std::lock_guard lock(captures().mutex);
    captures().sinks.push_back(sink_.get());
    g_capture_count.fetch_add(1);
    recompute_max_level();
}

ScopedCapture::~ScopedCapture() {
    std::lock_guard lock(captures().mutex);
    std::erase(captures().sinks, sink_.get());
    g_capture_count.fetch_sub(1);
    recompute_max_level();
}

}  // namespace qnr::log
