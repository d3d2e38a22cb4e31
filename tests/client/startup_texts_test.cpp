/*
 * Checks what the start-up screen and the chat put into the UI, and how the fatal hook behaves.
 * Texts are read back by element id: on a fresh UI, add_startup_texts is expected to create ids 1,
 * 2 and 3 in that order. The welcome lines are found through the chat's own list of ids. The
 * fatal-hook test swaps the process-wide hook and restores it afterwards.
 */
#include <gtest/gtest.h>

#include "client/startup.hpp"
#include "client/version.hpp"
#include "common/panic.hpp"
#include "tests/client/state_fixture.hpp"

namespace {

using namespace qnr::client;

// Dereferences the lookup result twice and takes the Text alternative. std::get throws if the
// element holds another kind.
const ui::Text& text(const ui::Ui& ui, std::uint64_t id) {
    return std::get<ui::Text>(**ui.get(id));
}

TEST(StartupTexts, TitleVersionAndCentredNotice) {
    ui::Ui ui(qnr::test::small_fonts());
    add_startup_texts(ui);
    const auto& title = text(ui, 1);
    EXPECT_EQ(title.text, "The Quennar");
    EXPECT_EQ(title.x_px, 8);
    EXPECT_EQ(title.y_px, 28);
    EXPECT_EQ(title.size, 32);
    EXPECT_EQ(title.colour, 6);
    EXPECT_EQ(title.outline, 4);
    EXPECT_EQ(title.font, 3);
    EXPECT_EQ(title.alpha, 192);

    const auto& version = text(ui, 2);
    EXPECT_EQ(version.text, version_text());
    // Both flags are set, so the negative offsets count inward from the right and bottom edges.
    EXPECT_TRUE(version.x_from_end && version.y_from_end);
    EXPECT_EQ(version.x_px, -115);
    EXPECT_EQ(version.y_px, -5);
    EXPECT_EQ(version.outline, ui::kNoOutline);

    const auto& notice = text(ui, 3);
    EXPECT_EQ(notice.text, "This is a technology demo only.  See https://quennar.example");
    EXPECT_EQ(notice.x_rel, 0.5f);
    // The test font knows only 'a' (three of them here): 3 x 22/20 x 10 = 33,
    // so the pen starts 16 pixels left of the middle (truncated toward zero).
    EXPECT_EQ(notice.x_px, -16);
    EXPECT_EQ(notice.size, 22);
    EXPECT_EQ(notice.font, 2);
    EXPECT_EQ(notice.alpha, 255);
    // On a 100 by 100 screen, all three texts get a placement.
    EXPECT_EQ(ui.placements(100, 100).size(), 3u);
}

TEST(StartupTexts, WelcomeLinesFillTheChatBottomUp) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    add_welcome_lines(*state);
    auto chat = state->chat.read();
    EXPECT_EQ(chat->count(), 16u);
    EXPECT_EQ(text(state->ui, chat->lines()[0]).text, "Welcome to the Quennar");
    // The menu and the quit a player tries first are named first.
    EXPECT_EQ(text(state->ui, chat->lines()[1]).text,
              " [ESC] menu: settings, keys, quit.  [CTRL]+[Q] quits.");
    EXPECT_EQ(text(state->ui, chat->lines()[4]).text,
              " F9/F10 bloom strength, F11/F12 bloom cliff");
    const auto& last = text(state->ui, chat->lines()[5]);
    EXPECT_EQ(last.text, "F1 shows every key; [WIN]+[ESC] quits too");
    EXPECT_EQ(last.y_px, -5);
    EXPECT_EQ(text(state->ui, chat->lines()[0]).y_px, -5 - 15 * 5);
}

TEST(FatalHook, SetsShutdownThenRunsThePreviousHook) {
    qnr::test::StateAssets assets;
    auto state = assets.make_state();
    // The previous process-wide hook is saved here and restored at the end, so later tests see the
    // hook they started with.
    const auto saved = qnr::fatal_hook();
    std::string seen;
    qnr::set_fatal_hook(
        [&](const std::string& thread, const std::string& what) { seen = thread + ": " + what; });
    // This must come after the recording hook is set, because the test expects the installed hook
    // to chain to whatever hook was in place.
    install_fatal_hook(state);
    // The panic runs on a named thread. After the join, the shutdown flag and the recorded
    // "thread: message" text show that both hooks ran.
    qnr::spawn_thread("graphics", [] { qnr::panic("broken invariant"); }).join();
    EXPECT_TRUE(state->shutdown);
    EXPECT_NE(seen.find("graphics: "), std::string::npos);
    EXPECT_NE(seen.find("broken invariant"), std::string::npos);
    qnr::set_fatal_hook(saved);
}

}  // namespace
