// The menu's model: pages and selection by keyboard and mouse, settings
// changed through the list's own choices, and keys rebound with their
// conflicts shown and resolved.

#include "client/menu/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/config/player_settings.hpp"

namespace qnr::client::menu {
namespace {

using input::KeyboardInput;
using input::Modifiers;
using input::VirtualKey;

class FakeHost : public MenuHost {
  public:
    Config config;
    std::vector<std::vector<TomlEdit>> saves;
    bool quit_asked = false;
    bool file_writable = true;

    Config settings() const override { return config; }
    ChangeResult change(const Config& next, const std::vector<TomlEdit>& edits) override {
        config = next;
        saves.push_back(edits);
        if (!file_writable) return {false, "Not saved: The file is read-only"};
        return {true, "Saved in qnr.toml"};
    }
    void quit() override { quit_asked = true; }
};

KeyboardInput key(VirtualKey k, const char* sdl_name = nullptr, Modifiers mods = {}) {
    KeyboardInput in;
    in.key = k;
    in.pressed = true;
    in.modifiers = mods;
    if (sdl_name) in.code = *key_from_name(sdl_name);
    return in;
}

std::vector<std::string> labels(const Menu& menu) {
    std::vector<std::string> out;
    for (const Row& r : menu.rows()) out.push_back(r.label);
    return out;
}

std::size_t setting_row(std::string_view key) {
    const auto& settings = player_settings();
    const auto it = std::find_if(settings.begin(), settings.end(),
                                 [&](const PlayerSetting& s) { return s.key == key; });
    EXPECT_NE(it, settings.end()) << key;
    return static_cast<std::size_t>(it - settings.begin());
}

TEST(Menu, WalksItsPagesWithTheKeyboard) {
    FakeHost host;
    Menu menu(host);
    menu.open();
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"Resume", "Settings", "Keys", "Quit"}));
    menu.press(key(VirtualKey::Up));  // wraps to the last row
    EXPECT_EQ(menu.selected(), 3u);
    menu.press(key(VirtualKey::Up));
    menu.press(key(VirtualKey::Return));
    EXPECT_EQ(menu.page(), Page::Keys);
    EXPECT_EQ(menu.rows().back().label, "Reset keys");

    menu.press(key(VirtualKey::Escape));  // back a page, onto the row it came from
    EXPECT_EQ(menu.page(), Page::Main);
    EXPECT_EQ(menu.selected(), 2u);
    menu.press(key(VirtualKey::Up));
    menu.press(key(VirtualKey::Return));
    EXPECT_EQ(menu.page(), Page::Settings);
    EXPECT_EQ(menu.rows().size(), player_settings().size() + 1);
    EXPECT_EQ(menu.rows().back().label, "Reset to defaults");

    // Chords are not the menu's: Ctrl+Escape does not go back.
    menu.press(key(VirtualKey::Escape, nullptr, {false, true, false, false}));
    EXPECT_EQ(menu.page(), Page::Settings);
    menu.press(key(VirtualKey::Escape));
    menu.press(key(VirtualKey::Escape));
    EXPECT_FALSE(menu.is_open());

    menu.open();
    menu.press(key(VirtualKey::Return));  // Resume
    EXPECT_FALSE(menu.is_open());
    menu.open();
    menu.click(3, RowPart::Label);  // Quit
    EXPECT_TRUE(host.quit_asked);
    EXPECT_TRUE(host.saves.empty());
}

TEST(Menu, ChangesASettingAtOnceAndHandsTheFileItsEdit) {
    FakeHost host;
    Menu menu(host);
    menu.open();
    menu.click(1, RowPart::Label);
    const std::size_t row = setting_row("ui_scale");
    menu.hover(row);
    EXPECT_EQ(menu.selected(), row);
    EXPECT_EQ(menu.rows()[row].value, "1.00");

    menu.press(key(VirtualKey::Right));
    EXPECT_EQ(host.config.ui_scale, (UiScale{false, 1.25f}));
    ASSERT_EQ(host.saves.size(), 1u);
    ASSERT_EQ(host.saves[0].size(), 1u);
    EXPECT_EQ(host.saves[0][0].table, "");
    EXPECT_EQ(host.saves[0][0].key, "ui_scale");
    EXPECT_EQ(host.saves[0][0].value, "1.25");
    EXPECT_EQ(menu.rows()[row].value, "1.25");
    EXPECT_EQ(menu.status(), "Saved in qnr.toml");

    // A click on the value's left half steps back; a drag to the left end
    // reaches the first choice (auto comes first in its list).
    menu.click(row, RowPart::ValueLeft);
    EXPECT_EQ(host.config.ui_scale, (UiScale{false, 1.0f}));
    menu.drag(row, 1.0f);
    EXPECT_EQ(host.config.ui_scale, (UiScale{false, 2.0f}));
    menu.press(key(VirtualKey::Right));  // the arrows stop at the end
    EXPECT_EQ(host.config.ui_scale, (UiScale{false, 2.0f}));
    menu.press(key(VirtualKey::Return));  // Enter walks round
    EXPECT_TRUE(host.config.ui_scale.automatic);
    EXPECT_EQ(host.saves.back()[0].value, "\"auto\"");

    const std::size_t fullscreen = setting_row("fullscreen");
    menu.click(fullscreen, RowPart::ValueRight);
    EXPECT_TRUE(host.config.window.fullscreen);
    EXPECT_EQ(host.saves.back()[0].table, "window");

    // Reset writes back only what differs from the defaults.
    const std::size_t saves_before = host.saves.size();
    menu.click(menu.rows().size() - 1, RowPart::Label);
    ASSERT_EQ(host.saves.size(), saves_before + 1);
    EXPECT_EQ(host.saves.back().size(), 2u);
    EXPECT_EQ(host.config.ui_scale, UiScale{});
    EXPECT_FALSE(host.config.window.fullscreen);
    menu.click(menu.rows().size() - 1, RowPart::Label);
    EXPECT_EQ(host.saves.size(), saves_before + 1);
}

