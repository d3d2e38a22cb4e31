/*
 * Shows the chat by rotating a fixed set of text elements rather than moving text between them.
 * count_ fixes which element sits on which row. place_rows sets positions and visibility from it,
 * and fill_rows writes texts from the history, the paging offset back_, the marker and the
 * recalled line. Each place_rows call passes count_ - 1, the same mapping fill_rows derives.
 */
#include "client/chat.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "client/ui/utf8.hpp"
#include "client/ui/window/decorate.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace qnr::client {

using namespace ui;

namespace {

constexpr const char* kTarget = "qnr_client::chat";

// fits and show_prompt measure text in this same font.
Text chat_text() {
    Text text;
    text.y_from_end = true;
    text.size = Chat::kRowHeight;
    text.colour = 1;
    text.outline = kNoOutline;
    text.font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
    text.alpha = 255;
    return text;
}

}  // namespace

Chat::Chat(Ui& ui) {
    // 470 x 150 pixels, 6 pixels from the screen's left and bottom edges.
    Window frame{{StartLength{{0.0f, kChatMargin, false}, {0.0f, kWidth}},
                  EndLength{{0.0f, -kChatMargin, true}, {0.0f, kHeight}}},
                 {0, 0, 0, 0},
                 0.8f};
    auto window = ui.add(std::move(frame), std::nullopt);
    QNR_ASSERT(window.has_value(), "adding a root element cannot fail");
    window_ = *window;
    content_ = decorate(ui, window_, "Chat");
    ui.screen().set_chat(window_);

    for (auto& line : lines_) {
        auto id = ui.add(chat_text(), content_);
        QNR_ASSERT(id.has_value(), "the chat's content window exists");
        line = *id;
    }
    // The prompt waits on the bottom row, unseen until text mode.
    Text prompt = chat_text();
    prompt.y_px = -kBottomMargin;
    prompt.alpha = 0;
    auto id = ui.add(std::move(prompt), content_);
    QNR_ASSERT(id.has_value(), "the chat's content window exists");
    prompt_ = *id;
    // Element 9 goes on the bottom row and element 0 on the top; count_ becomes kLines so that
    // count_ - 1 matches the argument.
    place_rows(ui, kLines - 1);
    count_ = kLines;
}

void Chat::place_rows(Ui& ui, std::uint64_t count) {
    // While the prompt shows, every line sits a row higher, leaving the bottom row to the prompt.
    const std::uint64_t lift = prompt_shown_ ? 1 : 0;
    for (std::size_t i = 0; i < kLines; ++i) {
        // With count 10, element 0 lands on row 0 and element 9 on row 1; each step of count lifts
        // every line a row and brings the top one round to the bottom.
        const std::uint64_t row = (count + kLines - i) % kLines + lift;
        if (auto element = ui.get_mut(lines_[i])) {
            if (auto* text = std::get_if<Text>(&**element)) {
                text->y_rel = 0.0f;
                text->y_px = -kBottomMargin -
                             static_cast<std::int32_t>(text->size) * static_cast<std::int32_t>(row);
                text->y_from_end = true;
                text->alpha = row < kVisibleRows ? 255 : 0;
            }
        }
        ui.text_dirty.store(true);
        ui.invalidate_placements();
    }
}

void Chat::add_line(Ui& ui, std::string text) {
    // Only the newest entry is compared, so a repeat after another line starts a new entry.
    if (!history_.empty() && history_.back().text == text) {
        // The row above already says it: only its count changes.
        ++history_.back().repeats;
        QNR_LOG_DEBUG(kTarget, "Chat: {}", row_text(history_.back()));
        fill_rows(ui);
        return;
    }
    QNR_LOG_DEBUG(kTarget, "Chat: {}", text);
    history_.push_back(Entry{std::move(text), 1});
    if (history_.size() > kHistory) history_.pop_front();
    // A player reading older lines keeps them in view as new ones come.
    if (back_ > 0) back_ = std::min<std::uint64_t>(back_ + 1, history_.size() - 1);
    // Placing with the old count_ and then storing count_ + 1 lifts every line a row and reuses
    // the top element for the new line.
    const std::uint64_t c = count_;
    place_rows(ui, c);
    count_ = c + 1;
    fill_rows(ui);
}

std::string Chat::row_text(const Entry& entry) {
    if (entry.repeats <= 1) return entry.text;
    return fmt::format("{} \u00d7{}", entry.text, entry.repeats);
}

std::string Chat::marker_text(std::uint64_t back) {
    return fmt::format("-- {} newer {} below: Page Down --", back, back == 1 ? "line" : "lines");
}

std::size_t Chat::page_rows() const {
    // The rows left for the history under the prompt and over the marker.
    const std::size_t used = (prompt_shown_ ? 1 : 0) + 1;
    // The result is never below 1. With 8 visible rows and the prompt showing, a page is 6,
    // because the marker's row is held back even at the bottom.
    return kVisibleRows > used + 1 ? kVisibleRows - used : 1;
}

void Chat::scroll(Ui& ui, int pages) {
    if (!prompt_shown_ || pages == 0) return;
    const std::uint64_t page = page_rows();
    // At least a page of the oldest entries stays on screen. With 20 entries and 6-row pages,
    // paging back once from 0 gives 6, three more pages give min(24, 14) = 14, and paging forward
    // stops at 0.
    const std::uint64_t most = history_.size() > page ? history_.size() - page : 0;
    if (pages > 0) {
        back_ = std::min<std::uint64_t>(back_ + page * static_cast<std::uint64_t>(pages), most);
    } else {
        const std::uint64_t down = page * static_cast<std::uint64_t>(-pages);
        back_ = back_ > down ? back_ - down : 0;
    }
    fill_rows(ui);
    log_view(ui);
}

