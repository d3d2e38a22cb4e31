/*
 * Creates a pipeline for the horizon shaders that uses only the renderer's camera set, then
 * records a single draw with no vertex buffer. create fills in the device, the camera set and the
 * pipeline that record relies on. This plug-in keeps no per-frame state.
 */
#include "client/scene/horizon/horizon_gfx.hpp"

#include "render/renderer/kit/presets.hpp"

namespace qnr::client {

namespace vr = vessik::render;

Result<std::shared_ptr<HorizonGfx>> HorizonGfx::create(vr::Services& services) {
    std::shared_ptr<HorizonGfx> h(new HorizonGfx());
    h->device_ = services.device();
    h->camera_set_ = services.camera_set().set;

    vr::PipelineDescription pipeline = vr::presets::opaque_geometry("horizon.vert", "horizon.frag",
                                                                    {services.camera_set().layout});
    // Four strip vertices make two triangles.
    pipeline.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    auto built = services.create_pipeline(pipeline);
    if (!built)
        return fail("Failed to create render pipeline for horizon", built.error().to_error());
    h->pipeline_ = std::move(*built);
    return h;
}

void HorizonGfx::record(vr::Pass pass, VkCommandBuffer commands) {
    if (pass != pipeline_.pass) return;
    const auto& fns = device_->fns();
    fns.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    fns.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(),
                                0, 1, &camera_set_, 0, nullptr);
    // No vertex buffer is bound, so the vertices' positions come from the shader alone.
    fns.vkCmdDraw(commands, 4, 1, 0, 0);
}

}  // namespace qnr::client
