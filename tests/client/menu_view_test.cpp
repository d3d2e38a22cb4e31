// The menu on screen: it fits the smallest window at either scale, the
// pointer finds its rows and their halves, and a long page scrolls with the
// selection.

#include "client/menu/menu_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/client/ui_fixture.hpp"

namespace qnr::client::menu {
namespace {

class StillHost : public MenuHost {
  public:
    Config config;
    Config settings() const override { return config; }
    ChangeResult change(const Config& next, const std::vector<TomlEdit>&) override {
        config = next;
        return {true, "Saved"};
    }
    void quit() override {}
};

const ui::UiPlacement& placement_of(const std::vector<ui::UiPlacement>& list, std::uint64_t id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ui::UiPlacement& p) { return p.id == id; });
    EXPECT_NE(it, list.end());
    return *it;
}

TEST(MenuView, FitsTheSmallestWindowAtScaleOneAndTwo) {
    ui::Ui ui(test::small_fonts());
    // A panel of the game's, there before the menu (the chat, say).
    const auto chat = *ui.add(ui::Window{{ui::StartLength{{0, 6, false}, {0, 100}},
                                          ui::StartLength{{0, 6, false}, {0, 100}}},
                                         {},
                                         1.0f},
                              std::nullopt);
    StillHost host;
    Menu menu(host);
    MenuView view(ui);
    EXPECT_EQ(ui.placements(640, 360).size(), 1u);  // built hidden
    menu.open();
    view.show(menu);
    for (const auto& [scale, width, height] :
         {std::tuple{1.0f, 640.0f, 360.0f}, std::tuple{2.0f, 1280.0f, 720.0f}}) {
        SCOPED_TRACE(scale);
        ui.set_scale(scale);
        const auto list = ui.placements(width, height);
        const ui::UiPlacement& veil = placement_of(list, view.veil());
        EXPECT_EQ(veil.width, width);
        EXPECT_EQ(veil.height, height);
        const ui::UiPlacement& panel = placement_of(list, view.panel());
        // The game's own panels are put away while the menu is open.
        EXPECT_TRUE(std::none_of(list.begin(), list.end(),
                                 [&](const ui::UiPlacement& p) { return p.id == chat; }));
        EXPECT_GT(panel.x, 0.0f);
        EXPECT_GT(panel.y, 0.0f);
        EXPECT_LT(panel.x + panel.width, width);
        EXPECT_LT(panel.y + panel.height, height);
        // Nothing of the menu is cut by its panel: every window inside it
        // lies whole within it.
        for (const ui::UiPlacement& p : list) {
            if (p.id == view.veil() || p.id == view.panel()) continue;
            EXPECT_GE(p.x, panel.x);
            EXPECT_GE(p.y, panel.y);
            EXPECT_LE(p.x + p.width, panel.x + panel.width + 0.01f);
            EXPECT_LE(p.y + p.height, panel.y + panel.height + 0.01f);
        }
    }
    menu.close();
    view.show(menu);
    const auto closed = ui.placements(640, 360);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].id, chat);
}

TEST(MenuView, ThePointerFindsRowsAndTheHalvesOfTheirValues) {
    ui::Ui ui(test::small_fonts());
    StillHost host;
    Menu menu(host);
    MenuView view(ui);
    menu.open();
    view.show(menu);
    const auto list = ui.placements(640, 360);
    const ui::UiPlacement& panel = placement_of(list, view.panel());

    EXPECT_EQ(view.hit(2, 2, 640, 360).where, MenuHit::Where::Outside);
    EXPECT_EQ(view.hit(panel.x + 3, panel.y + 3, 640, 360).where, MenuHit::Where::Panel);

    // The third row (Keys): label on the left, the value's halves after.
    const float row_y = panel.y + 12 + MenuView::kPadding + 28 + 2.5f * MenuView::kRowHeight;
    const float left = panel.x + 12 + MenuView::kPadding;
    const float width = panel.width - 24 - 2 * MenuView::kPadding;
    const MenuHit label = view.hit(left + 5, row_y, 640, 360);
    EXPECT_EQ(label.where, MenuHit::Where::Row);
    EXPECT_EQ(label.row, 2u);
    EXPECT_EQ(label.part, RowPart::Label);
    EXPECT_EQ(view.hit(left + 0.6f * width, row_y, 640, 360).part, RowPart::ValueLeft);
    const MenuHit right = view.hit(left + width - 1, row_y, 640, 360);
    EXPECT_EQ(right.part, RowPart::ValueRight);
    EXPECT_GT(right.fraction, 0.99f);
}

TEST(MenuView, ALongPageScrollsWithTheSelection) {
    ui::Ui ui(test::small_fonts());
    StillHost host;
    Menu menu(host);
    MenuView view(ui);
    menu.open();
    menu.click(2, RowPart::Label);  // Keys: more rows than slots
    view.show(menu);
    EXPECT_EQ(view.first_row(), 0u);
    input::KeyboardInput up;
    up.key = input::VirtualKey::Up;
    up.pressed = true;
    menu.press(up);  // wraps to "Reset keys", the last row
    view.show(menu);
    EXPECT_EQ(view.first_row(), kKeyActionCount + 1 - MenuView::kVisibleRows);
    menu.press(up);
    view.show(menu);
    EXPECT_EQ(view.first_row(), kKeyActionCount + 1 - MenuView::kVisibleRows);

    menu.close();
    view.show(menu);
    EXPECT_TRUE(ui.placements(640, 360).empty());
    menu.open();
    view.show(menu);
    EXPECT_FALSE(ui.placements(640, 360).empty());
}

}  // namespace
}  // namespace qnr::client::menu

namespace qnr::client::menu {
namespace {

TEST(MenuView, AScaleThatLeavesLessRoomShowsFewerRowsAndKeepsThemOnScreen) {
    EXPECT_EQ(MenuView::rows_for(360, 1.0f), MenuView::kVisibleRows);
    EXPECT_EQ(MenuView::rows_for(720, 2.0f), MenuView::kVisibleRows);
    EXPECT_EQ(MenuView::rows_for(360, 1.5f), 6u);
    EXPECT_EQ(MenuView::rows_for(360, 4.0f), MenuView::kLeastRows);

    ui::Ui ui(test::small_fonts());
    StillHost host;
    Menu menu(host);
    MenuView view(ui);
    ui.set_scale(1.5f);
    menu.open();
    menu.click(2, RowPart::Label);
    view.show(menu, 360);
    EXPECT_EQ(view.visible_rows(), 6u);
    const auto list = ui.placements(640, 360);
    const ui::UiPlacement& panel = placement_of(list, view.panel());
    EXPECT_GE(panel.y, 0.0f);
    EXPECT_LE(panel.y + panel.height, 360.0f);
    // Every element of the menu lies within the window.
    for (const ui::UiPlacement& p : list) EXPECT_LE(p.y + p.height, 360.0f);
    // The selection still scrolls into view within the six.
    input::KeyboardInput up;
    up.key = input::VirtualKey::Up;
    up.pressed = true;
    menu.press(up);
    view.show(menu, 360);
    EXPECT_EQ(view.first_row(), kKeyActionCount + 1 - 6);
}

}  // namespace
}  // namespace qnr::client::menu
