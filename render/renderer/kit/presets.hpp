#pragma once
// Pipeline descriptions for the kinds of drawing the passes take; a plug-in
// starts from one and changes what its shaders need (vertex input,
// topology, push constants, specialization).

#include <string>
#include <vector>

#include "render/renderer/kit/services.hpp"

namespace vessik::render::presets {

// Writes the g-buffer: every target unblended, depth tested and written,
// back faces (counter-clockwise front) culled, triangle list.
PipelineDescription opaque_geometry(std::string vertex, std::string fragment,
                                    std::vector<VkDescriptorSetLayout> sets);

// Blends into the lit picture: depth tested against the opaque scene but
// not written, back faces culled.
PipelineDescription transparent(std::string vertex, std::string fragment,
                                std::vector<VkDescriptorSetLayout> sets, BlendMode blend);

// Blended over the UI layer, which holds premultiplied colour for the
// composite; depth is the drawing order. The fragment shader takes
// constant 0, reversed depth, and 1, gamma encoding.
PipelineDescription ui(std::string vertex, std::string fragment,
                       std::vector<VkDescriptorSetLayout> sets, const Services& services);

}  // namespace vessik::render::presets
