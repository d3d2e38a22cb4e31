/*
 * Builds the start-up pieces that depend on the shared state: a fatal-error hook chained in front
 * of the hook already installed, the title, version and demo-notice texts, and the chat's first
 * lines. Texts are added through startup_text and ui.add first. Only then are the title, the
 * version and every form of the notice measured and handed to the screen, whose set_banner needs
 * the handle ui.add returned for the notice.
 */
#include "client/startup.hpp"

#include <array>
#include <string>
#include <vector>

#include "client/version.hpp"
#include "common/panic.hpp"

namespace qnr::client {

namespace {

// Places every text by a relative x plus pixel offsets; y_rel is always 0, so the vertical place
// rests on y_px and y_from_end alone.
ui::Text startup_text(std::string text, float x_rel, std::int32_t x_px, bool x_from_end,
                      std::int32_t y_px, bool y_from_end, std::uint8_t size, std::uint8_t colour,
                      std::uint8_t outline, std::uint8_t font, std::uint8_t alpha) {
    ui::Text t;
    t.text = std::move(text);
    t.x_rel = x_rel;
    t.x_px = x_px;
    t.x_from_end = x_from_end;
    t.y_rel = 0.0f;
    t.y_px = y_px;
    t.y_from_end = y_from_end;
    t.size = size;
    t.colour = colour;
    t.outline = outline;
    t.font = font;
    t.alpha = alpha;
    return t;
}

}  // namespace

void install_fatal_hook(const std::shared_ptr<State>& state) {
    // The hook already installed is moved into the new lambda and called after it, so installing
    // chains hooks rather than replacing them.
    FatalHook previous = fatal_hook();
    std::weak_ptr<State> weak = state;
    set_fatal_hook(
        [weak, previous = std::move(previous)](const std::string& thread, const std::string& what) {
            // Once the state is gone the lock fails and only the earlier hook runs; an empty
            // earlier hook is skipped.
            if (auto s = weak.lock()) s->shutdown.store(true);
            if (previous) previous(thread, what);
        });
}

void add_startup_texts(ui::Ui& ui) {
    const std::string title = "The Quennar";
    constexpr std::uint8_t kTitleSize = 32;
    constexpr std::uint8_t kTitleFont = 3;
    ui.add(startup_text(title, 0.0f, ui::kTitleX, false, ui::kTitleBaseline, false, kTitleSize, 6,
                        4, kTitleFont, 192),
           std::nullopt);
    constexpr std::uint8_t kVersionSize = 16;
    constexpr std::uint8_t kVersionFont = 0;
    const std::string version = version_text();
    // Both from_end flags are set and the offsets negated, so the version is placed back from the
    // right and bottom ends.
    ui.add(startup_text(version, 0.0f, -ui::kVersionFromRight, true, -ui::kVersionFromBottom, true,
                        kVersionSize, 3, ui::kNoOutline, kVersionFont, 192),
           std::nullopt);

    constexpr std::uint8_t kNoticeSize = 22;
    constexpr std::uint8_t kNoticeFont = 2;
    const std::string notice = std::string(kDemoNotice) + std::string(kWebAddress);
    // Centred: the pen starts half the measured width left of the middle.
    const float width = ui.text_width(notice, kNoticeSize, kNoticeFont);
    // With x_rel 0.5 and a measured width of 401.0, the cast truncates to -200.
    const auto x_px = static_cast<std::int32_t>(-0.5f * width);
    const auto banner = ui.add(startup_text(notice, 0.5f, x_px, false, ui::kBannerBaseline, false,
                                            kNoticeSize, 1, ui::kNoOutline, kNoticeFont, 255),
                               std::nullopt);
    QNR_ASSERT(banner.has_value(), "adding a root element cannot fail");

    // The layout moves the notice, or shortens it, where a small window has
    // no room for it beside the title.
    std::vector<std::string> forms = {notice};
    // forms[0] is the full notice, then the shorter ones in order; inks is filled in the same
    // order, so an index names the same form in both.
    for (std::string_view shorter : kShorterNotices) forms.emplace_back(shorter);
    std::vector<ui::TextExtent> inks;
    for (const std::string& form : forms)
        inks.push_back(ui.text_extent(form, kNoticeSize, kNoticeFont));
    ui.screen().set_title(ui.text_extent(title, kTitleSize, kTitleFont));
    ui.screen().set_version(ui.text_extent(version, kVersionSize, kVersionFont));
    ui.screen().set_banner(*banner, std::move(forms), std::move(inks));
}

void add_welcome_lines(State& state) {
    static constexpr std::array kWelcome = {"Welcome to the Quennar",
                                            " [ESC] menu: settings, keys, quit.  [CTRL]+[Q] quits.",
                                            " Use WASDQE keys to move. PgUp/PgDown tilts camera.",
                                            " F3/F4 zoom  F7/F8 blur",
                                            " F9/F10 bloom strength, F11/F12 bloom cliff",
                                            "F1 shows every key; [WIN]+[ESC] quits too"};
    auto chat = state.chat.write();
    // One write guard is held across the loop, so the lines go in together and in order.
    for (const char* line : kWelcome) chat->add_line(state.ui, line);
    // The first line under the greeting names the keys a player needs
    // first; it comes back whenever the chat is opened for typing, however
    // far the heartbeats have pushed it.
    chat->set_recalled(kWelcome[1]);
}

}  // namespace qnr::client
