// The UI fits every window from the least one up, at every UI scale: laid
// out with the game's own fonts and texts, no two of its elements overlap
// and none leaves the window; the key list and the menu, drawn with the
// game's panels put away, stay inside it whole. The scale a window cannot
// fit is lowered to the largest quarter that fits, with one log line, and
// comes back when the window grows. The elements on the screen are where
// the layout says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "client/chat.hpp"
#include "client/key_list.hpp"
#include "client/startup.hpp"
#include "client/ui/scale.hpp"
#include "client/ui/screen_layout.hpp"
#include "client/ui/ui.hpp"
#include "tests/support/log_recorder.hpp"

namespace qnr::client {
namespace {

using ui::Rect;

// The game's texts measured with the generated fonts; skips without them.
class UiLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        auto fonts = ui::load_ui_fonts(QNR_ASSET_DIR);
        if (!fonts) GTEST_SKIP() << "no generated fonts in " << QNR_ASSET_DIR;
        ui_ = std::make_unique<ui::Ui>(std::move(*fonts));
        add_startup_texts(*ui_);
        chat_.emplace(*ui_);
        ui_->screen().set_key_rows(KeyList::row_widths(*ui_, KeyTable::defaults()));
        content_ = ui_->screen().content();
    }

    std::unique_ptr<ui::Ui> ui_;
    std::optional<Chat> chat_;
    ui::ScreenContent content_;
};

Rect scaled(const Rect& r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           " x " + std::to_string(r.height) + ")";
}

TEST_F(UiLayout, NothingOverlapsAndNothingLeavesTheWindowAtAnySizeAndScale) {
    const std::pair<float, float> sizes[] = {{640, 360}, {800, 600}, {1280, 720}, {3840, 2160}};
    const float scales[] = {0.5f, 1.0f, 2.0f, 4.0f};
    for (const auto& [w, h] : sizes) {
        for (const float wanted : scales) {
            SCOPED_TRACE(std::to_string(static_cast<int>(w)) + "x" +
                         std::to_string(static_cast<int>(h)) + " at " + std::to_string(wanted));
            const float s = ui::fit_ui_scale(content_, wanted, w, h);
            // Every window of at least 640 x 360 standard pixels takes the
            // scale it asks for; a smaller one the largest quarter that fits.
            const bool roomy = w / wanted >= 640.0f && h / wanted >= 360.0f;
            if (roomy) {
                EXPECT_EQ(s, wanted);
            }
            EXPECT_LE(s, wanted);
            if (s < wanted) {
                EXPECT_FALSE(ui::lay_out_screen(content_, w / (s + 0.25f), h / (s + 0.25f)).fits);
            }

            const ui::ScreenLayout layout = ui::lay_out_screen(content_, w / s, h / s);
            EXPECT_TRUE(layout.fits);
            const Rect window{0, 0, w, h};
            const std::pair<const char*, Rect> game[] = {
                {"title", scaled(layout.title, s)},       {"banner", scaled(layout.banner, s)},
                {"calendar", scaled(layout.calendar, s)}, {"version", scaled(layout.version, s)},
                {"panel", scaled(layout.panel, s)},       {"chat", scaled(layout.chat, s)},
            };
            for (std::size_t i = 0; i < std::size(game); ++i) {
                const auto& [name, rect] = game[i];
                EXPECT_GT(rect.width, 0.0f) << name;
                EXPECT_TRUE(ui::contains(window, rect)) << name << " leaves: " << describe(rect);
                for (std::size_t j = i + 1; j < std::size(game); ++j) {
                    EXPECT_FALSE(ui::overlaps(rect, game[j].second))
                        << name << " " << describe(rect) << " and " << game[j].first << " "
                        << describe(game[j].second);
                }
            }

            // Over the scene alone: whole, inside the window, every row of
            // the key list in its panel and clear of the others.
            const Rect keys = scaled(layout.key_list.window, s);
            EXPECT_TRUE(ui::contains(window, keys)) << "key list " << describe(keys);
            EXPECT_TRUE(ui::contains(window, scaled(layout.menu.window, s)));
            EXPECT_GE(layout.menu.rows, ui::kMenuLeastRows);
            const float content_x = layout.key_list.window.x + ui::kKeyFrame;
            const float content_y = layout.key_list.window.y + ui::kKeyFrame;
            const auto size = static_cast<float>(layout.key_list.text_size);
            const float k = size / ui::kKeyTextSize;
            std::vector<Rect> texts;
            for (std::size_t i = 0; i < content_.key_rows.size(); ++i) {
                const ui::KeyRowWidths& row = content_.key_rows[i];
                if (row.gap()) continue;
                const ui::KeyListLayout::Row& at = layout.key_list.rows[i];
                const float top = content_y + at.baseline - size;
                texts.push_back(scaled({content_x + at.label_x, top, k * row.label, size}, s));
                texts.push_back(scaled({content_x + at.keys_x, top, k * row.keys, size}, s));
            }
            for (std::size_t i = 0; i < texts.size(); ++i) {
                EXPECT_TRUE(ui::contains(keys, texts[i])) << "key list text " << describe(texts[i]);
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(ui::overlaps(texts[i], texts[j])) << describe(texts[i]);
            }
        }
    }
}

