#include "client/key_list.hpp"

#include <algorithm>
#include <cmath>

#include "client/ui/window/decorate.hpp"
#include "common/panic.hpp"

namespace qnr::client {

using namespace ui;

namespace {

constexpr std::uint8_t kFont = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
constexpr std::uint8_t kLabelColour = 3;  // amber
constexpr std::uint8_t kKeyColour = 0;    // white

Text row_text(std::string text, std::int32_t x, std::int32_t y, std::uint8_t colour) {
    Text t;
    t.text = std::move(text);
    t.x_px = x;
    t.y_px = y;
    t.size = KeyList::kTextSize;
    t.colour = colour;
    t.outline = kNoOutline;
    t.font = kFont;
    t.alpha = 255;
    return t;
}

std::int32_t whole_pixels(float width) {
    return static_cast<std::int32_t>(std::ceil(width));
}

}  // namespace

std::vector<KeyListRow> KeyList::rows(const KeyTable& keys) {
    // The ways into the menu and out of the game come first: they are what
    // a new player looks for.
    std::vector<KeyListRow> out = {
        {"menu", "Escape  (settings, keys)"}, {"quit", "Ctrl+Q  (or Logo+Escape)"}, {}};
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        const auto action = static_cast<KeyAction>(i);
        std::string names;
        for (KeyCode k : keys[action]) names += (names.empty() ? "" : ", ") + key_display_name(k);
        out.push_back({std::string(action_name(action)), names.empty() ? "(none)" : names});
    }
    out.push_back({});
    out.push_back({"mouse look", "hold the right button"});
    out.push_back({"text mode", "` or /  (Return leaves)"});
    out.push_back({"full screen", "Alt+Enter"});
    out.push_back({"this list", "F1  (F1 or Escape closes)"});
    return out;
}

KeyList::KeyList(Ui& ui, const KeyTable& keys) {
    const std::vector<KeyListRow> list = rows(keys);
    float label_width = 0.0f;
    float keys_width = 0.0f;
    for (const KeyListRow& row : list) {
        label_width = std::max(label_width, ui.text_width(row.label, kTextSize, kFont));
        keys_width = std::max(keys_width, ui.text_width(row.keys, kTextSize, kFont));
    }
    const std::int32_t keys_x = kPadding + whole_pixels(label_width) + kColumnGap;
    keys_x_ = keys_x;
    width_ = 2 * kFrameWidth + keys_x + whole_pixels(keys_width) + kPadding;
    height_ = 2 * kFrameWidth + 2 * kPadding + static_cast<std::int32_t>(list.size()) * kRowHeight;

    // Centred; a window smaller than the panel cuts its far side.
    Window frame{{StartLength{{0.5f, -width_ / 2, false}, {0.0f, width_}},
                  StartLength{{0.5f, -height_ / 2, false}, {0.0f, height_}}},
                 {0.02f, 0.02f, 0.03f, 0.85f},
                 1.0f};
    auto window = ui.add(std::move(frame), std::nullopt);
    QNR_ASSERT(window.has_value(), "adding a root element cannot fail");
    window_ = *window;
    // Hidden before anything is under it, so no frame of it is ever drawn.
    ui.set_hidden(window_, true);
    const std::uint64_t content = decorate(ui, window_, "Keys");

    // Pens sit on the baseline: a row's text hangs above its pen.
    std::int32_t baseline = kPadding + kTextSize - 2;
    for (const KeyListRow& row : list) {
        if (!row.label.empty()) {
            const bool added =
                ui.add(row_text(row.label, kPadding, baseline, kLabelColour), content).has_value();
            const auto keys_text =
                ui.add(row_text(row.keys, keys_x, baseline, kKeyColour), content);
            QNR_ASSERT(added && keys_text, "the key list's content window exists");
            key_texts_.push_back(*keys_text);
        }
        baseline += kRowHeight;
    }
}

void KeyList::set_keys(Ui& ui, const KeyTable& keys) {
    std::size_t i = 0;
    float keys_width = 0.0f;
    for (const KeyListRow& row : rows(keys)) {
        if (row.label.empty()) continue;
        keys_width = std::max(keys_width, ui.text_width(row.keys, kTextSize, kFont));
        if (i < key_texts_.size()) ui.set_text(key_texts_[i++], row.keys);
    }
    // The panel grows with a longer list of keys, and stays as wide as it was
    // for a shorter one.
    const std::int32_t width = keys_x_ + whole_pixels(keys_width) + kPadding + 2 * kFrameWidth;
    if (width <= width_) return;
    width_ = width;
    if (auto frame = ui.get_mut(window_)) {
        std::get<Window>(**frame).rect.horizontal =
            StartLength{{0.5f, -width_ / 2, false}, {0.0f, width_}};
    }
    ui.invalidate_placements();
    ui.window_dirty.store(true);
    ui.image_dirty.store(true);
    ui.text_dirty.store(true);
}

void KeyList::show(Ui& ui, bool on) {
    ui.set_hidden(window_, !on);
}

}  // namespace qnr::client
