/*
 * Draws the horizon as one four-vertex triangle strip in the renderer's geometry pass. create
 * builds the pipeline, whose only descriptor set layout is the camera's. record_geometry then
 * binds that pipeline and the stored camera set and issues the draw each time geometry is
 * recorded. The camera set is kept as a raw handle, so it has to stay valid for as long as this
 * object draws.
 */
#include "client/graphics/horizon_gfx.hpp"

namespace qnr::client {

namespace render = vessik::render;

Result<std::shared_ptr<HorizonGfx>> HorizonGfx::create(render::Renderer& renderer,
                                                       VkDescriptorSetLayout camera_layout,
                                                       VkDescriptorSet camera_set) {
    std::shared_ptr<HorizonGfx> h(new HorizonGfx());
    h->device_ = renderer.device();
    h->camera_set_ = camera_set;

    render::PipelineDescription pipeline;
    pipeline.set_layouts = {camera_layout};
    pipeline.vertex_shader = "horizon.vert";
    pipeline.fragment_shader = "horizon.frag";
    pipeline.blend_modes = {render::BlendMode::Off, render::BlendMode::Off, render::BlendMode::Off};
    pipeline.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    pipeline.cull_mode = VK_CULL_MODE_BACK_BIT;
    pipeline.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    pipeline.depth = render::DepthMode{true, true};
    pipeline.pass = render::PassSelector::Geometry;
    // Any failure here returns an error and drops h, so a half-built object is never handed out.
    auto built = renderer.create_pipeline(pipeline);
    if (!built)
        return fail("Failed to create render pipeline for horizon", built.error().to_error());
    h->pipeline_ = std::move(*built);
    return h;
}

void HorizonGfx::record_geometry(VkCommandBuffer commands) {
    const auto& fns = device_->fns();
    fns.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(),
                                0, 1, &camera_set_, 0, nullptr);
    // Four strip vertices make two triangles, one instance. No vertex buffer is bound here, so the
    // vertex shader must place them from the vertex index. Their winding must be counter-clockwise
    // as seen from the camera, or back-face culling drops them.
    fns.vkCmdDraw(commands, 4, 1, 0, 0);
}

}  // namespace qnr::client
