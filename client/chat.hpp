#pragma once
// The chat: a framed window of ten text lines near the bottom-left corner.
// New lines go to the bottom row and push the older ones up; the eleventh
// line reuses the oldest line's element. While text mode is on, the bottom
// row is the prompt, the line being typed, and the chat's lines sit a row
// higher.
//
// The chat keeps the last kHistory lines. A line equal to the one above it
// is counted on that row ("thump... ×6") instead of pushing everything
// else out. While text mode is on the player can page back through them,
// a marker row saying how far the view is from the bottom, and the
// recalled line (the welcome's hint) stays on the top row.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/ui.hpp"
#include "client/ui/window/decorate.hpp"

namespace qnr::client {

class Chat {
  public:
    static constexpr std::size_t kLines = 10;
    // The window's height, a row's height (the text size) and the gap under
    // the bottom row's baseline, in pixels.
    // Its width narrows where the window is small (ui/screen_layout.hpp).
    static constexpr std::int32_t kWidth = ui::kChatWidth;
    static constexpr std::int32_t kHeight = ui::kChatHeight;
    static constexpr std::int32_t kRowHeight = 15;
    static constexpr std::int32_t kBottomMargin = 5;
    // Rows that fit wholly in the content window under the title bar. The
    // rows above them keep their lines, unseen, rather than show a line cut
    // in half.
    static constexpr std::size_t kVisibleRows =
        (kHeight - 2 * ui::kFrameWidth - kBottomMargin) / kRowHeight;
    // Lines kept for paging back.
    static constexpr std::size_t kHistory = 256;
    // The marker and the recalled line stand apart from the chat's lines.
    static constexpr std::uint8_t kLineColour = 1;
    static constexpr std::uint8_t kMarkerColour = 3;
    static constexpr std::uint8_t kRecalledColour = 4;

    // One line of the history and how many times it came in a row.
    struct Entry {
        std::string text;
        std::uint64_t repeats = 1;
    };

    // Builds the chat window in ui.
    explicit Chat(ui::Ui& ui);

    // Whether a line of text is no wider than the chat's rows at their
    // widest; wider lines are cut off at the window's edge.
    static bool fits(const ui::Ui& ui, std::string_view text);

    // Callers hold the state's chat write lock.
    void add_line(ui::Ui& ui, std::string text);

    // What a history entry's row reads: the text, and " ×N" after it when it
    // came N > 1 times in a row.
    static std::string row_text(const Entry& entry);
    // The marker row's text when the view is `back` entries above the bottom.
    static std::string marker_text(std::uint64_t back);

    // Pages the view back (positive) or forward (negative) through the
    // history while the prompt shows; does nothing otherwise. Callers hold
    // the state's chat write lock.
    void scroll(ui::Ui& ui, int pages);
    // How many entries the view is above the bottom; 0 at the bottom.
    std::uint64_t scrolled_back() const { return back_; }
    const std::deque<Entry>& history() const { return history_; }

    // The line shown on the top row while the prompt shows, unless it is in
    // view anyway.
    void set_recalled(std::string text) { recalled_ = std::move(text); }

    // The texts of the rows that show, top to bottom, empty rows left out.
    std::vector<std::string> shown_rows(const ui::Ui& ui) const;

    // Shows "> " + typed + "_" on the bottom row (its end, when the whole
    // does not fit), or, given none, takes the prompt away. Callers hold the
    // state's chat write lock.
    void show_prompt(ui::Ui& ui, std::optional<std::string_view> typed);

    std::uint64_t count() const { return count_; }
    const std::array<std::uint64_t, kLines>& lines() const { return lines_; }
    std::uint64_t content() const { return content_; }
    std::uint64_t window() const { return window_; }
    std::uint64_t prompt() const { return prompt_; }

  private:
    void place_rows(ui::Ui& ui, std::uint64_t count);
    // Writes every row's text from the history, the view and the prompt.
    void fill_rows(ui::Ui& ui);
    std::size_t page_rows() const;
    void log_view(const ui::Ui& ui) const;
    // The width its rows have now, inside the frame.
    float room(const ui::Ui& ui) const;

    std::uint64_t count_ = 0;
    std::array<std::uint64_t, kLines> lines_{};
    std::uint64_t content_ = 0;
    std::uint64_t window_ = 0;
    std::uint64_t prompt_ = 0;
    bool prompt_shown_ = false;
    std::deque<Entry> history_;
    std::uint64_t back_ = 0;
    std::string recalled_;
};

}  // namespace qnr::client