TEST_F(UiLayout, ElementsKeepTheirPlacesWhereThereIsRoom) {
    // Wide enough for the notice between the title and the panel, tall
    // enough for the chat under the panel.
    for (const auto& [w, h] : {std::pair{1280.0f, 720.0f}, std::pair{1920.0f, 1080.0f}}) {
        const ui::ScreenLayout layout = ui::lay_out_screen(content_, w, h);
        EXPECT_TRUE(layout.banner_centred) << w;
        EXPECT_EQ(layout.banner_form, 0u);
        EXPECT_EQ(layout.banner_baseline, static_cast<float>(ui::kBannerBaseline));
        EXPECT_EQ(layout.chat.width, static_cast<float>(ui::kChatWidth));
    }
    // The least window: the notice too long for the top row goes under the
    // calendar, shortened, and the chat ends before the panel.
    const ui::ScreenLayout small = ui::lay_out_screen(content_, 640, 360);
    EXPECT_FALSE(small.banner_centred);
    EXPECT_GT(small.banner.y, small.calendar.y + small.calendar.height);
    EXPECT_LT(small.chat.width, static_cast<float>(ui::kChatWidth));
    EXPECT_LE(small.chat.x + small.chat.width + ui::kGap, small.panel.x);
    // Every form of the notice names the web address.
    for (std::string_view form : kShorterNotices) EXPECT_TRUE(form.ends_with(kWebAddress)) << form;
}

TEST_F(UiLayout, TheScreenShowsTheLayout) {
    KeyList keys(*ui_, KeyTable::defaults());
    // The notice is the one text in the serif font.
    const auto roots = ui_->roots();
    const auto banner = *std::find_if(roots.begin(), roots.end(), [&](std::uint64_t id) {
        const auto* t = std::get_if<ui::Text>(&**ui_->get(id));
        return t != nullptr && t->font == 2;
    });
    for (const auto& [w, h, s] :
         {std::tuple{640.0f, 360.0f, 1.0f}, std::tuple{1280.0f, 720.0f, 2.0f},
          std::tuple{800.0f, 600.0f, 1.0f}}) {
        SCOPED_TRACE(w);
        ui_->set_scale(s);
        const ui::ScreenLayout layout = ui::lay_out_screen(content_, w / s, h / s);
        const auto find = [&](const std::vector<ui::UiPlacement>& list, std::uint64_t id) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const ui::UiPlacement& p) { return p.id == id; });
            EXPECT_NE(it, list.end()) << id;
            return it == list.end() ? ui::UiPlacement{} : *it;
        };
        auto list = ui_->placements(w, h);
        const ui::UiPlacement chat = find(list, chat_->window());
        EXPECT_EQ(chat.width, layout.chat.width * s);
        EXPECT_EQ(chat.y, layout.chat.y * s);

        // The banner's pen and text as the layout chose them: its ink is
        // the layout's rectangle.
        const ui::Text text = std::get<ui::Text>(**ui_->get(banner));
        const std::string form = layout.banner_form == 0
                                     ? std::string(kDemoNotice) + std::string(kWebAddress)
                                     : std::string(kShorterNotices[layout.banner_form - 1]);
        EXPECT_EQ(text.text, form);
        const ui::TextExtent ink = ui_->text_extent(text.text, text.size, text.font);
        const float pen_x = text.x_rel * w / s + static_cast<float>(text.x_px);
        EXPECT_NEAR(pen_x + ink.left, layout.banner.x, 0.5f);
        EXPECT_EQ(static_cast<float>(text.y_px), layout.banner_baseline);

        keys.show(*ui_, true);
        list = ui_->placements(w, h);
        const ui::UiPlacement panel = find(list, keys.window());
        EXPECT_EQ(panel.x, layout.key_list.window.x * s);
        EXPECT_EQ(panel.y, layout.key_list.window.y * s);
        EXPECT_EQ(panel.width, layout.key_list.window.width * s);
        EXPECT_EQ(panel.height, layout.key_list.window.height * s);
        // The game's panels are put away meanwhile.
        EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const ui::UiPlacement& p) {
            return p.id == chat_->window();
        }));
        keys.show(*ui_, false);
    }
}

TEST_F(UiLayout, AScaleTooLargeIsLoweredOnceAndComesBack) {
    test::LogRecorder log;
    // 2 fits 1280 x 720; in 1200 x 650 the largest quarter that fits is 1.75.
    float now = ui::choose_ui_scale(content_, 2.0f, 1280, 720, 0.0f);
    EXPECT_EQ(now, 2.0f);
    now = ui::choose_ui_scale(content_, 2.0f, 1200, 650, now);
    EXPECT_EQ(now, 1.75f);
    // Still too small: the same scale, no second line.
    now = ui::choose_ui_scale(content_, 2.0f, 1210, 660, now);
    EXPECT_EQ(now, 1.75f);
    now = ui::choose_ui_scale(content_, 2.0f, 1920, 1080, now);
    EXPECT_EQ(now, 2.0f);
    EXPECT_EQ(log.messages("qnr_client::ui", log::Level::Info),
              (std::vector<std::string>{"UI scale 2",
                                        "UI scale 2 does not fit the 1200x650 window; using 1.75",
                                        "UI scale 2"}));
    // Automatic scales go through the same choice: 4 in a 1280 x 720
    // window is 2.
    EXPECT_EQ(ui::fit_ui_scale(content_, 4.0f, 1280, 720), 2.0f);
}

}  // namespace
}  // namespace qnr::client
