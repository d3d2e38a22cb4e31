#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/app.hpp"
#include "client/version.hpp"
#include "common/log.hpp"

namespace qnr::client {
namespace {

TEST(Startup, LogsGreetingDumpAndTraceUnderTheClientTarget) {
    std::vector<log::Level> levels;
    std::vector<std::string> targets, messages;
    log::ScopedCapture capture([&](const log::Record& r) {
        levels.push_back(r.level);
        targets.emplace_back(r.target);
        messages.emplace_back(r.message);
    });
    Config config;
    apply_app_identity(config);
    log_startup(config);

    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "qnr-client starting up.");
    EXPECT_EQ(messages[1], "Config:\r\n" + dump_config(config));
    EXPECT_EQ(messages[2], "Tracing is enabled.");
    EXPECT_EQ(levels, (std::vector{log::Level::Info, log::Level::Info, log::Level::Trace}));
    for (const auto& target : targets) EXPECT_EQ(target, "qnr_client");
}

TEST(Startup, VersionTextCarriesEightRevisionDigits) {
    const std::string text = version_text();
    ASSERT_EQ(text.size(), std::string("0.10.0-").size() + 8) << text;
    EXPECT_TRUE(text.starts_with("0.10.0-"));
    EXPECT_EQ(text.substr(7), source_revision().substr(0, 8));
    EXPECT_EQ(source_revision().size(), 40u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 7), std::string::npos);
}

}  // namespace
}  // namespace qnr::client
