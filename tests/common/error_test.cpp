/*
 * Checks how an error chain built with context() renders, and which code survives wrapping.
 * plain() gives only the outermost message. chained() joins every message, outermost first, with
 * ": ". report() puts the outermost first and lists the causes under "Caused by:". The same file
 * checks that report_error writes to stderr, that QNR_ASSERT throws Panic, and that a panic inside
 * a thread from spawn_thread reaches the installed fatal hook with the thread's name.
 */
#include "common/error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "common/panic.hpp"

namespace {

using qnr::Error;

TEST(Error, RenderingsOfChains) {
    Error none("Couldn't load config file");
    EXPECT_EQ(none.plain(), "Couldn't load config file");
    EXPECT_EQ(none.chained(), "Couldn't load config file");
    EXPECT_EQ(none.report(), "Couldn't load config file");

    // context() makes the given text the outer link and the earlier error its cause; a single
    // cause is indented with no number.
    Error one = Error("inner").context("outer");
    EXPECT_EQ(one.plain(), "outer");
    EXPECT_EQ(one.chained(), "outer: inner");
    EXPECT_EQ(one.report(), "outer\n\nCaused by:\n    inner");

    Error three = Error("Permission denied")
                      .context("Failed to open config file")
                      .context("Failed to load config file")
                      .context("Couldn't load config file");
    EXPECT_EQ(three.chained(),
              "Couldn't load config file: Failed to load config file: Failed to open config file: "
              "Permission denied");
    // With several causes, each is numbered from 0, going from the outer link inward.
    EXPECT_EQ(three.report(),
              "Couldn't load config file\n\nCaused by:\n"
              "    0: Failed to load config file\n"
              "    1: Failed to open config file\n"
              "    2: Permission denied");
}

TEST(Error, TheInnermostCodeSurvivesWrapping) {
    EXPECT_FALSE(Error("no code").context("outer").code());

    // The errno value becomes both the system message text at the end of the chain and a std::errc
    // code that context() keeps.
    const Error missing = qnr::os_error_from_errno(ENOENT)
                              .context("Failed to open config file")
                              .context("Couldn't load config file");
    EXPECT_EQ(missing.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.chained(),
              "Couldn't load config file: Failed to open config file: No such file or directory");

    // An outer link with a code of its own does not hide the deeper one.
    const Error both("Network system failed", std::make_error_code(std::errc::io_error),
                     qnr::os_error(std::make_error_code(std::errc::connection_refused)));
    // The outer link carries io_error, yet code() answers with the deeper connection_refused, so
    // the search prefers the innermost link that has a code.
    EXPECT_EQ(both.context("outer").code(), std::errc::connection_refused);
}

TEST(Error, ReportErrorWritesChainedTextToStderr) {
    testing::internal::CaptureStderr();
    qnr::report_error(Error("boom").context("Network system failed"));
    // The expected line is "error: ", then the chained text, then a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: Network system failed: boom\n");
}

TEST(Panic, AssertThrowsAndThreadHelperCallsHook) {
    EXPECT_THROW(QNR_ASSERT(1 + 1 == 3, "arithmetic"), qnr::Panic);

    // The current hook is saved so it can be put back once both threads have been joined.
    auto previous = qnr::fatal_hook();
    std::atomic<int> calls{0};
    std::string seen;
    // The hook gets the thread name and the panic text; joining them with "|" lets the test check
    // both.
    qnr::set_fatal_hook([&](const std::string& name, const std::string& what) {
        seen = name + "|" + what;
        ++calls;
    });
    // join() before reading seen and calls makes the hook's plain writes to the string visible to
    // this thread.
    qnr::spawn_thread("worker", [] { qnr::panic("index out of range"); }).join();
    // A thread that returns normally must not call the hook, which is why exactly one call is
    // expected.
    qnr::spawn_thread("fine", [] {}).join();
    qnr::set_fatal_hook(previous);
    EXPECT_EQ(calls.load(), 1);
    // Only containment is checked, so the hook's text may carry more around the panic message.
    EXPECT_NE(seen.find("worker|"), std::string::npos);
    EXPECT_NE(seen.find("index out of range"), std::string::npos);
}

}  // namespace
