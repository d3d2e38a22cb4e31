/*
 * Implements the menu model: presses, hovers, clicks and drags move the selection, switch pages or
 * edit settings. Each edit builds a new Config from the host's current one and passes it back with
 * the TOML edits the file needs. The host's settings are reread on every action, so no copy is
 * held between calls. Rebinding is a capture: activating a Keys row arms capture_, and the next
 * press goes to capture_key. A key owned by another action needs a plain Enter before bind moves
 * it. Changes the view must show bump the revision through changed() or say().
 */
#include "client/menu/menu.hpp"

#include <algorithm>
#include <cmath>

#include "client/config/player_settings.hpp"

namespace qnr::client::menu {

using input::KeyboardInput;
using input::VirtualKey;

namespace {

// These indices must follow the order of kMainRows; back() uses kSettings and kKeys to reselect
// the row a sub-page was entered from.
constexpr std::string_view kMainRows[] = {"Resume", "Settings", "Keys", "Quit"};
constexpr std::size_t kResume = 0;
constexpr std::size_t kSettings = 1;
constexpr std::size_t kKeys = 2;
constexpr std::size_t kQuit = 3;

bool is_enter(const KeyboardInput& key) {
    return key.key == VirtualKey::Return || key.key == VirtualKey::NumpadEnter;
}

// Only Ctrl, Alt and Logo are checked, so any other modifier state still counts as plain.
bool plain(const KeyboardInput& key) {
    return !key.modifiers.ctrl && !key.modifiers.alt && !key.modifiers.logo;
}

// Names are joined with ", "; an action with no keys reads "(none)".
std::string keys_text(const std::vector<KeyCode>& keys) {
    std::string out;
    for (KeyCode k : keys) out += (out.empty() ? "" : ", ") + key_display_name(k);
    return out.empty() ? "(none)" : out;
}

// A value the file holds but the menu does not offer, as a player would
// read it: without the quotes of a TOML string.
std::string shown_as_written(std::string toml) {
    // Example: a value written as "abc" with its quotes shows as abc, while a number such as 0.5
    // is returned unchanged.
    if (toml.size() >= 2 && toml.front() == '"' && toml.back() == '"')
        return toml.substr(1, toml.size() - 2);
    return toml;
}

}  // namespace

// The order of checks matters: the three fixed chords are named first, then any other chord is
// refused, and only a plain key reaches the switch. A press with no virtual key passes as
// bindable, leaving the caller to decide by its code.
std::optional<std::string_view> fixed_key_reason(const KeyboardInput& key) {
    const input::Modifiers& m = key.modifiers;
    if (m.logo && key.key == VirtualKey::Escape) return "Logo+Escape quits the game";
    if (m.ctrl && key.key == VirtualKey::Q) return "Ctrl+Q quits the game";
    if (m.alt && (key.key == VirtualKey::Return || key.key == VirtualKey::NumpadEnter))
        return "Alt+Enter switches full screen";
    if (m.ctrl || m.alt || m.logo) return "Ctrl, Alt and Logo chords are not bound";
    if (!key.key) return std::nullopt;
    switch (*key.key) {
        case VirtualKey::Escape:
            return "Escape opens and closes this menu";
        case VirtualKey::F1:
            return "F1 lists the keys";
        case VirtualKey::Grave:
        case VirtualKey::Slash:
            return "` and / start a line of text";
        case VirtualKey::LControl:
        case VirtualKey::RControl:
        case VirtualKey::LAlt:
        case VirtualKey::RAlt:
        case VirtualKey::LWin:
        case VirtualKey::RWin:
            return "Ctrl, Alt and Logo only make chords";
        default:
            return std::nullopt;
    }
}

// Opening starts on the main page with Resume selected, no pending capture and no leftover status.
void Menu::open() {
    open_ = true;
    page_ = Page::Main;
    selected_ = 0;
    clear_status();
    capture_.reset();
    changed();
}

// Page, selection and status are left as they are; open() resets them on the next opening.
void Menu::close() {
    open_ = false;
    capture_.reset();
    changed();
}

std::string_view Menu::heading() const {
    switch (page_) {
        case Page::Settings:
            return "Settings";
        case Page::Keys:
            return "Keys";
        case Page::Main:
            break;
    }
    return "Menu";
}

std::string_view Menu::hint() const {
    if (capture_) {
        return capture_->conflict ? "Enter moves the key, Escape cancels"
                                  : "Press the new key; Escape cancels";
    }
    switch (page_) {
        case Page::Settings:
            return "Left/Right or a click on either half changes; Esc goes back";
        case Page::Keys:
            return "Enter or a click, then the new key; Esc goes back";
        case Page::Main:
            break;
    }
    return "Up/Down and Enter, or the mouse; Esc resumes";
}

// Each sub-page has one row more than its entries: the reset row at the end.
std::size_t Menu::row_count() const {
    switch (page_) {
        case Page::Settings:
            return player_settings().size() + 1;
        case Page::Keys:
            return kKeyActionCount + 1;
        case Page::Main:
            break;
    }
    return std::size(kMainRows);
}

std::vector<Row> Menu::rows() const {
    std::vector<Row> out;
    switch (page_) {
        case Page::Main:
            for (std::string_view label : kMainRows) out.push_back({std::string(label), {}});
            break;
        case Page::Settings: {
            // Settings are read from the host each time rows are built, so changes made through
            // the host elsewhere also show.
            const Config config = host_.settings();
            for (const PlayerSetting& s : player_settings()) {
                const std::string current = setting_toml(config, s.table, s.key);
                const auto found = find_choice(s.offer, current);
                // A value matching one of the offer's choices shows that choice's text; any other
                // value shows as written in the file, unquoted.
                out.push_back({s.offer.label,
                               found ? s.offer.choices[*found].shown : shown_as_written(current),
                               true, s.offer.slider});
            }
            out.push_back({"Reset to defaults", {}});
            break;
        }
        case Page::Keys: {
            const Config config = host_.settings();
            for (std::size_t i = 0; i < kKeyActionCount; ++i) {
                const auto action = static_cast<KeyAction>(i);
                // The action being captured shows a prompt instead of its keys.
                const bool waiting = capture_ && capture_->action == action;
                out.push_back(
                    {std::string(action_name(action)),
                     waiting ? "press a key..." : keys_text(config.controls.keys[action])});
            }
            out.push_back({"Reset keys", {}});
            break;
        }
    }
    return out;
}

void Menu::press(const KeyboardInput& key) {
    if (!open_) return;
    // While a key is awaited, every press, arrows and Escape included, goes to the capture rather
    // than to navigation.
    if (capture_) return capture_key(key);
    // Chords mean nothing here; the handler has taken the two that do.
    if (!plain(key) || !key.key) return;
    const std::size_t count = row_count();
    switch (*key.key) {
        case VirtualKey::Up:
            // Adding count before subtracting avoids unsigned wrap: with four rows and Resume (0)
            // selected, Up gives (0+4-1)%4 = 3, which is Quit. count is at least 1 on every page,
            // so the modulo is defined.
            selected_ = (selected_ + count - 1) % count;
            changed();
            break;
        case VirtualKey::Down:
            selected_ = (selected_ + 1) % count;
            changed();
            break;
        case VirtualKey::Left:
            step(selected_, -1, false);
            break;
        case VirtualKey::Right:
            step(selected_, +1, false);
            break;
        case VirtualKey::Return:
        case VirtualKey::NumpadEnter:
            // Auto-repeat is ignored for Enter and Escape, so holding them neither activates
            // repeatedly nor backs out several pages; the arrows do repeat.
            if (!key.repeat) activate(selected_);
            break;
        case VirtualKey::Escape:
            if (!key.repeat) back();
            break;
        default:
            break;
    }
}

void Menu::hover(std::size_t row) {
    // Hover is ignored during a capture, so the row whose key is awaited stays selected.
    if (!open_ || capture_ || row >= row_count() || row == selected_) return;
    selected_ = row;
    changed();
}

void Menu::click(std::size_t row, RowPart part) {
    if (!open_ || row >= row_count()) return;
    if (capture_) {
        // A click elsewhere while a key is awaited lets it go.
        capture_.reset();
        clear_status();
    }
    selected_ = row;
    changed();
    const bool setting_row = page_ == Page::Settings && row < player_settings().size();
    // On the Settings page a click on either value half steps the setting without wrapping. A
    // label click, and any click on another page, activates the row as Enter would.
    if (setting_row && part != RowPart::Label) {
        step(row, part == RowPart::ValueLeft ? -1 : +1, false);
    } else {
        activate(row);
    }
}

void Menu::click_outside() {
    if (open_) back();
}

void Menu::drag(std::size_t row, float fraction) {
    if (!open_ || page_ != Page::Settings || row >= player_settings().size()) return;
    const PlayerOffer& offer = player_settings()[row].offer;
    if (!offer.slider || offer.choices.empty()) return;
    // Example: with five choices, a fraction of 0.6 maps to lround(0.6*4) = lround(2.4) = 2, the
    // middle choice; fractions outside 0..1 are clamped first.
    const float clamped = std::clamp(fraction, 0.0f, 1.0f);
    const auto last = static_cast<float>(offer.choices.size() - 1);
    set_choice(row, static_cast<std::size_t>(std::lround(clamped * last)));
}

void Menu::back() {
    // Escape unwinds one level at a time: first a pending capture, then a sub-page back to Main
    // with its own row selected, and finally the menu itself.
    if (capture_) {
        capture_.reset();
        status_ = "Cancelled";
        status_warns_ = false;
    } else if (page_ == Page::Settings || page_ == Page::Keys) {
        selected_ = page_ == Page::Settings ? kSettings : kKeys;
        page_ = Page::Main;
        clear_status();
    } else {
        // close() bumps the revision itself, so the shared changed() below is skipped.
        close();
        return;
    }
    changed();
}

void Menu::activate(std::size_t row) {
    switch (page_) {
        case Page::Main:
            if (row == kResume) {
                close();
            } else if (row == kSettings || row == kKeys) {
                page_ = row == kSettings ? Page::Settings : Page::Keys;
                selected_ = 0;
                clear_status();
                changed();
            } else if (row == kQuit) {
                // Quit leaves the menu open; what quitting does is up to the host.
                host_.quit();
            }
            break;
        case Page::Settings:
            if (row < player_settings().size()) {
                // Enter and a label click wrap past the last choice to the first; the arrows do
                // not.
                step(row, +1, true);
            } else {
                reset_settings();
            }
            break;
        case Page::Keys:
            if (row < kKeyActionCount) {
                // A capture starts with no conflict; the next press decides what happens.
                capture_ = Capture{static_cast<KeyAction>(row), std::nullopt};
                say("Press a key for " + std::string(action_name(capture_->action)));
            } else {
                reset_keys();
            }
            break;
    }
}

void Menu::step(std::size_t row, int direction, bool wrap) {
    if (page_ != Page::Settings || row >= player_settings().size()) return;
    const PlayerSetting& s = player_settings()[row];
    const std::string current = setting_toml(host_.settings(), s.table, s.key);
    auto next = step_choice(s.offer, current, direction);
    // Enter walks round the values; the arrows stop at the ends.
    if (!next && wrap && !s.offer.choices.empty()) next = 0;
    if (next) set_choice(row, *next);
}

void Menu::set_choice(std::size_t row, std::size_t choice) {
    const PlayerSetting& s = player_settings()[row];
    const Config config = host_.settings();
    const PlayerChoice& c = s.offer.choices.at(choice);
    // Choosing the value already set does nothing: there is no file edit and no status line.
    if (setting_toml(config, s.table, s.key) == c.toml) return;
    auto next = with_setting(config, s.table, s.key, c.toml);
    // When the config rejects the value, settings stay as they were and the error shows as a
    // warning.
    if (!next) return say(next.error().chained(), true);
    apply(*next, {{s.table, s.key, c.toml}});
}

void Menu::reset_settings() {
    // A default-constructed Config supplies each setting's default.
    const Config defaults;
    const Config current = host_.settings();
    Config next = current;
    std::vector<TomlEdit> edits;
    for (const PlayerSetting& s : player_settings()) {
        const std::string value = setting_toml(defaults, s.table, s.key);
        // Settings already at their default produce no edit, and any that fail to apply are
        // skipped, so edits only describe what next actually holds.
        if (setting_toml(current, s.table, s.key) == value) continue;
        auto changed_config = with_setting(next, s.table, s.key, value);
        if (!changed_config) continue;
        next = std::move(*changed_config);
        edits.push_back({s.table, s.key, value});
    }
    if (edits.empty()) return say("Every setting is at its default already");
    apply(next, std::move(edits));
}

void Menu::reset_keys() {
    const Config current = host_.settings();
    Config next = current;
    // The whole table is replaced, but an edit is written only for an action whose TOML text
    // differs, so untouched entries in the file keep their written form.
    next.controls.keys = KeyTable::defaults();
    std::vector<TomlEdit> edits;
    for (std::size_t i = 0; i < kKeyActionCount; ++i) {
        const std::string name(action_name(static_cast<KeyAction>(i)));
        const std::string value = setting_toml(next, "keys", name);
        if (setting_toml(current, "keys", name) != value) edits.push_back({"keys", name, value});
    }
    if (edits.empty()) return say("Every key is at its default already");
    apply(next, std::move(edits));
}

void Menu::capture_key(const KeyboardInput& key) {
    // Repeats are ignored so that holding a key can neither bind it twice nor confirm a conflict.
    if (key.repeat) return;
    const std::string action(action_name(capture_->action));
    if (capture_->conflict) {
        if (is_enter(key) && plain(key)) {
            bind(capture_->action, *capture_->conflict);
            return;
        }
        if (key.key == VirtualKey::Escape && plain(key)) {
            capture_.reset();
            return say("Cancelled: " + action + " keeps its keys");
        }
        // Any other key is a new choice.
        capture_->conflict.reset();
    }
    // Escape is checked before fixed_key_reason, which would otherwise refuse it as reserved
    // instead of cancelling.
    if (key.key == VirtualKey::Escape && plain(key)) {
        capture_.reset();
        return say("Cancelled: " + action + " keeps its keys");
    }
    if (const auto reason = fixed_key_reason(key)) {
        return say("Not that one: " + std::string(*reason), true);
    }
    // A press with no key code has nothing to store, so it is ignored and the capture keeps
    // waiting.
    if (key.code == 0) return;
    const Config config = host_.settings();
    const std::string name = key_display_name(key.code);
    const auto owner = config.controls.keys.action_for(key.code);
    // Binding a key to the action that already has it only ends the capture.
    if (owner == capture_->action) {
        capture_.reset();
        return say(name + " already does " + action);
    }
    if (owner) {
        // The capture stays armed with the conflicting key; a plain Enter next passes it to bind.
        capture_->conflict = key.code;
        return say(name + " is bound to " + std::string(action_name(*owner)) +
                       ": Enter moves it to " + action + ", Escape cancels",
                   true);
    }
    bind(capture_->action, key.code);
}

void Menu::bind(KeyAction action, KeyCode key) {
    const Config current = host_.settings();
    Config next = current;
    KeyTable& keys = next.controls.keys;
    std::vector<TomlEdit> edits;
    // A key owned by another action is first removed there, and that action's new list is also
    // written, so the key is not left bound to two actions.
    if (const auto owner = keys.action_for(key); owner && *owner != action) {
        auto& list = keys[*owner];
        list.erase(std::remove(list.begin(), list.end(), key), list.end());
        const std::string name(action_name(*owner));
        edits.push_back({"keys", name, setting_toml(next, "keys", name)});
    }
    // The new key takes the first place; the action's other keys stay.
    auto& list = keys[action];
    // Example: an action bound to A and B that takes C becomes C, B, and A is dropped. An action
    // with an empty list just gains C.
    if (list.empty()) {
        list.push_back(key);
    } else {
        list.front() = key;
    }
    const std::string name(action_name(action));
    edits.push_back({"keys", name, setting_toml(next, "keys", name)});
    // Capture ends before apply, so the rows and hint leave capture mode along with this change.
    capture_.reset();
    apply(next, std::move(edits));
}

void Menu::apply(const Config& next, std::vector<TomlEdit> edits) {
    // The row itself shows the new value; the line says what became of the
    // file.
    const ChangeResult result = host_.change(next, edits);
    // The status warns only when the host reports that the file was not saved.
    say(result.line, !result.saved);
}

}  // namespace qnr::client::menu
