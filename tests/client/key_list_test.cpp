#include "client/key_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/client/ui_fixture.hpp"

namespace qnr::client {
namespace {

using qnr::test::small_fonts;

const KeyListRow* find_row(const std::vector<KeyListRow>& rows, std::string_view label) {
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [&](const KeyListRow& r) { return r.label == label; });
    return it == rows.end() ? nullptr : &*it;
}

TEST(KeyList, ListsEveryActionWithItsLiveKeysThenTheFixedOnes) {
    KeyTable keys = KeyTable::defaults();
    keys[KeyAction::WalkForward] = {*key_from_name("I")};
    keys[KeyAction::Screenshot] = {};
    const auto rows = KeyList::rows(keys);
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        EXPECT_NE(find_row(rows, action_name(static_cast<KeyAction>(i))), nullptr) << i;
    }
    const std::pair<const char*, const char*> expected[] = {
        {"walk_forward", "I"},
        {"turn_left", "A, Left"},
        {"screenshot", "(none)"},
        {"sky_later", "]"},
        {"sky_earlier", "["},
        {"sky_now", "\\"},
        {"mouse look", "hold the right button"},
        {"text mode", "` or /  (Return leaves)"},
        {"full screen", "Alt+Enter"},
        {"menu", "Escape  (settings, keys)"},
        {"quit", "Ctrl+Q  (or Logo+Escape)"},
        {"this list", "F1  (F1 or Escape closes)"},
    };
    for (const auto& [label, key_names] : expected) {
        const KeyListRow* row = find_row(rows, label);
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->keys, key_names) << label;
    }
    EXPECT_EQ(find_row(KeyList::rows(KeyTable::defaults()), "screenshot")->keys, "PrintScreen");
    // What a new player looks for comes first.
    EXPECT_EQ(rows[0].label, "menu");
    EXPECT_EQ(rows[1].label, "quit");
}

TEST(KeyList, StartsHiddenAndShowsInFrontOfEverythingElse) {
    ui::Ui ui(small_fonts());
    ui.add(ui::Text{}, std::nullopt);
    const KeyTable keys = KeyTable::defaults();
    KeyList list(ui, keys);
    EXPECT_EQ(ui.placements(1280, 720).size(), 1u);

    list.show(ui, true);
    const auto shown = ui.placements(1280, 720);
    // Nine frame pieces, a title, the content window, two texts per row
    // that is not a gap, and the panel itself.
    const auto rows = KeyList::rows(keys);
    const auto texts = 2 * std::count_if(rows.begin(), rows.end(),
                                         [](const KeyListRow& r) { return !r.label.empty(); });
    EXPECT_EQ(shown.size(), 1u + 9 + 1 + 1 + static_cast<std::size_t>(texts) + 1);
    const ui::UiPlacement& panel = shown.back();
    EXPECT_EQ(panel.id, list.window());
    EXPECT_GT(panel.order, shown.front().order);
    // Centred in the window.
    EXPECT_EQ(panel.x, static_cast<float>(640 - list.width() / 2));
    EXPECT_EQ(panel.y, static_cast<float>(360 - list.height() / 2));
    EXPECT_LE(list.height(), 720);

    list.show(ui, false);
    EXPECT_EQ(ui.placements(1280, 720).size(), 1u);
}

}  // namespace
}  // namespace qnr::client
