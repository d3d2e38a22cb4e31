#include <gtest/gtest.h>

#include "client/overlay/ui_draw.hpp"
#include "client/overlay/ui_elements/ui_elements_gfx.hpp"

namespace qnr::client {
namespace {

constexpr VkViewport kReversed{0, 0, 1280, 720, 1.0f, 0.0f};
constexpr VkViewport kNormal{0, 0, 1280, 720, 0.0f, 1.0f};

TEST(UiDepth, ElementRangeMovesTheFarEndTowardsTheNearEnd) {
    const struct {
        VkViewport full;
        std::uint64_t order;
        float min, max;
    } cases[] = {
        {kReversed, 0, 1.0f, 0.0f},
        {kReversed, 1, 1.0f, 1.2e-7f},
        {kReversed, 40, 1.0f, 40.0f * 1.2e-7f},
        {kNormal, 0, 0.0f, 1.0f},
        {kNormal, 1, 0.0f, 1.0f - 1.2e-7f},
        {kNormal, 40, 0.0f, 1.0f - 40.0f * 1.2e-7f},
    };
    for (const auto& c : cases) {
        const auto range = element_depth_range(c.full, c.order);
        EXPECT_EQ(range[0], c.min) << c.order;
        EXPECT_EQ(range[1], c.max) << c.order;
    }
    // Later elements of the walk are nearer under either convention: up
    // from 0 when reversed, down from 1 when not.
    EXPECT_GT(element_depth_range(kReversed, 3)[1], element_depth_range(kReversed, 2)[1]);
    EXPECT_LT(element_depth_range(kNormal, 3)[1], element_depth_range(kNormal, 2)[1]);
}

TEST(UiDepth, TextPushesOneMinusItsOrderInSteps) {
    EXPECT_EQ(text_depth(0), 1.0f);
    EXPECT_EQ(text_depth(2), 2.0f * -1.2e-7f + 1.0f);
    EXPECT_LT(text_depth(3), text_depth(2));
}

TEST(UiDepth, ElementDrawTruncatesTheScissorAndRefusesWhatVulkanWould) {
    ui::UiPlacement p{7, 2, 10.75f, 5.5f, 100.9f, 20.2f, 1.0f};
    const auto draw = placed_element_draw(p, kReversed);
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->viewport.x, 10.75f);
    EXPECT_EQ(draw->viewport.width, 100.9f);
    EXPECT_EQ(draw->viewport.minDepth, 1.0f);
    EXPECT_EQ(draw->viewport.maxDepth, 2.4e-7f);
    EXPECT_EQ(draw->scissor.offset.x, 10);
    EXPECT_EQ(draw->scissor.offset.y, 5);
    EXPECT_EQ(draw->scissor.extent.width, 100u);
    EXPECT_EQ(draw->scissor.extent.height, 20u);

    // A window squeezed to nothing (or inside out) by a small screen.
    for (const ui::Rect rect : {ui::Rect{0, 0, 0, 10}, ui::Rect{0, 0, 10, -4},
                                ui::Rect{-1, 0, 10, 10}, ui::Rect{0, 0, std::nanf(""), 10}}) {
        EXPECT_FALSE(element_draw(rect, 0.0f, 1.0f)) << rect.width << " " << rect.height;
    }
}

TEST(UiElements, WindowColourIsTheElementsOwnWhateverItsOpacity) {
    // The statistics panel: half-transparent black at opacity 0.8.
    ui::Window window;
    window.colour = {0.1f, 0.2f, 0.3f, 0.5f};
    window.opacity = 0.8f;
    const WindowPush push = window_push(window);
    EXPECT_EQ(push.colour, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.5f}));
}

TEST(UiElements, ImageTileAndAreaAreFractionsOfTheElementsViewport) {
    // The top edge of a 470 x 150 framed window: a 12-pixel tile that
    // starts 12 pixels in, repeated along everything but the corners.
    ui::Image edge;
    edge.source = {12, 0, 12, 12};
    edge.tile = {ui::StartLength{{0.0f, 12, false}, {0.0f, 12}},
                 ui::StartLength{{0.0f, 0, false}, {0.0f, 12}}};
    edge.area = {ui::Between{{0.0f, 12, false}, {0.0f, -12, true}},
                 ui::StartLength{{0.0f, 0, false}, {0.0f, 12}}};
    const ui::UiPlacement p{9, 2, 6, 564, 470, 150, 1.0f};
    const ImagePush push = image_push(edge, p);
    EXPECT_EQ(push.source, edge.source);
    EXPECT_EQ(push.tile, (std::array<float, 4>{12.0f / 470, 0.0f, 12.0f / 470, 12.0f / 150}));
    EXPECT_EQ(push.area, (std::array<float, 4>{12.0f / 470, 0.0f, 446.0f / 470, 12.0f / 150}));
    EXPECT_EQ(push.opacity, 1.0f);

    // The bottom-right corner measures from the far edges.
    ui::Image corner;
    corner.tile = {ui::EndLength{{0.0f, 0, true}, {0.0f, 12}},
                   ui::EndLength{{0.0f, 0, true}, {0.0f, 12}}};
    corner.area = corner.tile;
    const ImagePush at_corner = image_push(corner, ui::UiPlacement{3, 2, 6, 564, 470, 150, 0.5f});
    EXPECT_EQ(at_corner.tile,
              (std::array<float, 4>{458.0f / 470, 138.0f / 150, 12.0f / 470, 12.0f / 150}));
    EXPECT_EQ(at_corner.area, at_corner.tile);
    EXPECT_EQ(at_corner.opacity, 0.5f);

    // At UI scale 2 the frame's tiles are 24 pixels in a window twice the
    // size: the same fractions.
    const ImagePush scaled =
        image_push(edge, ui::UiPlacement{9, 2, 12, 1128, 940, 300, 1.0f}, 2.0f);
    EXPECT_EQ(scaled.tile, push.tile);
    EXPECT_EQ(scaled.area, push.area);
}

}  // namespace
}  // namespace qnr::client
