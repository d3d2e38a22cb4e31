/*
 * Draws UI windows and images as one small draw per element. create builds the device objects in
 * order and then the pipeline, while surface_changed rebuilds only the pipeline. Each record binds
 * the pipeline, then record_elements recomputes the UI's placements for the current viewport. For
 * every element of the wanted kind with a usable rectangle, it sets the viewport and scissor
 * before the lambda pushes constants and draws. update reports whether the UI flagged that kind of
 * element as changed and clears the flag, and resize changes only the stored viewport's size.
 */
#include "client/overlay/ui_elements/ui_elements_gfx.hpp"

#include <variant>

#include "client/overlay/ui_draw.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

std::array<float, 4> fractions(const ui::Rect& rect, float width, float height) {
    // Divides each value by the matching size: {10, 20, 30, 40} in 100 by 200 gives {0.1, 0.1,
    // 0.3, 0.2}.
    return {rect.x / width, rect.y / height, rect.width / width, rect.height / height};
}

vr::PipelineDescription ui_pipeline(const vr::Services& services, const std::string& name,
                                    std::uint32_t push_size, VkPrimitiveTopology topology) {
    vr::PipelineDescription description =
        vr::presets::ui(name + ".vert", name + ".frag", {}, services);
    // Declares one push range, for the vertex stage only, sized for the plug-in's push struct. The
    // preset supplies everything else.
    description.push_constants = {{VK_SHADER_STAGE_VERTEX_BIT, 0, push_size}};
    description.topology = topology;
    return description;
}

// Draws every element of kind T: its viewport and scissor, its depth range,
// then whatever `draw` records for it.
template <class T, class Draw>
void record_elements(const vr::DeviceFunctions& fn, VkCommandBuffer cmd, ui::Ui& ui,
                     const VkViewport& full, Draw&& draw) {
    // Recording runs on the graphics thread only; the list's storage is kept.
    static thread_local std::vector<ui::UiPlacement> placements;
    // Each instantiation of this template has its own vector. Placements are recomputed on every
    // record from the current viewport size, so a resize takes effect at the next recording.
    ui.placements(full.width, full.height, placements);
    for (const ui::UiPlacement& placement : placements) {
        auto element = ui.get(placement.id);
        if (!element) continue;
        const T* item = std::get_if<T>(&**element);
        if (item == nullptr) continue;
        const auto placed = placed_element_draw(placement, full);
        // Elements whose rectangle cannot be a viewport are skipped without a draw.
        if (!placed) continue;
        fn.vkCmdSetViewport(cmd, 0, 1, &placed->viewport);
        fn.vkCmdSetScissor(cmd, 0, 1, &placed->scissor);
        // Called after the viewport and scissor are set, so draw only pushes constants and issues
        // the draw.
        draw(*item, placement);
    }
}

}  // namespace

WindowPush window_push(const ui::Window& window) {
    // The colour's own alpha is what the window means to show; its opacity
    // already dims what it contains, and applied to the colour as well it
    // would thin the panel's background twice.
    return WindowPush{window.colour};
}

ImagePush image_push(const ui::Image& image, const ui::UiPlacement& placement, float scale) {
    // Laid out at the unscaled size: as fractions, the same as the scaled
    // pixels would give.
    const float w = placement.width / scale;
    // A 300 by 150 placement at scale 1.5 gives a 200 by 100 parent, and tile and area are laid
    // out inside it.
    const float h = placement.height / scale;
    const ui::Rect parent{0.0f, 0.0f, w, h};
    ImagePush push;
    push.source = image.source;
    push.tile = fractions(ui::layout(image.tile, parent), w, h);
    push.area = fractions(ui::layout(image.area, parent), w, h);
    // Opacity passes through unchanged from the placement.
    push.opacity = placement.opacity;
    return push;
}

Result<std::shared_ptr<WindowGfx>> WindowGfx::create(vr::Services& services, UiView ui) {
    // Built with new because the constructor is private.
    std::shared_ptr<WindowGfx> gfx(new WindowGfx(std::move(ui)));
    // The device is stored before the pipeline is made and the viewport after it. On failure the
    // partly built object is dropped and the error is returned.
    gfx->device_ = services.device();
    if (auto made = gfx->make_pipeline(services); !made) {
        return fail("Failed to create pipeline for rendering windows", made.error().to_error());
    }
    gfx->viewport_ = services.viewport();
    return gfx;
}

vr::RenderStatus WindowGfx::make_pipeline(vr::Services& services) {
    auto pipeline = services.create_pipeline(
        ui_pipeline(services, "window", sizeof(WindowPush), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST));
    // On failure pipeline_ keeps its previous value, so a failed surface_changed leaves the old
    // pipeline in place.
    if (!pipeline) return vr::render_fail(pipeline.error());
    pipeline_ = std::move(*pipeline);
    return {};
}

vr::RenderStatus WindowGfx::surface_changed(vr::Services& services) {
    return make_pipeline(services);
}

