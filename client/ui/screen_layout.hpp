#pragma once
// Where the game's own elements go in a window of a given size, and how they
// make room for each other when the window is small. Everything here is in
// the UI's standard pixels: a window of W x H drawable pixels at UI scale s
// is laid out as W/s x H/s and then enlarged, so one function serves every
// scale.
//
// The elements keep their usual places while there is room. When two would
// overlap:
// - the banner (the demo notice, centred at the top) moves along its row
//   into the room between the title and the statistics panel; failing that
//   it goes to the row under the calendar; failing both it takes a shorter
//   form and tries again;
// - the chat narrows so that it ends before the statistics panel (and the
//   version), down to kChatLeastWidth;
// - the key list (F1) and the menu are drawn over the scene with the game's
//   panels put away, so they need only the window: the key list flows into
//   as many columns as its rows need, the menu shows as many rows as fit.
// A window in which one of these rules runs out does not fit at that scale;
// the scale is then lowered (fit_ui_scale).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/ui/element.hpp"

namespace qnr::client::ui {

// The ink of a line of text, relative to its pen (the start of the
// baseline): top is negative above the baseline.
struct TextExtent {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    // How far the pen moves over the whole text.
    float advance = 0.0f;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

// The usual places, as the elements' creators add them.
inline constexpr std::int32_t kTitleX = 8;
inline constexpr std::int32_t kTitleBaseline = 28;
inline constexpr std::int32_t kBannerBaseline = 20;
inline constexpr std::int32_t kCalendarX = 10;
inline constexpr std::int32_t kCalendarBaseline = 55;
inline constexpr std::uint8_t kCalendarSize = 18;
inline constexpr std::uint8_t kCalendarFont = 1;
// The widest calendar line the layout keeps room for: a date far into the
// game's years, and the sky keys' offset beside it.
inline constexpr std::string_view kCalendarWidest = "Year 9999, Day 999 [Autumn] 00:00:00  +99 h";
// The version's pen, from the window's right and bottom edges.
inline constexpr std::int32_t kVersionFromRight = 115;
inline constexpr std::int32_t kVersionFromBottom = 5;
// The statistics panel at the top right, kPanelMargin from both edges. Its
// height grows by a line when the resolution scale is shown, and by one more
// while "auto" is at its floor; the layout keeps room for the tallest.
inline constexpr std::int32_t kPanelWidth = 167;
inline constexpr std::int32_t kPanelMargin = 5;
inline constexpr std::int32_t kPanelTallest = 283;
// The chat at the bottom left, kChatMargin from both edges.
inline constexpr std::int32_t kChatWidth = 470;
inline constexpr std::int32_t kChatHeight = 150;
inline constexpr std::int32_t kChatMargin = 6;
// Narrower, the chat's lines would be cut after a few words.
inline constexpr std::int32_t kChatLeastWidth = 320;
// Between two elements that make room for each other.
inline constexpr std::int32_t kGap = 6;
// Around the key list and the menu, from the window's edges.
inline constexpr std::int32_t kOverlayMargin = 4;

// The key list's geometry: a framed panel whose rows hold a label and the
// keys, flowed into columns.
inline constexpr std::int32_t kKeyFrame = 12;
inline constexpr std::int32_t kKeyPadding = 10;
inline constexpr std::int32_t kKeyRowHeight = 17;
inline constexpr std::int32_t kKeyTextSize = 15;
// Where the columns would not fit the window otherwise, the text is smaller.
inline constexpr std::int32_t kKeyTextSizeSmall = 13;
// Between a row's label and its keys, and between two columns.
inline constexpr std::int32_t kKeyLabelGap = 24;
inline constexpr std::int32_t kKeyColumnGap = 24;

// The menu's panel: fixed width, rows from kMenuLeastRows to kMenuMostRows,
// and the height it has around its rows.
inline constexpr std::int32_t kMenuWidth = 560;
inline constexpr std::int32_t kMenuRowHeight = 20;
inline constexpr std::size_t kMenuLeastRows = 3;
inline constexpr std::size_t kMenuMostRows = 11;
inline constexpr std::int32_t kMenuChrome = 2 * 12 + 10 + 28 + 17 + 18 + 10;

// One row of the key list: the widths of its two texts at kKeyTextSize, or
// a gap between groups of rows.
struct KeyRowWidths {
    float label = 0.0f;
    float keys = 0.0f;
    bool is_gap = false;
    bool gap() const { return is_gap; }
};

// What is measured of the elements: their texts' ink, and the key list's
// rows.
struct ScreenContent {
    TextExtent title;
    // The notice and its shorter forms, longest first.
    std::vector<TextExtent> banners;
    // The widest calendar line there can be.
    TextExtent calendar;
    TextExtent version;
    std::vector<KeyRowWidths> key_rows;
};

// Where the rows of the key list go. Pens are relative to the list's
// content window (inside its frame).
struct KeyListLayout {
    Rect window;
    std::int32_t text_size = kKeyTextSize;
    std::int32_t row_height = kKeyRowHeight;
    std::size_t columns = 1;
    std::size_t rows_per_column = 0;
    struct Row {
        float label_x = 0.0f;
        float keys_x = 0.0f;
        float baseline = 0.0f;
    };
    std::vector<Row> rows;
    bool fits = true;
};

struct MenuLayout {
    Rect window;
    std::size_t rows = kMenuMostRows;
    bool fits = true;
};

// The elements laid out in a window of width x height standard pixels. Text
// rectangles are their ink; windows their frames.
struct ScreenLayout {
    Rect title;
    Rect banner;
    Rect calendar;
    Rect version;
    Rect panel;
    Rect chat;
    // Which of the banner's forms shows, and its pen.
    std::size_t banner_form = 0;
    float banner_x = 0.0f;
    float banner_baseline = kBannerBaseline;
    // Whether it is the usual place: centred, the pen half the text's
    // advance left of the middle.
    bool banner_centred = true;
    KeyListLayout key_list;
    MenuLayout menu;
    // Whether every rule found room: nothing overlaps and nothing leaves the
    // window, the key list and the menu included.
    bool fits = true;
};

ScreenLayout lay_out_screen(const ScreenContent& content, float width, float height);

// The key list on its own: the rows flowed into the fewest columns that let
// them all show within the window.
KeyListLayout lay_out_key_list(const std::vector<KeyRowWidths>& rows, float width, float height);

// The menu's rows and panel for a window that high.
MenuLayout lay_out_menu(float width, float height);

// The UI scale a window of width x height drawable pixels gets when wanted is
// asked for: wanted if the layout fits at it, else the largest quarter below
// it that does, down to kMinUiScale (which the window's least size always
// fits).
float fit_ui_scale(const ScreenContent& content, float wanted, float width, float height);

// Where a panel of that length starts when it is centred along an axis of
// that size: half the size, less half the length in whole pixels, as its
// rectangle says it (StartLength from the middle).
float centred_start(float size, float length);

// Whether two rectangles share any area (touching edges do not).
bool overlaps(const Rect& a, const Rect& b);
// Whether inner lies wholly within outer.
bool contains(const Rect& outer, const Rect& inner);

}  // namespace qnr::client::ui
