#pragma once
// What an owner of descriptor sets allocates from the renderer's pool. The
// library declares its own (full-screen passes and the camera's set) and
// every plug-in declares its own, so that the pool is sized from the sum
// rather than from a budget someone must remember to raise.

#include <cstdint>

namespace vessik::render {

struct DescriptorNeeds {
    std::uint32_t sets = 0;
    std::uint32_t uniform_buffers = 0;
    std::uint32_t uniform_texel_buffers = 0;
    std::uint32_t dynamic_uniform_buffers = 0;
    std::uint32_t samplers = 0;
    std::uint32_t sampled_images = 0;
    std::uint32_t combined_image_samplers = 0;

    constexpr DescriptorNeeds operator+(const DescriptorNeeds& o) const {
        return {sets + o.sets,
                uniform_buffers + o.uniform_buffers,
                uniform_texel_buffers + o.uniform_texel_buffers,
                dynamic_uniform_buffers + o.dynamic_uniform_buffers,
                samplers + o.samplers,
                sampled_images + o.sampled_images,
                combined_image_samplers + o.combined_image_samplers};
    }
    constexpr bool operator==(const DescriptorNeeds&) const = default;
};

}  // namespace vessik::render
