/*
 * Keeps the measured content and the element ids that the game's parts register, all under one
 * mutex. Every setter clears the fitted flag and invalidates the Ui's cached placements. fit
 * reruns lay_out_screen only when the size or the parts changed, and apply then writes the
 * resulting pens and rectangles into the Ui's elements. apply marks only the dirty flags for the
 * kinds it actually touched.
 */
#include "client/ui/screen_fit.hpp"

#include <cmath>

#include "client/ui/ui.hpp"

namespace qnr::client::ui {

namespace {

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
std::int32_t whole(float value) {
    return static_cast<std::int32_t>(std::lround(value));
}

// A window's rectangle centred on both axes, as whole pixels.
RectSpec centred(std::int32_t width, std::int32_t height) {
    // Integer division truncates toward zero: a width of 301 starts 150 pixels left of the
    // parent's middle.
    return {StartLength{{0.5f, -width / 2, false}, {0.0f, width}},
            StartLength{{0.5f, -height / 2, false}, {0.0f, height}}};
}

bool same_span(const AxisSpan& a, const AxisSpan& b) {
    // Spans holding different alternatives never compare equal; floats are compared exactly.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // b holds the same alternative, as the index check above ensures, so get does not
            // throw here.
            const T& y = std::get<T>(b);
            const auto anchor = [](const Anchor& p, const Anchor& q) {
                return p.rel == q.rel && p.px == q.px && p.from_end == q.from_end;
            };
            if constexpr (std::is_same_v<T, Between>) {
                return anchor(x.start, y.start) && anchor(x.end, y.end);
            } else if constexpr (std::is_same_v<T, StartLength>) {
                return anchor(x.start, y.start) && x.length.rel == y.length.rel &&
                       x.length.px == y.length.px;
            } else {
                return anchor(x.end, y.end) && x.length.rel == y.length.rel &&
                       x.length.px == y.length.px;
            }
        },
        a);
}

// Sets a window's rectangle; true when it changed.
bool set_rect(Ui& ui, std::uint64_t id, const RectSpec& rect) {
    auto element = ui.get_mut(id);
    // An unknown id or a non-window element leaves the Ui untouched and reports no change.
    if (!element) return false;
    auto* window = std::get_if<Window>(&**element);
    if (window == nullptr) return false;
    // Comparing first means an unchanged rectangle does not count as a move, so apply does not
    // mark every kind dirty.
    if (same_span(window->rect.horizontal, rect.horizontal) &&
        same_span(window->rect.vertical, rect.vertical)) {
        return false;
    }
    window->rect = rect;
    return true;
}

// Moves a text's pen (and sets its size, when given); true when it changed.
bool set_pen(Ui& ui, std::uint64_t id, float x_rel, std::int32_t x_px, std::int32_t y_px,
             std::int32_t size = 0) {
    auto element = ui.get_mut(id);
    if (!element) return false;
    auto* text = std::get_if<Text>(&**element);
    if (text == nullptr) return false;
    // A size of 0 keeps the text's current size.
    const auto new_size = size > 0 ? static_cast<std::uint8_t>(size) : text->size;
    // A pen still set from the far edge, or with a vertical fraction, counts as different, because
    // it is rewritten to the near-edge form below.
    if (text->x_rel == x_rel && text->x_px == x_px && !text->x_from_end && text->y_rel == 0.0f &&
        text->y_px == y_px && !text->y_from_end && text->size == new_size) {
        return false;
    }
    text->size = new_size;
    text->x_rel = x_rel;
    text->x_px = x_px;
    text->x_from_end = false;
    text->y_rel = 0.0f;
    text->y_px = y_px;
    text->y_from_end = false;
    return true;
}

}  // namespace

ScreenFit::ScreenFit(Ui& ui, const TextExtent& calendar) : ui_(ui) {
    // The calendar is fixed here; every other part arrives through its setter.
    content_.calendar = calendar;
}

void ScreenFit::changed() {
    // Runs with lock_ held by the calling setter.
    fitted_ = false;
    // The cached placements no longer hold: the next placement fits again.
    ui_.invalidate_placements();
}

void ScreenFit::set_title(const TextExtent& ink) {
    std::lock_guard lock(lock_);
    content_.title = ink;
    changed();
}

void ScreenFit::set_banner(std::uint64_t id, std::vector<std::string> forms,
                           std::vector<TextExtent> inks) {
    std::lock_guard lock(lock_);
    banner_ = id;
    banner_forms_ = std::move(forms);
    content_.banners = std::move(inks);
    changed();
}

