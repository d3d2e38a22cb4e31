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

TEST(KeyList, StartsHiddenAndShowsCentredWithTheGamesPanelsPutAway) {
    ui::Ui ui(small_fonts());
    const auto panel_of_the_game = *ui.add(ui::Text{}, std::nullopt);
    const auto hidden_before = *ui.add(ui::Text{}, std::nullopt);
    ui.set_hidden(hidden_before, true);
    const KeyTable keys = KeyTable::defaults();
    KeyList list(ui, keys);
    EXPECT_EQ(ui.placements(1280, 720).size(), 1u);

    list.show(ui, true);
    const auto shown = ui.placements(1280, 720);
    // Nine frame pieces, a title, the content window, two texts per row
    // that is not a gap, and the panel itself; nothing of the game's.
    const auto rows = KeyList::rows(keys);
    const auto texts = 2 * std::count_if(rows.begin(), rows.end(),
                                         [](const KeyListRow& r) { return !r.label.empty(); });
    EXPECT_EQ(shown.size(), 9u + 1 + 1 + static_cast<std::size_t>(texts) + 1);
    const ui::UiPlacement& panel = shown.back();
    EXPECT_EQ(panel.id, list.window());
    // Centred in the window, where the layout puts it.
    const ui::KeyListLayout layout = ui::lay_out_key_list(KeyList::row_widths(ui, keys), 1280, 720);
    EXPECT_EQ(panel.x, layout.window.x);
    EXPECT_EQ(panel.y, layout.window.y);
    EXPECT_EQ(panel.width, layout.window.width);
    EXPECT_EQ(panel.x, ui::centred_start(1280, panel.width));

    list.show(ui, false);
    const auto closed = ui.placements(1280, 720);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].id, panel_of_the_game);
    EXPECT_TRUE(ui.hidden(hidden_before));
}

TEST(KeyList, RowsFlowIntoColumnsInAShortWindow) {
    // Thirty rows of 17 pixels: one column where they fit, two where they
    // do not, each column's rows under each other, the second right of the
    // first.
    std::vector<ui::KeyRowWidths> rows(30, ui::KeyRowWidths{60.0f, 80.0f});
    rows[2].is_gap = true;
    rows[15].is_gap = true;
    const ui::KeyListLayout tall = ui::lay_out_key_list(rows, 1280, 720);
    EXPECT_EQ(tall.columns, 1u);
    EXPECT_EQ(tall.rows_per_column, 30u);
    EXPECT_TRUE(tall.fits);

    const ui::KeyListLayout short_window = ui::lay_out_key_list(rows, 640, 360);
    EXPECT_EQ(short_window.columns, 2u);
    EXPECT_TRUE(short_window.fits);
    // The gap that would open the second column is left out.
    EXPECT_EQ(short_window.rows_per_column, 15u);
    EXPECT_EQ(short_window.rows[16].baseline, short_window.rows[0].baseline);
    EXPECT_GT(short_window.rows[16].label_x, short_window.rows[14].keys_x + 80.0f);
    EXPECT_EQ(short_window.rows[14].baseline,
              short_window.rows[0].baseline + 14 * ui::kKeyRowHeight);
    EXPECT_LE(short_window.window.height, 360.0f - 2 * ui::kOverlayMargin);

    // Too wide for any number of columns: it does not fit.
    std::vector<ui::KeyRowWidths> wide(30, ui::KeyRowWidths{200.0f, 300.0f});
    EXPECT_FALSE(ui::lay_out_key_list(wide, 640, 360).fits);
}

}  // namespace
}  // namespace qnr::client