TEST(Menu, AFileThatCannotBeWrittenIsSaidAndTheChangeStays) {
    FakeHost host;
    host.file_writable = false;
    Menu menu(host);
    menu.open();
    menu.click(1, RowPart::Label);
    menu.click(setting_row("fullscreen"), RowPart::ValueRight);
    EXPECT_TRUE(host.config.window.fullscreen);
    EXPECT_TRUE(menu.status_warns());
    EXPECT_EQ(menu.status(), "Not saved: The file is read-only");
}

TEST(Menu, RebindsAKeyWithTheConflictShownAndResolved) {
    FakeHost host;
    Menu menu(host);
    menu.open();
    menu.click(2, RowPart::Label);
    ASSERT_EQ(menu.page(), Page::Keys);
    const auto forward = static_cast<std::size_t>(KeyAction::WalkForward);
    EXPECT_EQ(menu.rows()[forward].value, "W, Up");

    // A free key takes the action's first place; its other keys stay.
    menu.press(key(VirtualKey::Return));
    EXPECT_TRUE(menu.waiting_for_key());
    menu.press(key(VirtualKey::Z, "Z"));
    EXPECT_FALSE(menu.waiting_for_key());
    EXPECT_EQ(host.config.controls.keys[KeyAction::WalkForward],
              (std::vector<KeyCode>{*key_from_name("Z"), *key_from_name("Up")}));
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(host.saves[0][0].table, "keys");
    EXPECT_EQ(host.saves[0][0].key, "walk_forward");
    EXPECT_EQ(host.saves[0][0].value, "[\"Z\", \"Up\"]");

    // Fixed keys are refused with the reason, and the menu goes on waiting.
    menu.click(forward, RowPart::Label);
    for (const KeyboardInput& fixed :
         {key(VirtualKey::F1, "F1"), key(VirtualKey::Grave, "`"),
          key(VirtualKey::Q, "Q", {false, true, false, false}),
          key(VirtualKey::Return, "Return", {false, false, true, false}),
          key(VirtualKey::W, "W", {false, true, false, false}),
          key(VirtualKey::LControl, "Left Ctrl")}) {
        menu.press(fixed);
        EXPECT_TRUE(menu.waiting_for_key());
        EXPECT_TRUE(menu.status_warns());
        EXPECT_EQ(menu.status().rfind("Not that one: ", 0), 0u) << menu.status();
    }
    EXPECT_EQ(menu.status(), "Not that one: Ctrl, Alt and Logo only make chords");

    // A key of another action is named; Escape keeps everything as it was.
    menu.press(key(VirtualKey::S, "S"));
    EXPECT_EQ(menu.status(),
              "S is bound to walk_backward: Enter moves it to walk_forward, "
              "Escape cancels");
    menu.press(key(VirtualKey::Escape, "Escape"));
    EXPECT_FALSE(menu.waiting_for_key());
    EXPECT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(menu.page(), Page::Keys);

    // Enter moves it: one action loses it, the other gains it, both saved.
    menu.press(key(VirtualKey::Return));
    menu.press(key(VirtualKey::S, "S"));
    menu.press(key(VirtualKey::Return, "Return"));
    const KeyTable& keys = host.config.controls.keys;
    EXPECT_EQ(keys[KeyAction::WalkForward],
              (std::vector<KeyCode>{*key_from_name("S"), *key_from_name("Up")}));
    EXPECT_EQ(keys[KeyAction::WalkBackward], (std::vector<KeyCode>{*key_from_name("Down")}));
    ASSERT_EQ(host.saves.size(), 2u);
    ASSERT_EQ(host.saves[1].size(), 2u);
    EXPECT_EQ(host.saves[1][0].key, "walk_backward");
    EXPECT_EQ(host.saves[1][0].value, "[\"Down\"]");
    EXPECT_EQ(host.saves[1][1].key, "walk_forward");
    // Nothing is ever bound twice.
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        for (KeyCode k : keys.keys[i]) EXPECT_EQ(keys.action_for(k), static_cast<KeyAction>(i));
    }

    // Reset keys puts back the two that changed.
    menu.click(menu.rows().size() - 1, RowPart::Label);
    EXPECT_EQ(host.config.controls.keys, KeyTable::defaults());
    EXPECT_EQ(host.saves.back().size(), 2u);
}

}  // namespace
}  // namespace qnr::client::menu
