#pragma once
// The menu Escape opens over the game: Resume, Settings, Keys and Quit. This
// is its model: pages, rows, the selection, the key being waited for, and
// what a key press or a click does. It draws nothing (MenuView does) and
// holds no settings of its own: it reads them from its host and hands every
// change back at once, with the edit the file needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/config/config.hpp"
#include "client/config/config_edit.hpp"
#include "client/input/event.hpp"

namespace qnr::client::menu {

// What the menu changes: the game's live settings and the file they are kept
// in, and the way out.
struct ChangeResult {
    bool saved = false;
    // What the menu shows: where it was saved, or why it was not.
    std::string line;
};

class MenuHost {
  public:
    virtual ~MenuHost() = default;
    virtual Config settings() const = 0;
    // Applies next at once and writes the edits to the file.
    virtual ChangeResult change(const Config& next, const std::vector<TomlEdit>& edits) = 0;
    virtual void quit() = 0;
};

enum class Page : std::uint8_t { Main, Settings, Keys };

struct Row {
    std::string label;
    // Empty for a row that is an action (Resume, Reset keys).
    std::string value;
    // Left and Right change it; a click on the value's halves does too.
    bool adjustable = false;
    // A range of numbers that can be dragged along.
    bool slider = false;
};

// Where on a row a click landed.
enum class RowPart : std::uint8_t { Label, ValueLeft, ValueRight };

// The keys the menu keeps for itself, and what they are kept for; none for
// a key that can be bound. Chords count by their modifiers.
std::optional<std::string_view> fixed_key_reason(const input::KeyboardInput& key);

class Menu {
  public:
    explicit Menu(MenuHost& host) : host_(host) {}

    bool is_open() const { return open_; }
    void open();
    void close();

    // A key press while the menu is open (releases are not its business).
    void press(const input::KeyboardInput& key);
    // The pointer is over row `row` of the current page.
    void hover(std::size_t row);
    void click(std::size_t row, RowPart part);
    // A click beside the panel: back a page, as Escape.
    void click_outside();
    // The pointer drags along a slider row, at fraction 0 (left) to 1.
    void drag(std::size_t row, float fraction);

    Page page() const { return page_; }
    std::string_view heading() const;
    std::vector<Row> rows() const;
    std::size_t row_count() const;
    std::size_t selected() const { return selected_; }
    // The line under the rows: the last change's result, a refusal, or what
    // the menu is waiting for.
    const std::string& status() const { return status_; }
    // The status is a refusal or a failure rather than news.
    bool status_warns() const { return status_warns_; }
    // What the keys do on this page.
    std::string_view hint() const;
    bool waiting_for_key() const { return capture_.has_value(); }
    // Bumped by every change the view must show.
    std::uint64_t revision() const { return revision_; }

  private:
    struct Capture {
        KeyAction action;
        // A key bound elsewhere, waiting for Enter (move it) or Escape.
        std::optional<KeyCode> conflict;
    };

    void changed() { ++revision_; }
    // A new status line, and whether it warns.
    void clear_status() {
        status_.clear();
        status_warns_ = false;
    }
    void say(std::string line, bool warns = false) {
        status_ = std::move(line);
        status_warns_ = warns;
        changed();
    }
    void back();
    void activate(std::size_t row);
    void step(std::size_t row, int direction, bool wrap);
    void set_choice(std::size_t row, std::size_t choice);
    void reset_settings();
    void reset_keys();
    void capture_key(const input::KeyboardInput& key);
    void bind(KeyAction action, KeyCode key);
    void apply(const Config& next, std::vector<TomlEdit> edits);

    MenuHost& host_;
    bool open_ = false;
    Page page_ = Page::Main;
    std::size_t selected_ = 0;
    std::string status_;
    bool status_warns_ = false;
    std::optional<Capture> capture_;
    std::uint64_t revision_ = 0;
};

}  // namespace qnr::client::menu
