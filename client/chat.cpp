#include "client/chat.hpp"

#include "client/ui/window/decorate.hpp"
#include "common/panic.hpp"

namespace qnr::client {

using namespace ui;

Chat::Chat(Ui& ui) {
    // 470 x 150 pixels, 6 pixels from the screen's left and bottom edges.
    Window frame{
        {StartLength{{0.0f, 6, false}, {0.0f, 470}}, EndLength{{0.0f, -6, true}, {0.0f, kHeight}}},
        {0, 0, 0, 0},
        0.8f};
    auto window = ui.add(std::move(frame), std::nullopt);
    QNR_ASSERT(window.has_value(), "adding a root element cannot fail");
    window_ = *window;
    content_ = decorate(ui, window_, "Chat");

    for (auto& line : lines_) {
        Text text;
        text.y_from_end = true;
        text.size = kRowHeight;
        text.colour = 1;
        text.outline = kNoOutline;
        text.font = static_cast<std::uint8_t>(FontIndex::InconsolataRegular);
        text.alpha = 255;
        auto id = ui.add(std::move(text), content_);
        QNR_ASSERT(id.has_value(), "the chat's content window exists");
        line = *id;
    }
    place_rows(ui, kLines - 1);
    count_ = kLines;
}

void Chat::place_rows(Ui& ui, std::uint64_t count) {
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::uint64_t row = (count + kLines - i) % kLines;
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

}  // namespace qnr::client
