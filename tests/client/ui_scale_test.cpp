/*
 * Checks how the automatic UI scale is picked from a window's drawable ratio and the screen's dpi,
 * and how a sky offset in planet hours becomes wall time and label text. A drawable ratio above 1
 * is taken before the dpi. Otherwise the dpi decides, with 192 giving 2 and 144 giving 1.5.
 * Results go to quarters and stay within 0.5 to 4, and a NaN, infinite or zero input falls back to
 * 1.
 */
#include <gtest/gtest.h>

#include <limits>

#include "client/state/sky_clock.hpp"
#include "client/ui/scale.hpp"

namespace qnr::client {
namespace {

TEST(UiScale, AutoFollowsTheDrawableRatioElseTheDpi) {
    struct Case {
        float ratio;
        std::optional<float> dpi;
        float want;
    } cases[] = {
        {1.0f, std::nullopt, 1.0f},
        {2.0f, 96.0f, 2.0f},  // a scaled Wayland desktop: its ratio wins
        {1.5f, std::nullopt, 1.5f},
        {1.0f, 192.0f, 2.0f},  // X11 on a 4K screen
        {1.0f, 144.0f, 1.5f},
        {1.0f, 110.0f, 1.25f},  // rounded to a quarter
        {1.0f, 20.0f, 0.5f},    // kept within [0.5, 4]
        {1.0f, 2000.0f, 4.0f},
        {8.0f, std::nullopt, 4.0f},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f},
        {0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::automatic_ui_scale(c.ratio, c.dpi), c.want)
            << c.ratio << " " << c.dpi.value_or(-1);
    }
    // With the flag false, the stored 0.75 holds despite ratio 2 and 192 dpi. With it true, the
    // stored 1.0 is ignored and the automatic 2 from the ratio is taken.
    EXPECT_EQ(ui::ui_scale_for({false, 0.75f}, 2.0f, 192.0f), 0.75f);
    EXPECT_EQ(ui::ui_scale_for({true, 1.0f}, 2.0f, std::nullopt), 2.0f);
}

TEST(SkyOffset, AnHourOfThePlanetsDayIs150WallSecondsAndShowsSigned) {
    EXPECT_EQ(sky_offset_duration(1), std::chrono::seconds(150));
    EXPECT_EQ(sky_offset_duration(-6), std::chrono::seconds(-900));
    EXPECT_EQ(sky_offset_duration(0), std::chrono::nanoseconds(0));
    EXPECT_EQ(sky_offset_text(0), "");
    EXPECT_EQ(sky_offset_text(6), "+6 h");
    EXPECT_EQ(sky_offset_text(-3), "-3 h");
}

}  // namespace
}  // namespace qnr::client
