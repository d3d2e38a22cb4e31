/*
 * Maps an element's depth order and rectangle to Vulkan viewport, scissor and depth values for the
 * UI plug-ins. element_draw rejects rectangles that cannot be used, and restore_full_window undoes
 * the per-element state after a plug-in records.
 */
#include "client/overlay/ui_draw.hpp"

namespace qnr::client {

std::array<float, 2> element_depth_range(const VkViewport& full, std::uint64_t order) {
    // With reversed depth the full range runs from 1 down to 0, and "towards
    // the near end" is upwards.
    const float k = full.maxDepth > full.minDepth ? kUiDepthStep : -kUiDepthStep;
    // With a full range of 0 to 1, order 1000 gives [0, 0.99988]. The near end stays fixed at
    // minDepth.
    return {full.minDepth, full.maxDepth - static_cast<float>(order) * k};
}

float text_depth(std::uint64_t order) {
    // Always measured down from 1, whatever the window's range: order 1000 gives 0.99988.
    return static_cast<float>(order) * -kUiDepthStep + 1.0f;
}

std::optional<ElementDraw> element_draw(const ui::Rect& rect, float min_depth, float max_depth) {
    // Written so that a NaN anywhere fails too.
    const bool usable = rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 1.0f &&
                        rect.height >= 1.0f && rect.x + rect.width < 1.0e9f &&
                        rect.y + rect.height < 1.0e9f;
    if (!usable) return std::nullopt;
    ElementDraw draw;
    draw.viewport = VkViewport{rect.x, rect.y, rect.width, rect.height, min_depth, max_depth};
    // Truncates toward zero: x 10.7 and width 99.9 give offset 10 and extent 99.
    draw.scissor =
        VkRect2D{{static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)},
                 {static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height)}};
    return draw;
}

std::optional<ElementDraw> placed_element_draw(const ui::UiPlacement& placement,
                                               const VkViewport& full) {
    const auto depth = element_depth_range(full, placement.order);
    return element_draw(ui::Rect{placement.x, placement.y, placement.width, placement.height},
                        depth[0], depth[1]);
}

void restore_full_window(const vessik::render::DeviceFunctions& fn, VkCommandBuffer cmd,
                         const VkViewport& full) {
    fn.vkCmdSetViewport(cmd, 0, 1, &full);
    // The scissor covers the whole window from the origin, with its size truncated the way
    // element_draw truncates.
    const VkRect2D scissor{
        {0, 0}, {static_cast<std::uint32_t>(full.width), static_cast<std::uint32_t>(full.height)}};
    fn.vkCmdSetScissor(cmd, 0, 1, &scissor);
}

}  // namespace qnr::client
