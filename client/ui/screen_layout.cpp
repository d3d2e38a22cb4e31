#include "client/ui/screen_layout.hpp"

#include <algorithm>
#include <cmath>

#include "client/config/config.hpp"

namespace qnr::client::ui {

namespace {

constexpr float kGapF = static_cast<float>(kGap);

Rect ink_at(const TextExtent& e, float pen_x, float baseline) {
    return {pen_x + e.left, baseline + e.top, e.width(), e.height()};
}

// Whether a and b come closer than the gap (or overlap).
bool crowds(const Rect& a, const Rect& b) {
    return overlaps({a.x - kGapF, a.y - kGapF, a.width + 2 * kGapF, a.height + 2 * kGapF}, b);
}

bool spans_overlap(float a0, float a1, float b0, float b1) {
    return a0 < b1 && b0 < a1;
}

// A banner form at pen x and baseline, if it keeps clear of everything
// placed and within the window.
bool banner_clear(const Rect& ink, const Rect& window, const std::vector<Rect>& placed) {
    if (!contains(window, ink)) return false;
    return std::none_of(placed.begin(), placed.end(),
                        [&](const Rect& r) { return crowds(r, ink); });
}

}  // namespace

float centred_start(float size, float length) {
    return 0.5f * size + static_cast<float>(-static_cast<std::int32_t>(length) / 2);
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.width > 0.0f && a.height > 0.0f && b.width > 0.0f && b.height > 0.0f &&
           spans_overlap(a.x, a.x + a.width, b.x, b.x + b.width) &&
           spans_overlap(a.y, a.y + a.height, b.y, b.y + b.height);
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

namespace {

KeyListLayout key_list_at_size(const std::vector<KeyRowWidths>& rows, float width, float height,
                               std::int32_t text_size) {
    KeyListLayout out;
    out.text_size = text_size;
    // Rows as far apart as the usual size's, for the smaller text.
    out.row_height = text_size + (kKeyRowHeight - kKeyTextSize);
    const float k = static_cast<float>(text_size) / static_cast<float>(kKeyTextSize);
    const auto label_gap = static_cast<float>(kKeyLabelGap);
    const auto column_gap = static_cast<float>(kKeyColumnGap);
    out.rows.resize(rows.size());
    const float chrome = 2.0f * (kKeyFrame + kKeyPadding);
    const float room_w = width - 2.0f * kOverlayMargin;
    const float room_h = height - 2.0f * kOverlayMargin;
    const auto most_rows = static_cast<std::size_t>(
        std::max(0.0f, std::floor((room_h - chrome) / static_cast<float>(out.row_height))));

    // Columns are filled in order; a gap that would open a column is left
    // out. Each column is as wide as its own widest label and keys.
    struct Column {
        std::size_t first = 0;
        std::size_t count = 0;  // rows shown, the left-out gap not counted
        float label = 0.0f;
        float keys = 0.0f;
    };
    std::vector<Column> columns;
    const auto split = [&](std::size_t per_column) {
        columns.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (columns.empty() || columns.back().count == per_column) {
                if (rows[i].gap() && !columns.empty()) continue;
                columns.push_back({i, 0, 0.0f, 0.0f});
            }
            Column& c = columns.back();
            ++c.count;
            c.label = std::max(c.label, k * rows[i].label);
            c.keys = std::max(c.keys, k * rows[i].keys);
        }
    };
    const auto tallest = [&] {
        std::size_t most = 0;
        for (const Column& c : columns) most = std::max(most, c.count);
        return most;
    };

    // The fewest columns whose rows fit the window's height.
    const std::size_t n_rows = std::max<std::size_t>(rows.size(), 1);
    for (std::size_t n = 1; n <= n_rows; ++n) {
        split((rows.size() + n - 1) / n);
        if (tallest() <= most_rows) break;
    }

    float w = chrome;
    for (const Column& c : columns) w += std::ceil(c.label) + label_gap + std::ceil(c.keys);
    if (!columns.empty()) w += column_gap * static_cast<float>(columns.size() - 1);
    const float h = chrome + static_cast<float>(tallest()) * static_cast<float>(out.row_height);
    out.columns = columns.size();
    out.rows_per_column = tallest();
    out.fits = out.rows_per_column <= most_rows && w <= room_w;
    // Centred, in whole pixels.
    const float ww = std::ceil(w);
    const float wh = std::ceil(h);
    out.window = {centred_start(width, ww), centred_start(height, wh), ww, wh};

    float x = kKeyPadding;
    for (const Column& c : columns) {
        const float keys_x = x + std::ceil(c.label) + label_gap;
        // Pens sit on the baseline: a row's text hangs above its pen.
        auto baseline = static_cast<float>(kKeyPadding + text_size - 2);
        for (std::size_t i = c.first; i < c.first + c.count; ++i) {
            out.rows[i] = {x, keys_x, baseline};
            baseline += static_cast<float>(out.row_height);
        }
        x = keys_x + std::ceil(c.keys) + column_gap;
    }
    return out;
}

}  // namespace

KeyListLayout lay_out_key_list(const std::vector<KeyRowWidths>& rows, float width, float height) {
    KeyListLayout usual = key_list_at_size(rows, width, height, kKeyTextSize);
    if (usual.fits) return usual;
    return key_list_at_size(rows, width, height, kKeyTextSizeSmall);
}

MenuLayout lay_out_menu(float width, float height) {
    MenuLayout out;
    const float room = height - 2.0f * kOverlayMargin - static_cast<float>(kMenuChrome);
    const auto fit = room > 0.0f ? static_cast<std::size_t>(room / kMenuRowHeight) : 0;
    out.rows = std::clamp<std::size_t>(fit, kMenuLeastRows, kMenuMostRows);
    const auto h =
        static_cast<float>(kMenuChrome + static_cast<std::int32_t>(out.rows) * kMenuRowHeight);
    const auto w = static_cast<float>(kMenuWidth);
    out.window = {centred_start(width, w), centred_start(height, h), w, h};
    out.fits = w <= width - 2.0f * kOverlayMargin && h <= height - 2.0f * kOverlayMargin;
    return out;
}

ScreenLayout lay_out_screen(const ScreenContent& content, float width, float height) {
    ScreenLayout out;
    const Rect window{0.0f, 0.0f, width, height};
    out.title = ink_at(content.title, kTitleX, kTitleBaseline);
    out.calendar = ink_at(content.calendar, kCalendarX, kCalendarBaseline);
    out.panel = {width - kPanelMargin - kPanelWidth, kPanelMargin, kPanelWidth, kPanelTallest};
    out.version = ink_at(content.version, width - kVersionFromRight, height - kVersionFromBottom);
    std::vector<Rect> placed = {out.title, out.calendar, out.panel, out.version};
    bool fits = std::all_of(placed.begin(), placed.end(),
                            [&](const Rect& r) { return contains(window, r); });
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            if (overlaps(placed[i], placed[j])) fits = false;
        }
    }

    // The chat ends before whatever shares its rows on the right.
    out.chat = {kChatMargin, height - kChatMargin - kChatHeight, kChatWidth, kChatHeight};
    float chat_right = kChatMargin + kChatWidth;
    for (const Rect& r : placed) {
        if (spans_overlap(r.y - kGapF, r.y + r.height + kGapF, out.chat.y,
                          out.chat.y + out.chat.height) &&
            r.x > out.chat.x) {
            chat_right = std::min(chat_right, std::floor(r.x - kGapF));
        }
    }
    out.chat.width = std::min<float>(kChatWidth, chat_right - out.chat.x);
    if (out.chat.width < kChatLeastWidth || !contains(window, out.chat)) fits = false;
    for (const Rect& r : placed) {
        if (overlaps(r, out.chat)) fits = false;
    }
    placed.push_back(out.chat);

    // The banner: its usual place, then along its row between the title and
    // the panel, then under the calendar; each form in turn.
    bool banner_placed = false;
    const float below = out.calendar.y + out.calendar.height + kGapF;
    for (std::size_t form = 0; form < content.banners.size() && !banner_placed; ++form) {
        const TextExtent& e = content.banners[form];
        // As the notice is added: the pen half its advance, in whole pixels,
        // left of the middle.
        const float centred = 0.5f * width + std::trunc(-0.5f * e.advance);
        struct Try {
            float pen_x;
            float baseline;
        };
        // Between the title and the panel, centred in that room.
        const float room_left = out.title.x + out.title.width + kGapF;
        const float room_right = out.panel.x - kGapF;
        const float between = 0.5f * (room_left + room_right) - 0.5f * e.width() - e.left;
        // Under the calendar: centred in the window, or in the room left of
        // the panel when it reaches down there.
        const float under_baseline = std::ceil(below - e.top);
        const bool beside_panel =
            spans_overlap(under_baseline + e.top - kGapF, under_baseline + e.bottom + kGapF,
                          out.panel.y, out.panel.y + out.panel.height);
        const float under_right = beside_panel ? room_right : width - kGapF;
        const float under = 0.5f * (kGapF + under_right) - 0.5f * e.width() - e.left;
        const Try tries[] = {{centred, static_cast<float>(kBannerBaseline)},
                             {std::floor(between), static_cast<float>(kBannerBaseline)},
                             {std::floor(under), under_baseline}};
        for (std::size_t t = 0; t < std::size(tries) && !banner_placed; ++t) {
            const Rect ink = ink_at(e, tries[t].pen_x, tries[t].baseline);
            if (!banner_clear(ink, window, placed)) continue;
            banner_placed = true;
            out.banner = ink;
            out.banner_form = form;
            out.banner_x = tries[t].pen_x;
            out.banner_baseline = tries[t].baseline;
            out.banner_centred = form == 0 && t == 0;
        }
    }
    if (!banner_placed && !content.banners.empty()) {
        // Nowhere: the shortest form under the calendar, overlapping.
        fits = false;
        const TextExtent& e = content.banners.back();
        out.banner_form = content.banners.size() - 1;
        out.banner_centred = false;
        out.banner_x = std::floor(0.5f * width - 0.5f * e.width() - e.left);
        out.banner_baseline = std::ceil(below - e.top);
        out.banner = ink_at(e, out.banner_x, out.banner_baseline);
    }

    out.key_list = lay_out_key_list(content.key_rows, width, height);
    out.menu = lay_out_menu(width, height);
    out.fits = fits && out.key_list.fits && out.menu.fits;
    return out;
}

float fit_ui_scale(const ScreenContent& content, float wanted, float width, float height) {
    const auto fits_at = [&](float s) {
        return lay_out_screen(content, width / s, height / s).fits;
    };
    if (!(wanted > kMinUiScale) || fits_at(wanted)) return std::max(wanted, kMinUiScale);
    // Quarters below wanted, as "auto" rounds to.
    for (float s = std::ceil(wanted * 4.0f - 1.0f) / 4.0f; s > kMinUiScale; s -= 0.25f) {
        if (fits_at(s)) return s;
    }
    return kMinUiScale;
}

}  // namespace qnr::client::ui
