#pragma once
// Every log record emitted while the recorder lives, from any thread, kept
// for the test to inspect.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"

namespace qnr::test {

class LogRecorder {
  public:
    struct Line {
        qnr::log::Level level;
        std::string target;
        std::string message;
    };

    LogRecorder();

    std::vector<Line> lines();
    // The lines so far, leaving none behind.
    std::vector<Line> take();
    // Messages at the level under the target.
    std::vector<std::string> messages(std::string_view target, qnr::log::Level level);
    bool contains(std::string_view message);
    // Whether a message under a target that starts with the prefix holds the
    // part anywhere, for lines that carry addresses or ports.
    bool mentions(std::string_view target_prefix, std::string_view part);

  private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    qnr::log::ScopedCapture capture_;
};

}  // namespace qnr::test
