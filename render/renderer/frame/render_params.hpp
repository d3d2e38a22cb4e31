#pragma once
// The uniform block every library shader reads as `UBO` (std140).

#include <array>
#include <cstddef>
#include <cstdint>

namespace vessik::render {

struct RenderParams {
    std::array<float, 16> inv_projection{};                    // column-major
    std::array<std::array<float, 4>, 2> dlight_directions{};   // xyz used
    std::array<std::array<float, 4>, 2> dlight_irradiances{};  // rgb used
    float bloom_strength = 0.0f;
    float bloom_cliff = 0.0f;
    float blur_level = 0.0f;
    float ambient = 0.0f;
    float white_level = 0.0f;
    std::int32_t tonemapper = 0;  // a Tonemapper value
};

// The shaders declare this layout; a drift here would silently misread them.
static_assert(sizeof(RenderParams) == 152);
static_assert(offsetof(RenderParams, dlight_directions) == 64);
static_assert(offsetof(RenderParams, dlight_irradiances) == 96);
static_assert(offsetof(RenderParams, bloom_strength) == 128);
static_assert(offsetof(RenderParams, ambient) == 140);
static_assert(offsetof(RenderParams, tonemapper) == 148);

}  // namespace vessik::render
