/*
 * Tests the chat window built through the Ui, and the decorate helper that frames a window. Chat
 * keeps its line texts in a ring of slots: each new line takes the oldest slot and the bottom row
 * 0, older rows move up 15 pixels, and rows that would cross the title get alpha 0. A text-mode
 * prompt takes row 0 and pushes lines up; while it shows, scroll pages through a longer history,
 * and a recalled line can take the top row.
 */
#include "client/chat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/ui/window/decorate.hpp"
#include "tests/client/ui_fixture.hpp"

namespace {

using namespace qnr::client::ui;
using qnr::client::Chat;

// Each call overwrites one static copy, so a returned reference holds only until the next call;
// the tests read it at once.
const Text& text_of(const Ui& ui, std::uint64_t id) {
    static Text copy;
    copy = std::get<Text>(**ui.get(id));
    return copy;
}

// Lays the ui out at 1280x720 and picks the id's placement; a missing id fails the test and yields
// a default placement.
UiPlacement placement_of(Ui& ui, std::uint64_t id) {
    for (const auto& p : ui.placements(1280, 720)) {
        if (p.id == id) return p;
    }
    ADD_FAILURE() << "no placement for " << id;
    return {};
}

TEST(Decorate, FramesTheWindowAndReturnsItsContent) {
    Ui ui(qnr::test::small_fonts());
    const auto w = *ui.add(
        Window{{StartLength{{0, 100, false}, {0, 300}}, StartLength{{0, 50, false}, {0, 200}}},
               {0, 0, 0, 0},
               1.0f},
        std::nullopt);
    const auto content = decorate(ui, w, "Title");
    const auto children = ui.children(w);
    // Nine images with 12-by-12 source tiles, then the title text, then the content as the last
    // child.
    ASSERT_EQ(children.size(), 11u);
    EXPECT_EQ(children.back(), content);
    for (int i = 0; i < 9; ++i) {
        const auto& image = std::get<Image>(**ui.get(children[i]));
        EXPECT_EQ(image.source[2], 12.0f);
        EXPECT_EQ(image.source[3], 12.0f);
    }
    // The bottom-right corner's tile and area sit in the window's last 12 pixels.
    const auto& corner = std::get<Image>(**ui.get(children[7]));
    EXPECT_EQ(corner.source[0], 24.0f);
    EXPECT_EQ(corner.source[1], 36.0f);
    EXPECT_EQ(layout(corner.area, {0, 0, 300, 200}), (Rect{288, 188, 12, 12}));
    // The top edge stretches between the corners.
    const auto& top = std::get<Image>(**ui.get(children[2]));
    EXPECT_EQ(layout(top.area, {0, 0, 300, 200}), (Rect{12, 0, 276, 12}));
    EXPECT_EQ(layout(top.tile, {0, 0, 300, 200}), (Rect{12, 0, 12, 12}));

    const auto& title = std::get<Text>(**ui.get(children[9]));
    EXPECT_EQ(title.text, "Title");
    EXPECT_EQ(title.x_px, 17);
    EXPECT_EQ(title.y_px, 10);
    EXPECT_EQ(title.font, 1);

    // The content is inset one tile on each side: x 100 + 12, y 50 + 12, width 300 - 24, height
    // 200 - 24.
    EXPECT_EQ(placement_of(ui, content), (UiPlacement{content, 2, 112, 62, 276, 176, 1.0f}));
    // A second decorate without a title adds nine tiles and a content but no title text: 11 + 10 =
    // 21 children.
    EXPECT_EQ(ui.children(decorate(ui, w, std::nullopt)).size(), 0u);
    EXPECT_EQ(ui.children(w).size(), 21u);
}

TEST(Chat, SitsInTheBottomLeftCornerAndStartsEmpty) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    EXPECT_EQ(chat.window(), 1u);
    EXPECT_EQ(chat.count(), 10u);
    // The window sits 6 pixels from the left and bottom: 564 + 150 = 714 = 720 - 6; its content is
    // 150 - 24 = 126 high.
    EXPECT_EQ(placement_of(ui, chat.window()), (UiPlacement{1, 1, 6, 564, 470, 150, 0.8f}));
    EXPECT_EQ(placement_of(ui, chat.content()).height, 126.0f);
    for (std::size_t i = 0; i < Chat::kLines; ++i) {
        const Text& t = text_of(ui, chat.lines()[i]);
        EXPECT_EQ(t.text, "");
        EXPECT_TRUE(t.y_from_end);
        // Line 0 on the top row 9, line 9 on the bottom row 0.
        EXPECT_EQ(t.y_px, -5 - 15 * static_cast<int>(9 - i)) << i;
    }
}

