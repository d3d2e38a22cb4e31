#pragma once
// What scene content implements to take part in a frame. The renderer calls
// every plug-in in the order it was plugged, so that order is also the
// drawing order within a pass.

#include <cstdint>

#include "render/renderer/error.hpp"
#include "render/renderer/frame/render_params.hpp"
#include "render/renderer/passes/pass_table.hpp"
#include "render/renderer/stats.hpp"

namespace vessik::render {

class Services;

class Plugin {
  public:
    virtual ~Plugin() = default;

    // Recording happens once per swapchain image and is replayed each frame:
    // the renderer calls this inside every pass the pass table gives to the
    // plug-ins, so a plug-in that draws in a new pass needs no new hook. It
    // draws where its pipelines were made for (each bundle knows its pass).
    virtual void record(Pass /*pass*/, VkCommandBuffer /*cmd*/) {}
    // Once per frame after the frame's fence, with the render parameters of
    // the next frame, which reach the GPU after every plug-in's update. True
    // asks for what it records to be recorded again: every image's frame,
    // if it draws in a pass of the frame, and the UI layer, which is then
    // drawn again before the next frame, if it draws in the UI pass.
    virtual RenderResult<bool> update(RenderParams&, const RenderStats&) { return false; }
    // Whether it records anything in `pass`; a plug-in that says so of
    // every pass (the default) costs a redrawn UI layer and re-recorded
    // frames for each change it reports, so plug-ins that report changes
    // name their passes.
    virtual bool draws_in(Pass /*pass*/) const { return true; }
    // Once per frame, after the frame's fence: the GPU no longer reads its data.
    virtual RenderStatus upload() { return {}; }
    // After the swapchain was re-created at a new size.
    virtual RenderStatus resize(std::uint32_t /*width*/, std::uint32_t /*height*/) { return {}; }
    // After the part of the targets the scene passes draw into changed (a
    // new size or a new resolution scale), and after every resize: the
    // scene's projection and its level of detail follow this size, while the
    // UI pass keeps the swapchain's.
    virtual RenderStatus scene_resize(std::uint32_t /*width*/, std::uint32_t /*height*/) {
        return {};
    }
    // After a re-created swapchain came with another surface format: the
    // passes that draw into it, and with them every pipeline made for those
    // passes (and the renderer's needs_gamma), are new. Called before resize.
    // Plug-ins that draw in the UI pass make their pipelines again here.
    virtual RenderStatus surface_changed(Services& /*services*/) { return {}; }
};

// What a change a plug-in reported from update records again: every
// image's frame if it draws in a pass of the frame, the UI layer (drawn
// again before the next frame) if it draws in a layer's pass.
struct Rerecord {
    bool frames = false;
    bool layer = false;
};
inline Rerecord rerecord_for(const Plugin& plugin) {
    Rerecord out;
    for (std::size_t p = 0; p < kPassCount; ++p) {
        if (!plugin.draws_in(static_cast<Pass>(p))) continue;
        (kPasses[p].drawn == Drawn::Layer ? out.layer : out.frames) = true;
    }
    return out;
}

}  // namespace vessik::render
