/*
 * Builds and maintains the key list panel. rows() turns a key table into label and key pairs, and
 * row_widths() measures them for the screen layout. The constructor adds a hidden root window
 * holding one label text and one key text per non-gap row, then hands their ids and widths to the
 * screen fit. set_keys later rewrites only the key texts, in the order the constructor created
 * them. show() hides every other visible root while the list is open and restores exactly those
 * roots on close.
 */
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

// Each row text is created at 0,0 with a fixed size, font and no outline; the screen layout places
// it afterwards.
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

}  // namespace

// Example: with two actions, the first bound to two keys and the second to none, the result has
// ten rows. Those are menu, quit and a gap, then the two actions, then a gap and the four fixed
// rows. The first action reads "A, B" and the second reads "(none)".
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

std::vector<KeyRowWidths> KeyList::row_widths(const Ui& ui, const KeyTable& keys) {
    std::vector<KeyRowWidths> out;
    for (const KeyListRow& row : rows(keys)) {
        // The third field marks a gap by its empty label, so the layout can tell spacing from
        // content.
        out.push_back({ui.text_width(row.label, kTextSize, kFont),
                       ui.text_width(row.keys, kTextSize, kFont), row.label.empty()});
    }
    return out;
}

KeyList::KeyList(Ui& ui, const KeyTable& keys) {
    const std::vector<KeyListRow> list = rows(keys);
    // The layout gives it its size; until the first placement it has none.
    Window frame{
        {StartLength{{0.5f, 0, false}, {0.0f, 0}}, StartLength{{0.5f, 0, false}, {0.0f, 0}}},
        {0.02f, 0.02f, 0.03f, 0.85f},
        1.0f};
    auto window = ui.add(std::move(frame), std::nullopt);
    QNR_ASSERT(window.has_value(), "adding a root element cannot fail");
    window_ = *window;
    // Hidden before anything is under it, so no frame of it is ever drawn.
    ui.set_hidden(window_, true);
    const std::uint64_t content = decorate(ui, window_, "Keys");

    ScreenFit::KeyListIds ids;
    ids.window = window_;
    for (const KeyListRow& row : list) {
        // A gap keeps id 0 in both lists, so ids.labels and ids.keys stay index-aligned with
        // rows() and with the widths sent below.
        std::uint64_t label = 0;
        std::uint64_t keys_text = 0;
        if (!row.label.empty()) {
            const auto added = ui.add(row_text(row.label, 0, 0, kLabelColour), content);
            const auto keys_added = ui.add(row_text(row.keys, 0, 0, kKeyColour), content);
            QNR_ASSERT(added && keys_added, "the key list's content window exists");
            label = *added;
            keys_text = *keys_added;
            key_texts_.push_back(keys_text);
        }
        ids.labels.push_back(label);
        ids.keys.push_back(keys_text);
    }
    ui.screen().set_key_rows(row_widths(ui, keys));
    ui.screen().set_key_list(std::move(ids));
}

void KeyList::set_keys(Ui& ui, const KeyTable& keys) {
    std::size_t i = 0;
    for (const KeyListRow& row : rows(keys)) {
        if (row.label.empty()) continue;
        // The index i walks key_texts_ in creation order, which matches the order of non-gap rows
        // from rows(); the bound check skips extra rows rather than indexing past the end.
        if (i < key_texts_.size()) ui.set_text(key_texts_[i++], row.keys);
    }
    // Longer keys may widen a column.
    ui.screen().set_key_rows(row_widths(ui, keys));
}

void KeyList::show(Ui& ui, bool on) {
    // Already in the requested state: returning here keeps put_away_ from collecting ids twice or
    // being cleared early.
    if (on == !ui.hidden(window_)) return;
    if (on) {
        // Only roots visible right now are hidden and recorded, so closing restores exactly those
        // and leaves panels that were already hidden still hidden.
        for (std::uint64_t id : ui.roots()) {
            if (id == window_ || ui.hidden(id)) continue;
            ui.set_hidden(id, true);
            put_away_.push_back(id);
        }
    }
    ui.set_hidden(window_, !on);
    if (!on) {
        for (std::uint64_t id : put_away_) ui.set_hidden(id, false);
        put_away_.clear();
    }
}

}  // namespace qnr::client
