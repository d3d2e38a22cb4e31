/*
 * Builds PipelineDescription presets for geometry, transparent and UI pipelines. Every preset
 * starts from base, which fixes triangle lists, back-face culling and counter-clockwise front
 * faces, then picks the pass, blend mode and depth mode. The UI preset also passes fragment
 * specialization values from the services.
 */
#include "render/renderer/kit/presets.hpp"

#include <array>

namespace vessik::render::presets {
namespace {

PipelineDescription base(std::string vertex, std::string fragment,
                         std::vector<VkDescriptorSetLayout> sets, Pass pass, BlendMode blend,
                         DepthMode depth) {
    PipelineDescription d;
    d.set_layouts = std::move(sets);
    d.vertex_shader = std::move(vertex);
    d.fragment_shader = std::move(fragment);
    // One blend mode per colour attachment of the pass, so the count matches whatever the pass
    // draws into.
    d.blend_modes.assign(colour_attachment_count(pass), blend);
    d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    d.cull_mode = VK_CULL_MODE_BACK_BIT;
    d.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    d.depth = depth;
    d.pass = pass;
    return d;
}

}  // namespace

PipelineDescription opaque_geometry(std::string vertex, std::string fragment,
                                    std::vector<VkDescriptorSetLayout> sets) {
    return base(std::move(vertex), std::move(fragment), std::move(sets), Pass::Geometry,
                BlendMode::Off, DepthMode{true, true});
}

PipelineDescription transparent(std::string vertex, std::string fragment,
                                std::vector<VkDescriptorSetLayout> sets, BlendMode blend) {
    return base(std::move(vertex), std::move(fragment), std::move(sets), Pass::Transparent, blend,
                DepthMode{true, false});
}

PipelineDescription ui(std::string vertex, std::string fragment,
                       std::vector<VkDescriptorSetLayout> sets, const Services& services) {
    PipelineDescription d = base(std::move(vertex), std::move(fragment), std::move(sets), Pass::Ui,
                                 BlendMode::Over, DepthMode{true, true});
    // Two 32-bit values in this order: 1 when depth is reversed, then 1 when the surface needs the
    // shader to encode values, otherwise 0.
    const std::array<std::uint32_t, 2> constants = {services.reversed_depth() ? 1u : 0u,
                                                    services.needs_gamma() ? 1u : 0u};
    d.fragment_specialization = Specialization::of(constants);
    return d;
}

}  // namespace vessik::render::presets
