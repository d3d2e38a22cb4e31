/*
 * Tests the client's start-up logging and its version text. The first test captures every record
 * that log_startup emits under the client target. The second replays those same records through
 * loggers built at each configured level and checks which formatted lines survive. The third
 * checks the shape of the version string against the source revision.
 */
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
    // The capture receives every record emitted while it is alive, whatever level is configured,
    // so all three start-up records arrive here.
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

// What the installed logger writes of the start-up records at each setting.
TEST(Startup, ConfiguredLevelDecidesWhichLinesAppear) {
    std::vector<log::Record> records;
    std::vector<std::string> texts;  // the records' views die with the call
    log::ScopedCapture capture([&](const log::Record& r) {
        records.push_back(r);
        texts.emplace_back(r.message);
    });
    log_startup(Config{});
    ASSERT_EQ(records.size(), 3u);

    // Error and Warn let no start-up line through, Info and Debug pass the two Info lines, and
    // only Trace adds the third.
    const std::pair<CodeLogLevel, std::size_t> cases[] = {{CodeLogLevel::Error, 0},
                                                          {CodeLogLevel::Warn, 0},
                                                          {CodeLogLevel::Info, 2},
                                                          {CodeLogLevel::Debug, 2},
                                                          {CodeLogLevel::Trace, 3}};
    for (const auto& [level, shown] : cases) {
        const log::Logger logger(log_level_filter(level), false);
        std::string written;
        for (std::size_t i = 0; i < records.size(); ++i) {
            log::Record r = records[i];
            // Each replayed copy is pointed back at its own saved text, because the message view
            // it carried no longer refers to live storage.
            r.message = texts[i];
            if (logger.enabled({r.level, r.target})) written += logger.format(r);
        }
        // The expected output is each passing record as its level name, a colon and a space, the
        // message and a newline, concatenated in emission order.
        std::string want;
        if (shown >= 2) want = "INFO: qnr-client starting up.\nINFO: " + texts[1] + "\n";
        if (shown == 3) want += "TRACE: Tracing is enabled.\n";
        EXPECT_EQ(written, want) << variant_name(level);
    }
}

TEST(Startup, VersionTextCarriesEightRevisionDigits) {
    const std::string text = version_text();
    // The version is the release prefix plus exactly eight characters. They must be the first
    // eight of a 40-character revision and only lowercase hex digits.
    ASSERT_EQ(text.size(), std::string("0.10.0-").size() + 8) << text;
    EXPECT_TRUE(text.starts_with("0.10.0-"));
    EXPECT_EQ(text.substr(7), source_revision().substr(0, 8));
    EXPECT_EQ(source_revision().size(), 40u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 7), std::string::npos);
}

}  // namespace
}  // namespace qnr::client
