#include "client/chat.hpp"

#include "client/ui/utf8.hpp"
#include "client/ui/window/decorate.hpp"
#include "common/panic.hpp"

namespace qnr::client {

using namespace ui;

namespace {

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
    Window frame{{StartLength{{0.0f, 6, false}, {0.0f, kWidth}},
                  EndLength{{0.0f, -6, true}, {0.0f, kHeight}}},
                 {0, 0, 0, 0},
                 0.8f};
    auto window = ui.add(std::move(frame), std::nullopt);
    QNR_ASSERT(window.has_value(), "adding a root element cannot fail");
    window_ = *window;
    content_ = decorate(ui, window_, "Chat");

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
    place_rows(ui, kLines - 1);
    count_ = kLines;
}

void Chat::place_rows(Ui& ui, std::uint64_t count) {
    const std::uint64_t lift = prompt_shown_ ? 1 : 0;
    for (std::size_t i = 0; i < kLines; ++i) {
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
    const std::uint64_t c = count_;
    place_rows(ui, c);
    count_ = c + 1;
    ui.set_text(lines_[c % kLines], std::move(text));
}

bool Chat::fits(const Ui& ui, std::string_view text) {
    constexpr float kRoom = static_cast<float>(kWidth - 2 * kFrameWidth);
    const auto font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
    return ui.text_width(text, kRowHeight, font) <= kRoom;
}

void Chat::show_prompt(Ui& ui, std::optional<std::string_view> typed) {
    std::string shown;
    if (typed) {
        // Keep the end of a long line in view, where the cursor is.
        std::size_t from = 0;
        for (;;) {
            shown = "> " + std::string(typed->substr(from)) + "_";
            if (from >= typed->size() || fits(ui, shown)) break;
            char32_t skipped;
            next_code_point(*typed, from, skipped);
        }
    }
    if (auto element = ui.get_mut(prompt_)) {
        if (auto* text = std::get_if<Text>(&**element)) text->alpha = typed ? 255 : 0;
    }
    ui.set_text(prompt_, std::move(shown));
    if (prompt_shown_ != typed.has_value()) {
        prompt_shown_ = typed.has_value();
        // The lines move up a row for the prompt, or back down after it.
        place_rows(ui, count_ - 1);
    }
}

}  // namespace qnr::client