void Chat::fill_rows(Ui& ui) {
    // Which line element sits on which row follows from count_ (place_rows).
    const std::uint64_t c = count_ - 1;
    const std::uint64_t lift = prompt_shown_ ? 1 : 0;
    const bool marker = prompt_shown_ && back_ > 0;
    const std::size_t first = marker ? 1 : 0;
    const auto entry_at = [&](std::size_t row) -> const Entry* {
        // row counts from the bottom row the history may use.
        if (row < first) return nullptr;
        // With the marker on row 0 and back_ 4, row 1 shows history[size - 5].
        const std::uint64_t from_end = back_ + (row - first);
        if (from_end >= history_.size()) return nullptr;
        return &history_[history_.size() - 1 - from_end];
    };
    // The recalled line takes the top visible row unless it shows anyway.
    const std::size_t top = kVisibleRows - 1 - lift;
    // Only visible rows are checked, and by entry text, so a repeated entry still counts as
    // showing the recalled line.
    bool recall = prompt_shown_ && !recalled_.empty();
    for (std::size_t row = first; recall && row <= top; ++row) {
        if (const Entry* e = entry_at(row); e != nullptr && e->text == recalled_) recall = false;
    }
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::size_t row = static_cast<std::size_t>((c + kLines - i) % kLines);
        std::string text;
        std::uint8_t colour = kLineColour;
        // Rows with no entry get an empty string, clearing what their reused element showed
        // before.
        if (marker && row == 0) {
            text = marker_text(back_);
            colour = kMarkerColour;
        } else if (recall && row == top) {
            text = recalled_;
            colour = kRecalledColour;
        } else if (const Entry* e = entry_at(row)) {
            text = row_text(*e);
        }
        if (auto element = ui.get_mut(lines_[i])) {
            if (auto* t = std::get_if<Text>(&**element); t != nullptr && t->colour != colour) {
                t->colour = colour;
            }
        }
        ui.set_text(lines_[i], std::move(text));
    }
}

std::vector<std::string> Chat::shown_rows(const Ui& ui) const {
    std::vector<std::pair<std::int32_t, std::string>> rows;
    // Hidden and empty rows are left out, so the unseen rows and a hidden prompt never appear.
    const auto read = [&](std::uint64_t id) {
        if (auto element = ui.get(id)) {
            if (const auto* t = std::get_if<Text>(&**element);
                t != nullptr && t->alpha != 0 && !t->text.empty()) {
                rows.emplace_back(t->y_px, t->text);
            }
        }
    };
    for (std::uint64_t id : lines_) read(id);
    read(prompt_);
    // Pens further from the bottom (more negative) are higher up.
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& row : rows) out.push_back(std::move(row.second));
    return out;
}

void Chat::log_view(const Ui& ui) const {
    if (!log::level_active(log::Level::Debug)) return;
    std::string joined;
    for (const std::string& row : shown_rows(ui)) {
        if (!joined.empty()) joined += " | ";
        joined += row;
    }
    QNR_LOG_DEBUG(kTarget, "Chat view, {} lines back: {}", back_, joined);
}

bool Chat::fits(const Ui& ui, std::string_view text) {
    // Measured against kWidth, the widest the chat gets, not the width the window has now (see
    // room).
    constexpr float kRoom = static_cast<float>(kWidth - 2 * kFrameWidth);
    const auto font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
    return ui.text_width(text, kRowHeight, font) <= kRoom;
}

float Chat::room(const Ui& ui) const {
    std::int32_t width = kWidth;
    if (auto element = ui.get(window_)) {
        if (const auto* w = std::get_if<Window>(&**element)) {
            if (const auto* span = std::get_if<StartLength>(&w->rect.horizontal))
                width = span->length.px;
        }
    }
    return static_cast<float>(width - 2 * kFrameWidth);
}

void Chat::show_prompt(Ui& ui, std::optional<std::string_view> typed) {
    std::string shown;
    if (typed) {
        // Keep the end of a long line in view, where the cursor is, in the
        // chat as wide as the window lets it be now.
        const float width = room(ui);
        const auto font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
        // Each pass drops one code point from the front until the line fits; with nothing left, ">
        // _" stays whatever its width.
        std::size_t from = 0;
        for (;;) {
            shown = "> " + std::string(typed->substr(from)) + "_";
            if (from >= typed->size() || ui.text_width(shown, kRowHeight, font) <= width) break;
            char32_t skipped;
            next_code_point(*typed, from, skipped);
        }
    }
    if (auto element = ui.get_mut(prompt_)) {
        if (auto* text = std::get_if<Text>(&**element)) text->alpha = typed ? 255 : 0;
    }
    ui.set_text(prompt_, std::move(shown));
    // Only a switch between shown and hidden resets the view and re-places the rows; typing only
    // rewrites the prompt.
    if (prompt_shown_ != typed.has_value()) {
        prompt_shown_ = typed.has_value();
        // Paging back is for text mode; the chat always opens at its bottom.
        back_ = 0;
        // The lines move up a row for the prompt, or back down after it.
        place_rows(ui, count_ - 1);
        fill_rows(ui);
        if (prompt_shown_) log_view(ui);
    }
}

}  // namespace qnr::client
