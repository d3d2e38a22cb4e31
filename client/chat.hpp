#pragma once
// The chat: a framed window of ten text lines near the bottom-left corner.
// New lines go to the bottom row and push the older ones up; the eleventh
// line reuses the oldest line's element. While text mode is on, the bottom
// row is the prompt, the line being typed, and the chat's lines sit a row
// higher.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/ui.hpp"
#include "client/ui/window/decorate.hpp"

namespace qnr::client {

class Chat {
  public:
    static constexpr std::size_t kLines = 10;
    // The window's height, a row's height (the text size) and the gap under
    // the bottom row's baseline, in pixels.
    static constexpr std::int32_t kWidth = 470;
    static constexpr std::int32_t kHeight = 150;
    static constexpr std::int32_t kRowHeight = 15;
    static constexpr std::int32_t kBottomMargin = 5;
    // Rows that fit wholly in the content window under the title bar. The
    // rows above them keep their lines, unseen, rather than show a line cut
    // in half.
    static constexpr std::size_t kVisibleRows =
        (kHeight - 2 * ui::kFrameWidth - kBottomMargin) / kRowHeight;

    // Builds the chat window in ui.
    explicit Chat(ui::Ui& ui);

    // Whether a line of text is no wider than the chat's rows; wider lines
    // are cut off at the window's edge.
    static bool fits(const ui::Ui& ui, std::string_view text);

    // Callers hold the state's chat write lock.
    void add_line(ui::Ui& ui, std::string text);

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

    std::uint64_t count_ = 0;
    std::array<std::uint64_t, kLines> lines_{};
    std::uint64_t content_ = 0;
    std::uint64_t window_ = 0;
    std::uint64_t prompt_ = 0;
    bool prompt_shown_ = false;
};

}  // namespace qnr::client