void ScreenFit::set_version(const TextExtent& ink) {
    std::lock_guard lock(lock_);
    content_.version = ink;
    changed();
}

void ScreenFit::set_chat(std::uint64_t id) {
    std::lock_guard lock(lock_);
    chat_ = id;
    changed();
}

void ScreenFit::set_key_rows(std::vector<KeyRowWidths> rows) {
    std::lock_guard lock(lock_);
    content_.key_rows = std::move(rows);
    changed();
}

void ScreenFit::set_key_list(KeyListIds ids) {
    std::lock_guard lock(lock_);
    key_list_ = std::move(ids);
    changed();
}

ScreenContent ScreenFit::content() const {
    std::lock_guard lock(lock_);
    return content_;
}

void ScreenFit::fit(float width, float height) {
    std::lock_guard lock(lock_);
    // The size is compared exactly, so any change of width or height, or any part changed since
    // the last fit, lays out again.
    if (fitted_ && width == width_ && height == height_) return;
    fitted_ = true;
    width_ = width;
    height_ = height;
    // apply runs while lock_ is still held.
    apply(lay_out_screen(content_, width, height));
}

void ScreenFit::apply(const ScreenLayout& layout) {
    Ui& ui = ui_;
    bool moved = false;
    bool text_changed = false;
    // An id of 0 means no banner is registered yet. layout.banner_form indexes content_.banners,
    // and the bound check also keeps it within banner_forms_.
    if (banner_ != 0 && layout.banner_form < banner_forms_.size()) {
        const TextExtent& ink = content_.banners[layout.banner_form];
        if (layout.banner_centred) {
            // This matches lay_out_screen's centred try: the pen is at half the advance,
            // truncated, left of the middle. An advance of 201 gives -100.
            moved |= set_pen(ui, banner_, 0.5f, static_cast<std::int32_t>(-0.5f * ink.advance),
                             kBannerBaseline);
        } else {
            moved |=
                set_pen(ui, banner_, 0.0f, whole(layout.banner_x), whole(layout.banner_baseline));
        }
        const std::string& form = banner_forms_[layout.banner_form];
        bool differs = false;
        // The text is compared first so that an unchanged form does not mark text dirty.
        if (auto element = ui.get(banner_)) {
            const auto* text = std::get_if<Text>(&**element);
            differs = text != nullptr && text->text != form;
        }
        if (differs) text_changed |= ui.set_text(banner_, form);
    }
    if (chat_ != 0) {
        // Pinned kChatMargin in from the left and up from the bottom edge, with the width the
        // layout left beside whatever shares its rows.
        moved |=
            set_rect(ui, chat_,
                     {StartLength{{0.0f, kChatMargin, false}, {0.0f, whole(layout.chat.width)}},
                      EndLength{{0.0f, -kChatMargin, true}, {0.0f, kChatHeight}}});
    }
    if (key_list_.window != 0) {
        const KeyListLayout& keys = layout.key_list;
        moved |= set_rect(ui, key_list_.window,
                          centred(whole(keys.window.width), whole(keys.window.height)));
        // Bounded by both the layout's rows and the registered labels; rows whose ids are 0 are
        // skipped.
        for (std::size_t i = 0; i < keys.rows.size() && i < key_list_.labels.size(); ++i) {
            const KeyListLayout::Row& row = keys.rows[i];
            const std::int32_t baseline = whole(row.baseline);
            if (key_list_.labels[i] != 0) {
                moved |= set_pen(ui, key_list_.labels[i], 0.0f, whole(row.label_x), baseline,
                                 keys.text_size);
            }
            if (i < key_list_.keys.size() && key_list_.keys[i] != 0) {
                moved |= set_pen(ui, key_list_.keys[i], 0.0f, whole(row.keys_x), baseline,
                                 keys.text_size);
            }
        }
    }
    // A move can uncover or cover any kind, so all three kinds are marked dirty; a text-only
    // change marks only text.
    if (moved) {
        // Every kind may sit under what moved: the frames' images too.
        ui.invalidate_placements();
        ui.window_dirty.store(true);
        ui.image_dirty.store(true);
        ui.text_dirty.store(true);
    } else if (text_changed) {
        ui.text_dirty.store(true);
    }
}

}  // namespace qnr::client::ui