TEST(Chat, NewLinesGoToTheBottomAndTheEleventhReusesTheOldest) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    ui.placements(1280, 720);
    chat.add_line(ui, "line 1");
    EXPECT_FALSE(ui.placements_valid());
    EXPECT_EQ(text_of(ui, chat.lines()[0]).text, "line 1");
    EXPECT_EQ(text_of(ui, chat.lines()[0]).y_px, -5);
    EXPECT_EQ(text_of(ui, chat.lines()[9]).y_px, -5 - 15);

    for (int i = 2; i <= 11; ++i) chat.add_line(ui, "line " + std::to_string(i));
    EXPECT_EQ(chat.count(), 21u);
    EXPECT_EQ(text_of(ui, chat.lines()[0]).text, "line 11");
    EXPECT_EQ(text_of(ui, chat.lines()[0]).y_px, -5);
    EXPECT_EQ(text_of(ui, chat.lines()[1]).text, "line 2");
    EXPECT_EQ(text_of(ui, chat.lines()[1]).y_px, -5 - 15 * 9);
    EXPECT_EQ(text_of(ui, chat.lines()[9]).text, "line 10");
    EXPECT_EQ(text_of(ui, chat.lines()[9]).y_px, -5 - 15);
}

TEST(Chat, OnlyRowsThatFitWhollyUnderTheTitleShow) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    for (int i = 1; i <= 13; ++i) chat.add_line(ui, "line " + std::to_string(i));
    // With 126 pixels, row r's top is 126 - 5 - 15r - 15 = 106 - 15r, so rows 0 to 7 fit and rows
    // 8 and 9 are hidden.
    const float content_height = placement_of(ui, chat.content()).height;
    std::size_t shown = 0;
    for (std::uint64_t id : chat.lines()) {
        const Text& t = text_of(ui, id);
        // The row's 15 pixels above its baseline, measured from the top.
        const float top = content_height + static_cast<float>(t.y_px) - 15.0f;
        EXPECT_EQ(t.alpha, top >= 0.0f ? 255 : 0) << t.text << " at " << t.y_px;
        if (t.alpha != 0) ++shown;
    }
    EXPECT_EQ(shown, Chat::kVisibleRows);
    EXPECT_EQ(shown, 8u);
    // The newest line is on the bottom row and shows; the oldest two do not.
    EXPECT_EQ(text_of(ui, chat.lines()[2]).text, "line 13");
    EXPECT_EQ(text_of(ui, chat.lines()[2]).alpha, 255);
    EXPECT_EQ(text_of(ui, chat.lines()[3]).alpha, 0);
}

TEST(Chat, ThePromptTakesTheBottomRowWhileTextModeIsOn) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    for (int i = 1; i <= 8; ++i) chat.add_line(ui, "line " + std::to_string(i));
    EXPECT_EQ(text_of(ui, chat.prompt()).alpha, 0);
    ui.placements(1280, 720);

    chat.show_prompt(ui, "hi");
    EXPECT_FALSE(ui.placements_valid());
    const Text& prompt = text_of(ui, chat.prompt());
    EXPECT_EQ(prompt.text, "> hi_");
    EXPECT_EQ(prompt.y_px, -5);
    EXPECT_EQ(prompt.alpha, 255);
    // The newest line one row up; the oldest visible one is pushed out.
    EXPECT_EQ(text_of(ui, chat.lines()[7]).y_px, -5 - 15);
    EXPECT_EQ(text_of(ui, chat.lines()[1]).alpha, 255);
    EXPECT_EQ(text_of(ui, chat.lines()[0]).alpha, 0);

    // A line written meanwhile lands above the prompt.
    chat.add_line(ui, "line 9");
    EXPECT_EQ(text_of(ui, chat.lines()[8]).y_px, -5 - 15);
    EXPECT_EQ(text_of(ui, chat.lines()[7]).y_px, -5 - 30);

    chat.show_prompt(ui, std::nullopt);
    EXPECT_EQ(text_of(ui, chat.prompt()).text, "");
    EXPECT_EQ(text_of(ui, chat.prompt()).alpha, 0);
    EXPECT_EQ(text_of(ui, chat.lines()[8]).y_px, -5);
    EXPECT_EQ(text_of(ui, chat.lines()[1]).alpha, 255);
}

