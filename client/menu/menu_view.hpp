#pragma once
// Draws the menu with the UI's own windows and texts: a dim veil over the
// whole scene (which keeps moving behind it; the game's own panels are put
// away meanwhile) and a framed panel in the middle with a heading, a fixed number of row slots that
// scroll with the selection, a status line and a line of hints. Laid out in the UI's standard
// pixels, so it follows ui_scale; at the smallest window (640 x 360) the panel fits with room to
// spare, and at ui_scale 2 the same holds for a window twice that size.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/menu/menu.hpp"
#include "client/ui/ui.hpp"

namespace qnr::client::menu {

// What lies under the pointer.
struct MenuHit {
    enum class Where : std::uint8_t { Row, Panel, Outside } where = Where::Outside;
    std::size_t row = 0;
    RowPart part = RowPart::Label;
    // Along the row's value, 0 at its left end and 1 at its right.
    float fraction = 0.0f;
};

class MenuView {
  public:
    static constexpr std::int32_t kPanelWidth = ui::kMenuWidth;
    static constexpr std::size_t kVisibleRows = ui::kMenuMostRows;
    static constexpr std::size_t kLeastRows = ui::kMenuLeastRows;
    static constexpr std::int32_t kRowHeight = ui::kMenuRowHeight;
    static constexpr std::int32_t kPadding = 10;
    static constexpr std::uint8_t kHeadingSize = 18;
    static constexpr std::uint8_t kRowTextSize = 15;
    static constexpr std::uint8_t kStatusSize = 13;
    // Where a row's value begins, as a part of the row's width.
    static constexpr float kValueStart = 0.5f;

    // The panel's outer height in standard pixels.
    static std::int32_t panel_height();

    // Adds the veil to ui as its first root and the panel as its last, both
    // hidden.
    explicit MenuView(ui::Ui& ui);

    // Shows the menu as the model has it now (or hides it when closed), in
    // a window window_height drawable pixels high (0: unknown), with as many
    // rows as fit it at the UI's scale, from kLeastRows to kVisibleRows.
    void show(const Menu& menu, float window_height = 0.0f);
    // The rows that fit a window that high at that scale (the UI's layout,
    // ui/screen_layout.hpp).
    static std::size_t rows_for(float window_height, float scale);

    // What is under the point (x, y) of a window of width x height, in the
    // drawable's pixels, as the menu was last shown.
    MenuHit hit(float x, float y, float width, float height);

    std::uint64_t veil() const { return veil_; }
    std::uint64_t panel() const { return panel_; }
    std::size_t first_row() const { return scroll_; }
    std::size_t visible_rows() const { return visible_; }

  private:
    void fit_rows(std::size_t rows);

    struct Slot {
        std::uint64_t window = 0;
        std::uint64_t label = 0;
        std::uint64_t value = 0;
    };

    ui::Ui& ui_;
    std::uint64_t veil_ = 0;
    std::uint64_t panel_ = 0;
    std::uint64_t heading_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t status_ = 0;
    std::uint64_t hint_ = 0;
    std::array<Slot, kVisibleRows> slots_{};
    std::size_t scroll_ = 0;
    std::size_t visible_ = kVisibleRows;
    std::size_t row_count_ = 0;
    std::optional<std::uint64_t> shown_revision_;
    // The game's panels hidden while the menu is open, to show again after.
    std::vector<std::uint64_t> put_away_;
};

}  // namespace qnr::client::menu
