/*
 * Collects every log record while the recorder lives: the capture callback appends a copy under
 * the mutex, and each query takes a snapshot through lines() so it searches without holding the
 * lock.
 */
#include "tests/support/log_recorder.hpp"

#include <utility>

namespace qnr::test {

LogRecorder::LogRecorder()
    : capture_([this](const qnr::log::Record& r) {
          std::lock_guard lock(mutex_);
          // Target and message are copied into owned strings so a line stays valid after the
          // record is gone.
          lines_.push_back({r.level, std::string(r.target), std::string(r.message)});
      }) {}

std::vector<LogRecorder::Line> LogRecorder::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<LogRecorder::Line> LogRecorder::take() {
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector, so a later take returns only lines logged after this one.
    return std::exchange(lines_, {});
}

std::vector<std::string> LogRecorder::messages(std::string_view target, qnr::log::Level level) {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        if (l.level == level && l.target == target) out.push_back(l.message);
    }
    return out;
}

bool LogRecorder::contains(std::string_view message) {
    for (const auto& l : lines()) {
        if (l.message == message) return true;
    }
    return false;
}

bool LogRecorder::mentions(std::string_view target_prefix, std::string_view part) {
    for (const auto& l : lines()) {
        if (l.target.starts_with(target_prefix) && l.message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace qnr::test