TEST(Chat, ALongPromptShowsItsEnd) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    // 'a' is 7.5 pixels wide at the chat's size, the rest of the prompt 0:
    // 59 of them fit the 446 pixels inside the frame.
    chat.show_prompt(ui, "b" + std::string(70, 'a'));
    // The last 59 characters are kept: 59 * 7.5 = 442.5 fits in 446 while 60 * 7.5 = 450 would
    // not, so the b and eleven a's are dropped.
    EXPECT_EQ(text_of(ui, chat.prompt()).text, "> " + std::string(59, 'a') + "_");
    chat.show_prompt(ui, "");
    EXPECT_EQ(text_of(ui, chat.prompt()).text, "> _");
}

TEST(Chat, ALineEqualToTheOneAboveIsCountedOnItsRow) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    chat.add_line(ui, "Connected");
    for (int i = 0; i < 6; ++i) chat.add_line(ui, "thump...");
    chat.add_line(ui, "thump... again");
    chat.add_line(ui, "thump...");
    // Six consecutive equal lines become one row with a count; the equal line after a different
    // one starts its own row, so history holds four entries.
    EXPECT_EQ(chat.shown_rows(ui), (std::vector<std::string>{"Connected", "thump... \u00d76",
                                                             "thump... again", "thump..."}));
    EXPECT_EQ(chat.history().size(), 4u);
    EXPECT_EQ(Chat::row_text({"x", 1}), "x");
}

TEST(Chat, KeepsTheLastLinesAndPagesThroughThemInTextMode) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    for (int i = 1; i <= 300; ++i) chat.add_line(ui, "line " + std::to_string(i));
    EXPECT_EQ(chat.history().size(), Chat::kHistory);
    EXPECT_EQ(chat.history().front().text, "line 45");

    // Outside text mode the page keys belong to the camera.
    chat.scroll(ui, 1);
    EXPECT_EQ(chat.scrolled_back(), 0u);

    chat.show_prompt(ui, "");
    // 8 rows: the prompt, then 7 lines.
    EXPECT_EQ(chat.shown_rows(ui).front(), "line 294");
    chat.scroll(ui, 1);
    // The marker takes the row over the prompt; six lines above it.
    EXPECT_EQ(chat.shown_rows(ui),
              (std::vector<std::string>{"line 289", "line 290", "line 291", "line 292", "line 293",
                                        "line 294", Chat::marker_text(6), "> _"}));
    // A new line keeps the view where it is.
    chat.add_line(ui, "line 301");
    // The scroll step went back six lines, past 295 to 300; the new line adds one more so the same
    // rows stay in view.
    EXPECT_EQ(chat.scrolled_back(), 7u);
    EXPECT_EQ(chat.shown_rows(ui).front(), "line 289");

    chat.scroll(ui, 1000);
    EXPECT_EQ(chat.shown_rows(ui).front(), "line 46");
    chat.scroll(ui, -1000);
    EXPECT_EQ(chat.scrolled_back(), 0u);
    EXPECT_EQ(chat.shown_rows(ui)[6], "line 301");

    // Leaving text mode goes back to the bottom.
    chat.scroll(ui, 2);
    chat.show_prompt(ui, std::nullopt);
    EXPECT_EQ(chat.scrolled_back(), 0u);
    EXPECT_EQ(chat.shown_rows(ui).back(), "line 301");
}

TEST(Chat, TheRecalledLineTopsTheChatInTextModeUnlessInView) {
    Ui ui(qnr::test::small_fonts());
    Chat chat(ui);
    chat.add_line(ui, "Welcome");
    chat.add_line(ui, " hint");
    chat.set_recalled(" hint");
    for (int i = 1; i <= 7; ++i) chat.add_line(ui, "line " + std::to_string(i));
    chat.show_prompt(ui, "");
    auto rows = chat.shown_rows(ui);
    EXPECT_EQ(rows.front(), " hint");
    EXPECT_EQ(rows[1], "line 2");
    EXPECT_EQ(text_of(ui, chat.lines()[2]).colour, Chat::kRecalledColour);

    // Paged back to where it is anyway, it shows once, as a line.
    chat.scroll(ui, 1);
    rows = chat.shown_rows(ui);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), " hint"), 1);
    EXPECT_EQ(rows.front(), "Welcome");

    chat.show_prompt(ui, std::nullopt);
    EXPECT_EQ(chat.shown_rows(ui).front(), " hint");
    EXPECT_EQ(text_of(ui, chat.lines()[2]).colour, Chat::kLineColour);
}

}  // namespace
