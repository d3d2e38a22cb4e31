/*
 * Draws the Menu model into the UI tree. The constructor builds a full-window veil behind all
 * roots and a centred panel holding a heading, a scroll position, a fixed set of row slots, a
 * status line and a hint, all hidden. show() rereads the model only when its revision or the
 * number of fitting rows changes. It then resizes the panel, hides the other roots, scrolls the
 * selection into view and fills the slots. hit() maps a pointer position back to a model row and
 * the part of that row, using the slot ids and the UI's placements.
 */
#include "client/menu/menu_view.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "client/ui/window/decorate.hpp"
#include "common/panic.hpp"

namespace qnr::client::menu {

using namespace ui;

namespace {

constexpr auto kLabelFont = static_cast<std::uint8_t>(FontIndex::GudeaRegular);
constexpr auto kValueFont = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
constexpr std::uint8_t kWhite = 0;
constexpr std::uint8_t kGrey = 1;
constexpr std::uint8_t kRed = 2;
constexpr std::uint8_t kAmber = 3;
constexpr std::uint8_t kBlue = 4;
constexpr std::uint8_t kGreen = 5;

constexpr std::array<float, 4> kVeil{0.0f, 0.0f, 0.0f, 0.45f};
constexpr std::array<float, 4> kPanel{0.02f, 0.03f, 0.05f, 0.92f};
constexpr std::array<float, 4> kSelected{0.22f, 0.38f, 0.68f, 0.65f};
constexpr std::array<float, 4> kPlain{0.0f, 0.0f, 0.0f, 0.0f};

// Rows start below the heading.
constexpr std::int32_t kRowsTop = MenuView::kPadding + 28;
// The height of the full slot set; fit_rows shrinks the panel when fewer rows are shown.
constexpr std::int32_t kRowsHeight =
    static_cast<std::int32_t>(MenuView::kVisibleRows) * MenuView::kRowHeight;
constexpr std::int32_t kStatusBaseline = kRowsTop + kRowsHeight + 17;
constexpr std::int32_t kHintBaseline = kStatusBaseline + 18;
// The layout counts the panel's height around its rows.
static_assert(2 * kFrameWidth + kHintBaseline + MenuView::kPadding - kRowsHeight == kMenuChrome);

Text text_at(std::int32_t x, std::int32_t baseline, std::uint8_t size, std::uint8_t colour,
             std::uint8_t font) {
    Text t;
    t.x_px = x;
    t.y_px = baseline;
    t.size = size;
    t.colour = colour;
    t.outline = kNoOutline;
    t.font = font;
    t.alpha = 255;
    return t;
}

std::uint64_t add(Ui& ui, UiElement element, std::optional<std::uint64_t> parent) {
    auto id = ui.add(std::move(element), parent);
    QNR_ASSERT(id.has_value(), "the menu adds under its own elements");
    return *id;
}

// Example: first 4, shown 10 and total 20 give "5-14 of 20", one-based and inclusive.
std::string position_text(std::size_t first, std::size_t shown, std::size_t total) {
    return fmt::format("{}-{} of {}", first + 1, first + shown, total);
}

// The bounds are half-open, so a point on the edge shared by two stacked slots belongs to only one
// of them.
bool inside(const UiPlacement& p, float x, float y) {
    return x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
}

}  // namespace

// The height for kVisibleRows rows; fit_rows subtracts kRowsHeight and adds back the rows actually
// shown.
std::int32_t MenuView::panel_height() {
    return 2 * kFrameWidth + kHintBaseline + kPadding;
}

MenuView::MenuView(Ui& ui) : ui_(ui) {
    // The veil lies behind every panel: laid over them, its depth would hide
    // the chat's and the statistics' frames and texts instead of dimming
    // them, since the UI draws all windows before any image or text. They
    // are put away while the menu is open; should one come meanwhile (the
    // statistics panel is made with the first frames), it stays readable.
    veil_ = ui.add_behind(Window{
        {Between{{0, 0, false}, {0, 0, true}}, Between{{0, 0, false}, {0, 0, true}}}, kVeil, 1.0f});
    ui.set_hidden(veil_, true);
    const std::int32_t height = panel_height();
    panel_ = add(ui,
                 Window{{StartLength{{0.5f, -kPanelWidth / 2, false}, {0.0f, kPanelWidth}},
                         StartLength{{0.5f, -height / 2, false}, {0.0f, height}}},
                        kPanel,
                        1.0f},
                 std::nullopt);
    // Hidden before anything is under it, so no half-built frame is drawn.
    ui.set_hidden(panel_, true);
    const std::uint64_t content = decorate(ui, panel_, "Menu");

    heading_ = add(ui, text_at(kPadding, kPadding + 17, kHeadingSize, kWhite, kLabelFont), content);
    Text position = text_at(-kPadding - 90, kPadding + 15, kStatusSize, kGrey, kValueFont);
    // x_from_end measures x from the right edge of the content, so the position text sits near the
    // right side.
    position.x_from_end = true;
    position_ = add(ui, std::move(position), content);
    for (std::size_t i = 0; i < kVisibleRows; ++i) {
        Slot& slot = slots_[i];
        const auto top = kRowsTop + static_cast<std::int32_t>(i) * kRowHeight;
        slot.window = add(ui,
                          Window{{Between{{0, kPadding, false}, {0, -kPadding, true}},
                                  StartLength{{0, top, false}, {0, kRowHeight}}},
                                 kPlain,
                                 1.0f},
                          content);
        slot.label = add(ui, text_at(8, 15, kRowTextSize, kGrey, kLabelFont), slot.window);
        Text value = text_at(0, 15, kRowTextSize, kAmber, kValueFont);
        // The value starts at fraction kValueStart of the slot's width, the same fraction hit()
        // uses to split label from value.
        value.x_rel = kValueStart;
        slot.value = add(ui, std::move(value), slot.window);
    }
    status_ = add(ui, text_at(kPadding, kStatusBaseline, kStatusSize, kGreen, kValueFont), content);
    hint_ = add(ui, text_at(kPadding, kHintBaseline, kStatusSize, kBlue, kValueFont), content);
}

std::size_t MenuView::rows_for(float window_height, float scale) {
    // The window height is divided by the UI scale, floored at 0.01 so a zero scale cannot divide
    // by zero. The layout thus works in unscaled pixels: for example, 900 px at scale 1.5 is laid
    // out as 600.
    return lay_out_menu(static_cast<float>(kPanelWidth), window_height / std::max(scale, 0.01f))
        .rows;
}

void MenuView::fit_rows(std::size_t rows) {
    // Nothing moves unless the count changes, which keeps placements from being invalidated on
    // every call.
    if (rows == visible_) return;
    visible_ = rows;
    const auto shown = static_cast<std::int32_t>(rows) * kRowHeight;
    // Status and hint move with the shown rows, at the same offsets of 17 and 35 below the rows
    // that kStatusBaseline and kHintBaseline use for the full set.
    const std::int32_t height = panel_height() - kRowsHeight + shown;
    if (auto panel = ui_.get_mut(panel_)) {
        std::get<Window>(**panel).rect.vertical =
            StartLength{{0.5f, -height / 2, false}, {0.0f, height}};
    }
    if (auto t = ui_.get_mut(status_)) std::get<Text>(**t).y_px = kRowsTop + shown + 17;
    if (auto t = ui_.get_mut(hint_)) std::get<Text>(**t).y_px = kRowsTop + shown + 35;
    // Placements and the image are marked stale, so the next frame lays out and draws the new
    // size.
    ui_.invalidate_placements();
    ui_.image_dirty.store(true);
}

void MenuView::show(const Menu& menu, float window_height) {
    const std::size_t rows_fitting =
        window_height > 0.0f ? rows_for(window_height, ui_.scale()) : kVisibleRows;
    // A short page (the first, with four rows) gets a short panel.
    const std::size_t rows_wanted = std::max(kLeastRows, std::min(rows_fitting, menu.row_count()));
    // Skipped when neither the model nor the fitting count changed, so repeated calls cost little.
    if (shown_revision_ == menu.revision() && rows_wanted == visible_) return;
    shown_revision_ = menu.revision();
    if (menu.is_open()) fit_rows(rows_wanted);
    if (!menu.is_open()) {
        ui_.set_hidden(panel_, true);
        ui_.set_hidden(veil_, true);
        for (std::uint64_t id : put_away_) ui_.set_hidden(id, false);
        put_away_.clear();
        return;
    }
    // The game's own panels (title, chat, statistics) go while the menu is
    // open: at the smallest window they would lie under its edges, and the
    // veil cannot dim them (see the constructor).
    for (std::uint64_t id : ui_.roots()) {
        if (id == veil_ || id == panel_ || ui_.hidden(id)) continue;
        ui_.set_hidden(id, true);
        put_away_.push_back(id);
    }
    const std::vector<Row> rows = menu.rows();
    row_count_ = rows.size();
    // The selection stays in view, the list as full as it can be.
    const std::size_t selected = menu.selected();
    // Example: with 10 visible rows and row 12 selected, scroll becomes 12+1-10 = 3, showing rows
    // 3 to 12. The last line then caps scroll so the end of the list never leaves empty slots.
    if (selected < scroll_) scroll_ = selected;
    if (selected >= scroll_ + visible_) scroll_ = selected + 1 - visible_;
    scroll_ = std::min(scroll_, rows.size() > visible_ ? rows.size() - visible_ : 0);

    ui_.set_text(heading_, std::string(menu.heading()));
    // The position is shown only when the page has more rows than fit.
    ui_.set_text(position_, rows.size() > visible_ ? position_text(scroll_, visible_, rows.size())
                                                   : std::string());
    for (std::size_t i = 0; i < kVisibleRows; ++i) {
        const Slot& slot = slots_[i];
        const std::size_t index = scroll_ + i;
        // Slots beyond the fitted count or past the list's end are hidden.
        const bool used = i < visible_ && index < rows.size();
        ui_.set_hidden(slot.window, !used);
        if (!used) continue;
        const Row& row = rows[index];
        const bool on = index == selected;
        ui_.set_text(slot.label, row.label);
        // Adjustable values are framed with arrows as a cue that Left and Right change them.
        ui_.set_text(slot.value, row.adjustable ? "<  " + row.value + "  >" : row.value);
        if (auto w = ui_.get_mut(slot.window))
            std::get<Window>(**w).colour = on ? kSelected : kPlain;
        if (auto t = ui_.get_mut(slot.label)) std::get<Text>(**t).colour = on ? kWhite : kGrey;
    }
    if (auto t = ui_.get_mut(status_))
        std::get<Text>(**t).colour = menu.status_warns() ? kRed : kGreen;
    ui_.set_text(status_, menu.status());
    ui_.set_text(hint_, std::string(menu.hint()));
    // Windows and texts are flagged for redraw, and the veil and panel are shown only after their
    // contents are filled.
    ui_.window_dirty.store(true);
    ui_.text_dirty.store(true);
    ui_.set_hidden(veil_, false);
    ui_.set_hidden(panel_, false);
}

MenuHit MenuView::hit(float x, float y, float width, float height) {
    MenuHit out;
    // The slot test runs before the panel test, so a point over a row reports that row even though
    // it also lies inside the panel.
    const std::vector<UiPlacement> placements = ui_.placements(width, height);
    for (const UiPlacement& p : placements) {
        for (std::size_t i = 0; i < visible_; ++i) {
            if (p.id != slots_[i].window || !inside(p, x, y)) continue;
            out.where = MenuHit::Where::Row;
            out.row = scroll_ + i;
            // Example: if kValueStart were 0.5, a slot at x 100 and 400 wide has its value from
            // 300 to 500. A click at 350 is then ValueLeft with a fraction of 0.25, and a click at
            // 450 is ValueRight.
            const float value_x = p.x + kValueStart * p.width;
            const float value_width = p.width - kValueStart * p.width;
            out.fraction = std::clamp((x - value_x) / value_width, 0.0f, 1.0f);
            out.part = x < value_x                        ? RowPart::Label
                       : x < value_x + 0.5f * value_width ? RowPart::ValueLeft
                                                          : RowPart::ValueRight;
            return out;
        }
    }
    for (const UiPlacement& p : placements) {
        // A point on the panel but on no row reports Panel; anywhere else, out keeps its
        // default-constructed where.
        if (p.id == panel_ && inside(p, x, y)) out.where = MenuHit::Where::Panel;
    }
    return out;
}

}  // namespace qnr::client::menu
