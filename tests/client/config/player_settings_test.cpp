// The settings the menu offers come from the one list of settings: every
// choice it offers must be a value the parser takes and the writer writes
// back the same way, or the menu would show one thing and save another.

#include "client/config/player_settings.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qnr::client {
namespace {

std::string path_of(const PlayerSetting& s) {
    return s.table.empty() ? s.key : s.table + "." + s.key;
}

TEST(PlayerSettings, TheListMarksTheSettingsAPlayerChanges) {
    std::set<std::string> paths;
    for (const PlayerSetting& s : player_settings()) paths.insert(path_of(s));
    for (const char* expected :
         {"ui_scale", "mouse_sensitivity", "window.fullscreen", "graphics.renderer.render_scale",
          "graphics.renderer.tonemapper", "graphics.renderer.fps_cap"}) {
        EXPECT_TRUE(paths.count(expected)) << expected;
    }
    // Keys have a page of their own; nothing of the network is a player's.
    for (const std::string& path : paths) {
        EXPECT_NE(path.rfind("keys", 0), 0u) << path;
        EXPECT_NE(path.rfind("network", 0), 0u) << path;
    }
}

TEST(PlayerSettings, EveryChoiceIsAValueTheFileTakesAndTheDefaultIsOne) {
    const Config defaults;
    for (const PlayerSetting& s : player_settings()) {
        SCOPED_TRACE(path_of(s));
        EXPECT_FALSE(s.offer.label.empty());
        ASSERT_GE(s.offer.choices.size(), 2u);
        const std::string default_toml = setting_toml(defaults, s.table, s.key);
        EXPECT_TRUE(find_choice(s.offer, default_toml).has_value()) << default_toml;
        for (const PlayerChoice& choice : s.offer.choices) {
            SCOPED_TRACE(choice.toml);
            EXPECT_FALSE(choice.shown.empty());
            const auto changed = with_setting(defaults, s.table, s.key, choice.toml);
            ASSERT_TRUE(changed.has_value()) << changed.error().chained();
            EXPECT_EQ(setting_toml(*changed, s.table, s.key), choice.toml);
        }
    }
}

TEST(PlayerSettings, WithSettingChecksAsTheParserDoes) {
    const Config defaults;
    const auto set = with_setting(defaults, "graphics.renderer", "render_scale", "0.5");
    ASSERT_TRUE(set.has_value());
    EXPECT_FLOAT_EQ(set->graphics.renderer.render_scale.value, 0.5f);
    EXPECT_EQ(set->window, defaults.window);

    const auto refused = with_setting(defaults, "", "ui_scale", "9.0");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().chained().find("ui_scale"), std::string::npos);

    // Keys go through the same merge and clash check as the file's.
    EXPECT_FALSE(with_setting(defaults, "keys", "walk_forward", "[\"S\"]").has_value());
    const auto moved = with_setting(defaults, "keys", "walk_forward", "[\"Z\", \"Up\"]");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(setting_toml(*moved, "keys", "walk_forward"), "[\"Z\", \"Up\"]");
}

TEST(PlayerSettings, StepsFromAChoiceOrFromAHandWrittenValue) {
    const PlayerOffer scale =
        offer_list("scale", {{"1.0", "a"}, {"0.75", "b"}, {"0.5", "c"}, {"\"auto\"", "d"}});
    struct Case {
        std::string current;
        int direction;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"1.0", +1, 1},
        {"0.75", -1, 0},
        {"\"auto\"", +1, std::nullopt},
        {"1.0", -1, std::nullopt},
        {"0.6", +1, 2},
        {"0.6", -1, 1},  // between two, in the list's order
        {"0.1", +1, 2},
        {"7", -1, 0},  // beyond: the nearest
        {"\"odd\"", +1, 0},
        {"\"odd\"", -1, 3},  // not a number: an end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current + (c.direction > 0 ? " +" : " -"));
        EXPECT_EQ(step_choice(scale, c.current, c.direction), c.expected);
    }

    // A rising list that ends in "none" (0): the none is no neighbour of a
    // hand-written number.
    const PlayerOffer cap =
        offer_list("cap", {{"30", "a"}, {"60", "b"}, {"120", "c"}, {"240", "d"}, {"0", "none"}});
    const Case capped[] = {
        {"10", -1, 0},  {"10", +1, 0},  {"3", -1, 0},   {"200", -1, 2},
        {"200", +1, 3}, {"300", +1, 3}, {"240", +1, 4}, {"0", -1, 3},
    };
    for (const Case& c : capped) {
        SCOPED_TRACE("cap " + c.current + (c.direction > 0 ? " +" : " -"));
        EXPECT_EQ(step_choice(cap, c.current, c.direction), c.expected);
    }
}

}  // namespace
}  // namespace qnr::client