void WindowGfx::record(vr::Pass pass, VkCommandBuffer cmd) {
    // Every other pass records nothing.
    if (pass != pipeline_.pass) return;
    const vr::DeviceFunctions& fn = device_->fns();
    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    record_elements<ui::Window>(
        fn, cmd, ui_.ui(), viewport_, [&](const ui::Window& window, const ui::UiPlacement&) {
            const WindowPush push = window_push(window);
            fn.vkCmdPushConstants(cmd, pipeline_.layout.get(), VK_SHADER_STAGE_VERTEX_BIT, 0,
                                  sizeof(push), &push);
            // Six vertices as a triangle list with no vertex buffer bound, so the quad's corners
            // come from the vertex shader alone.
            fn.vkCmdDraw(cmd, 6, 1, 0, 0);
        });
    restore_full_window(fn, cmd, viewport_);
}

// True when some window changed since the last call. exchange reads and clears the flag in one
// step, so a change made concurrently is either reported now or left for the next call.
vr::RenderResult<bool> WindowGfx::update(vr::RenderParams&, const vr::RenderStats&) {
    // Cleared where the re-recording of every image is decided, not inside
    // one image's recording: a window added between the recordings of two
    // images would otherwise be missing from the first one for good.
    return ui_.ui().window_dirty.exchange(false);
}

vr::RenderStatus WindowGfx::resize(std::uint32_t width, std::uint32_t height) {
    // Only width and height change. The offset and depth range stay as create took them.
    viewport_.width = static_cast<float>(width);
    viewport_.height = static_cast<float>(height);
    return {};
}

Result<std::shared_ptr<UiImageGfx>> UiImageGfx::create(vr::Services& services, UiView ui) {
    std::shared_ptr<UiImageGfx> gfx(new UiImageGfx(std::move(ui)));
    gfx->device_ = services.device();
    // Objects are made in dependency order: the view needs the atlas, the descriptor write needs
    // the sampler and view, and the pipeline needs the set's layout.
    auto sampler = services.create_sampler(vr::samplers::kUiPixels);
    if (!sampler) return fail("Failed to create sampler for UI images", sampler.error().to_error());
    gfx->sampler_ = std::move(*sampler);
    auto atlas = services.resources().load_texture("ui_atlas_BC7");
    if (!atlas) {
        return fail("Failed to load texture for UI atlas (BC7)", atlas.error().to_error());
    }
    gfx->atlas_ = std::move(*atlas);
    auto view = vr::ResourceManager::image_view(*gfx->atlas_);
    if (!view) return fail("Failed to get image view for UI atlas", view.error().to_error());
    gfx->view_ = std::move(*view);

    auto set = services.create_descriptor_set(kUiImageSet.bindings());
    if (!set) {
        return fail("Failed to create descriptor set for UI images", set.error().to_error());
    }
    gfx->set_ = std::move(*set);
    // The atlas is written into the set once, here. surface_changed never rewrites it.
    vr::DescriptorWriter(gfx->device_, gfx->set_.set, kUiImageSet.view())
        .image(kUiImageSet["atlas"], gfx->sampler_.get(), gfx->view_.get())
        .write();

    if (auto made = gfx->make_pipeline(services); !made) {
        return fail("Failed to create render pipeline for UI images", made.error().to_error());
    }
    gfx->viewport_ = services.viewport();
    return gfx;
}

vr::RenderStatus UiImageGfx::make_pipeline(vr::Services& services) {
    vr::PipelineDescription description =
        ui_pipeline(services, "ui_image", sizeof(ImagePush), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    // The set's layout must already exist, which is why create makes the set before the pipeline.
    description.set_layouts = {set_.layout.get()};
    auto pipeline = services.create_pipeline(description);
    if (!pipeline) return vr::render_fail(pipeline.error());
    pipeline_ = std::move(*pipeline);
    return {};
}

vr::RenderStatus UiImageGfx::surface_changed(vr::Services& services) {
    return make_pipeline(services);
}

void UiImageGfx::record(vr::Pass pass, VkCommandBuffer cmd) {
    if (pass != pipeline_.pass) return;
    const vr::DeviceFunctions& fn = device_->fns();
    fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline.get());
    // The set is bound once and shared by every image drawn in this recording.
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout.get(), 0, 1,
                               &set_.set, 0, nullptr);
    // The UI's scale is read once, so every image in this recording uses the same value.
    const float scale = ui_.ui().scale();
    record_elements<ui::Image>(fn, cmd, ui_.ui(), viewport_,
                               [&](const ui::Image& image, const ui::UiPlacement& placement) {
                                   const ImagePush push = image_push(image, placement, scale);
                                   fn.vkCmdPushConstants(cmd, pipeline_.layout.get(),
                                                         VK_SHADER_STAGE_VERTEX_BIT, 0,
                                                         sizeof(push), &push);
                                   // Four vertices as a triangle strip make one quad per image.
                                   fn.vkCmdDraw(cmd, 4, 1, 0, 0);
                               });
    // The text drawn next sets its own viewports, but whatever is plugged
    // after the UI must not inherit the last image's.
    restore_full_window(fn, cmd, viewport_);
}

vr::RenderResult<bool> UiImageGfx::update(vr::RenderParams&, const vr::RenderStats&) {
    // Works like WindowGfx::update, but reads and clears the image flag.
    return ui_.ui().image_dirty.exchange(false);
}

vr::RenderStatus UiImageGfx::resize(std::uint32_t width, std::uint32_t height) {
    // As for windows, only the size changes.
    viewport_.width = static_cast<float>(width);
    viewport_.height = static_cast<float>(height);
    return {};
}

}  // namespace qnr::client
