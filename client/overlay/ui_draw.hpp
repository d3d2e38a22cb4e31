#pragma once
// What the three UI-pass plug-ins (windows, images, text) share: how an
// element's depth order becomes a depth, the per-element viewport and
// scissor, the atlas sampler, and the constants their fragment shaders are
// specialised with.

#include <array>
#include <cstdint>
#include <optional>

#include "client/ui/element.hpp"
#include "render/renderer/setup/device.hpp"

namespace qnr::client {

// One step of depth order. Larger orders are nearer, so an element drawn
// later in the tree walk lies in front of the ones before it.
inline constexpr float kUiDepthStep = 1.2e-7f;

// The depth range [min, max] of an element of the given order inside the
// full window's range: the far end moves order steps towards the near end.
std::array<float, 2> element_depth_range(const VkViewport& full, std::uint64_t order);

// The depth text pushes for an element of the given order.
float text_depth(std::uint64_t order);

// Where one element is drawn: its rectangle as the viewport, with a depth
// range, and as the scissor with each value truncated to an integer.
struct ElementDraw {
    VkViewport viewport{};
    VkRect2D scissor{};
};

// None when the rectangle cannot be a viewport and scissor (Vulkan refuses
// empty or negative sizes and negative offsets); such an element shows
// nothing anyway.
std::optional<ElementDraw> element_draw(const ui::Rect& rect, float min_depth, float max_depth);
// A window or image: its placement with the depth range of its order.
std::optional<ElementDraw> placed_element_draw(const ui::UiPlacement& placement,
                                               const VkViewport& full);

// Restores the renderer's full-window viewport and scissor, so that the
// plug-ins recorded after this one are not clipped to its last element.
void restore_full_window(const vessik::render::DeviceFunctions& fn, VkCommandBuffer cmd,
                         const VkViewport& full);

}  // namespace qnr::client
