/*
 * Tests the logger. A Logger built from a level number and a flag decides from a record's level
 * and target whether to write it. It formats the line either with the target and [file:line] or
 * with just the level and message. An optional Program gives targets with its prefix their own
 * level and puts the program name on their lines. init installs one process-wide logger a single
 * time, and a ScopedCapture sees records that stderr drops. Death tests in fresh processes cover
 * logging from atexit handlers and a closed stderr. The file also covers log file rotation and XDG
 * directory lookup.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/panic.hpp"
#include "common/unique_fd.hpp"
#include "common/xdg_dirs.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using qnr::log::Level;
using qnr::log::Logger;

TEST(Logger, FiltersOnLevelAndQnrPrefix) {
    // Level numbers count up through Error, Warn, Info, Debug and Trace: 1 admits Error only, 4
    // stops before Trace, 5 includes it, and 0 admits nothing.
    Logger error_only(1, false);
    struct Case {
        Level level;
        std::string_view target;
        bool written;
    };
    // The target must start with "qnr": "qnr" itself passes, while "qn", the empty target and
    // other libraries' targets do not.
    const Case cases[] = {
        {Level::Error, "qnr_client::network", true},
        {Level::Warn, "qnr_client::network", false},
        {Level::Error, "vessik_render::renderer", false},
        {Level::Error, "qnr", true},
        {Level::Error, "qn", false},
        {Level::Error, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_only.enabled({c.level, c.target}), c.written) << c.target;
    }
    Logger trace(5, true);
    EXPECT_TRUE(trace.enabled({Level::Trace, "qnr_client"}));
    EXPECT_FALSE(Logger(4, true).enabled({Level::Trace, "qnr_client"}));
    EXPECT_FALSE(Logger(0, true).enabled({Level::Error, "qnr_client"}));
}

TEST(Logger, LineFormatWithAndWithoutFileLine) {
    qnr::log::Record r{Level::Info, "qnr_client::state", "client/state.cpp", 42,
                       "Bloom strength = 0.04"};
    // With the flag set, the line is the target, [file:line], the upper-case level name, then the
    // message.
    EXPECT_EQ(Logger(3, true).format(r),
              "qnr_client::state [client/state.cpp:42] INFO: Bloom strength = 0.04\n");
    EXPECT_EQ(Logger(3, false).format(r), "INFO: Bloom strength = 0.04\n");
    qnr::log::Record missing{Level::Error, "", nullptr, 0, "x"};
    EXPECT_EQ(Logger(3, true).format(missing), "? [?:?] ERROR: x\n");
}

TEST(Logger, AProgramsOwnLinesCarryItsNameAndLevel) {
    // Program's fields are name, target prefix and level. Here qnr_server targets get level 3
    // (Info) and the "qnr-server " prefix, other qnr targets keep level 2 (Warn), and non-qnr
    // targets are still dropped.
    const Logger logger(2, false, qnr::log::Program{"qnr-server", "qnr_server", 3});
    struct Case {
        Level level;
        std::string_view target;
        const char* line;  // null: not written
    };
    const Case cases[] = {
        {Level::Info, "qnr_server::server", "qnr-server INFO: m\n"},
        {Level::Error, "qnr_server", "qnr-server ERROR: m\n"},
        {Level::Debug, "qnr_server::server", nullptr},
        {Level::Error, "qnr_orbit::sim", "ERROR: m\n"},
        {Level::Info, "qnr_orbit::sim", nullptr},
        {Level::Error, "vessik_net::packets", nullptr},
    };
    for (const auto& c : cases) {
        const bool written = c.line != nullptr;
        EXPECT_EQ(logger.enabled({c.level, c.target}), written) << c.target;
        if (written) {
            EXPECT_EQ(logger.format({c.level, c.target, nullptr, 0, "m"}), c.line);
        }
    }
    // max_level is the larger of the general level and the program's level.
    EXPECT_EQ(logger.max_level(), 3u);
}

TEST(Logger, SecondInitFailsAndOnlyQnrTargetsReachStderr) {
    // The second init fails; the output below, at level 3 and without file:line, shows the first
    // settings stay.
    ASSERT_TRUE(qnr::log::init(3, false).has_value());
    auto again = qnr::log::init(5, true);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().plain(), "Failed to create logger");

    testing::internal::CaptureStderr();
    QNR_LOG_INFO("qnr_client", "qnr-client starting up.");
    QNR_LOG_DEBUG("qnr_client", "too detailed");
    // Non-qnr targets stay off stderr even at Error.
    QNR_LOG_ERROR("vessik_net::packets", "library line");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "INFO: qnr-client starting up.\n");
}

TEST(Logger, CaptureSeesLibraryRecords) {
    std::vector<std::string> seen;
    {
        // The capture sees a Debug record from a library target that the installed logger (level
        // 3, qnr targets only) does not write.
        qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
            seen.push_back(std::string(r.target) + " " + std::string(r.message));
        });
        testing::internal::CaptureStderr();
        QNR_LOG_DEBUG("vessik_net::packets", "Packet has wrong version");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "vessik_net::packets Packet has wrong version");
}

// Runs after the static destructors of everything constructed once it was
// registered, as a thread that outlives main would.
void log_after_static_destructors() {
    QNR_LOG_ERROR("qnr_test", "late line");
    // run_fatal_hook calls the installed hook directly with a thread name and a message.
    qnr::run_fatal_hook("network", "late panic");
}

TEST(LoggerDeathTest, LoggerAndFatalHookOutliveStaticDestructors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing installed yet
    // The atexit handler is registered before init and set_fatal_hook, so it runs after their
    // objects' destructors. The hook's captured shared_ptr shows that its state is still alive
    // then, and the anchored pattern allows no other output.
    EXPECT_EXIT(
        {
            std::atexit(log_after_static_destructors);
            (void)qnr::log::init(1, false);
            qnr::set_fatal_hook([text = std::make_shared<std::string>("hook: ")](
                                    const std::string& thread, const std::string& what) {
                std::fprintf(stderr, "%s%s %s\n", text->c_str(), thread.c_str(), what.c_str());
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^ERROR: late line\nhook: network late panic\n$");
}

// 0 when the first write to a standard error whose reader has gone panics
// with the fixed text and later ones are dropped without a word.
int write_to_closed_stderr() {
    // With SIGPIPE ignored, writing to a pipe that has no reader returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe(fds) != 0) return 2;
    qnr::UniqueFd reader(fds[0]);
    const qnr::UniqueFd writer(fds[1]);
    // Closing the only read end makes every later write to the pipe fail.
    reader.reset();
    ::dup2(writer.get(), STDERR_FILENO);
    // Reaching return 3 means the first failed write did not throw; the distinct codes 2 to 5 show
    // which step went wrong.
    try {
        qnr::log::write_stderr("first\n");
        return 3;
    } catch (const qnr::Panic& p) {
        if (std::string(p.what()) != "Error writing to stderr") return 4;
    }
    // After the first failure, both a plain write and report_error must return without throwing.
    try {
        qnr::log::write_stderr("second\n");
        qnr::report_error(qnr::Error("third"));
    } catch (...) {
        return 5;
    }
    return 0;
}

TEST(LoggerDeathTest, AClosedStderrIsOneFatalErrorThenSilence) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit skips atexit handlers and static destructors, so the exit code is the function's
    // result alone; the empty pattern accepts any output.
    EXPECT_EXIT(std::_Exit(write_to_closed_stderr()), ::testing::ExitedWithCode(0), "");
}

// Reads the whole file as bytes; a missing file yields an empty string because the stream fails
// and the iterator range is empty.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogFile, GetsWhatStderrGetsAndKeepsThePreviousRun) {
    const qnr::test::TempDir dir("qnr-log-file");
    const auto path = dir.path() / "state" / "quennar" / "client.log";
    // keep_log_file makes the missing folders, and from then on stderr writes are copied into the
    // file; write_log_file writes to the file only.
    ASSERT_TRUE(qnr::log::keep_log_file(path));
    qnr::log::write_stderr("first run\n");
    qnr::log::write_log_file("file only\n");
    EXPECT_EQ(file_text(path), "first run\nfile only\n");

    // A second call moves the current file to path + ".1" and starts a new, empty one.
    ASSERT_TRUE(qnr::log::keep_log_file(path));
    qnr::log::write_stderr("second run\n");
    EXPECT_EQ(file_text(path), "second run\n");
    EXPECT_EQ(file_text(path.string() + ".1"), "first run\nfile only\n");

    // The run before the previous one goes.
    ASSERT_TRUE(qnr::log::keep_log_file(path));
    EXPECT_EQ(file_text(path), "");
    EXPECT_EQ(file_text(path.string() + ".1"), "second run\n");
}

TEST(LogFile, AFolderThatCannotBeMadeIsAnError) {
    const qnr::test::TempDir dir("qnr-log-file");
    std::ofstream(dir.path() / "file") << "x";
    // "file" is a regular file, so its child folder cannot be made and the error carries this
    // fixed message.
    const auto kept = qnr::log::keep_log_file(dir.path() / "file" / "client.log");
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message(), "Failed to make the log's folder");
}

TEST(XdgDirs, AbsoluteVariableElseBelowHomeElseNothing) {
    struct Case {
        const char* value;
        const char* home;
        const char* expected;
    };
    // A variable counts only if it is absolute, otherwise home plus the default is used; with no
    // usable variable and an empty home the result is an empty path.
    const Case cases[] = {
        {"/xdg/state", "/home/ada", "/xdg/state"},
        {"relative/state", "/home/ada", "/home/ada/.local/state"},
        {"", "/home/ada", "/home/ada/.local/state"},
        {nullptr, "/home/ada", "/home/ada/.local/state"},
        {"/xdg/state", "", "/xdg/state"},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qnr::xdg_base_dir(c.value, c.home, ".local/state"),
                  std::filesystem::path(c.expected))
            << (c.value ? c.value : "(unset)") << " with home " << c.home;
    }
    // Without HOME the password database knows this user's home.
    EXPECT_FALSE(qnr::home_dir(nullptr).empty());
    // A non-null HOME is returned as it is.
    EXPECT_EQ(qnr::home_dir("/home/ada"), std::filesystem::path("/home/ada"));
}

}  // namespace
