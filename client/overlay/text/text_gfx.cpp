/*
 * Draws the UI's texts on the graphics thread. create loads each font's atlas, texture and image
 * view, makes a host-visible vertex buffer, writes every font into one descriptor set and builds
 * one pipeline per font. update lays the texts out again only when the UI's text_dirty flag was
 * set, upload copies the glyph vertices into the buffer, and record draws each laid-out run with
 * its own viewport, scissor and depth. resize lays out and uploads at once, and surface_changed
 * rebuilds the pipelines.
 */
#include "client/overlay/text/text_gfx.hpp"

#include <span>
#include <string>

#include "client/overlay/ui_draw.hpp"
#include "common/log.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"

namespace qnr::client {
namespace {

// The specialization constant of text.frag that names its font (0 and 1 are
// the UI's depth convention and gamma rule).
constexpr std::uint32_t kFontConstant = 2;

using vessik::render::RenderError;

}  // namespace

// Every step can fail: the first failure is returned with a message naming the step and the font,
// and the half-built object is released when the shared pointer goes out of scope.
Result<std::shared_ptr<TextGfx>> TextGfx::create(vessik::render::Services& services, UiView ui) {
    namespace vr = vessik::render;
    std::shared_ptr<TextGfx> gfx(new TextGfx(std::move(ui)));
    gfx->device_ = services.device();

    auto sampler = services.create_sampler(vr::samplers::kUiPixels);
    if (!sampler)
        return fail("Failed to create sampler for text rendering", sampler.error().to_error());
    gfx->sampler_ = std::move(*sampler);

    vr::ResourceManager& resources = services.resources();
    const std::filesystem::path& assets = resources.asset_path();
    for (std::size_t font = 0; font < kFontAtlasNames.size(); ++font) {
        const std::string name(kFontAtlasNames[font]);
        auto atlas = load_font_atlas(assets, font);
        if (!atlas) {
            // Only an Open-stage error is reported as failing to open the .bin file; every other
            // stage is reported as a deserialization failure.
            if (atlas.error().stage == DataFileError::Stage::Open) {
                return fail("Failed to open " + name + ".bin for font rendering",
                            atlas.error().error);
            }
            return fail("Failed to deserialize " + name + " for font rendering",
                        atlas.error().error);
        }
        // Layout divides by the line height; an atlas without one is broken.
        if (!(atlas->line_height > 0.0f)) {
            return fail("Failed to deserialize " + name + " for font rendering",
                        Error("the atlas has no positive line height"));
        }
        // The atlas, texture and view of one font share index `font`, which is also that font's
        // descriptor binding and pipeline.
        gfx->fonts_[font] = std::move(*atlas);
        auto texture = resources.load_texture(name);
        if (!texture)
            return fail("Failed to load " + name + " font texture", texture.error().to_error());
        gfx->textures_[font] = std::move(*texture);
        auto view = vr::ResourceManager::image_view(*gfx->textures_[font]);
        if (!view) {
            return fail("Failed to get image view on " + name + " font texture",
                        view.error().to_error());
        }
        gfx->views_[font] = std::move(*view);
    }

    // The buffer holds kMaxGlyphVertices glyph vertices; the layout's vertex list is reserved to
    // the same count below.
    auto buffer = vr::HostVisibleBuffer::create(
        services.device(), services.memory(), kMaxGlyphVertices * sizeof(GlyphVertex),
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vr::Placement::Freeable, "Text Glyph Vertices");
    if (!buffer) {
        return fail("Failed to create host visible buffer for font glyph vertices",
                    buffer.error().to_error());
    }
    gfx->vertices_.emplace(std::move(*buffer));

    auto set = services.create_descriptor_set(kTextSet.bindings());
    if (!set) {
        return fail("Failed to create descriptor set for font rendering", set.error().to_error());
    }
    gfx->set_ = std::move(*set);
    // The bindings follow the order of kFontAtlasNames, so binding i samples the view loaded for
    // atlas i.
    constexpr std::array<vr::SetBinding, kFontAtlasNames.size()> kFonts = {
        kTextSet["font0"], kTextSet["font1"], kTextSet["font2"], kTextSet["font3"]};
    vr::DescriptorWriter writer(gfx->device_, gfx->set_.set, kTextSet.view());
    for (std::size_t i = 0; i < kFonts.size(); ++i) {
        writer.image(kFonts[i], gfx->sampler_.get(), gfx->views_[i].get());
    }
    writer.write();

    // The pipelines take the set's layout, so they are made only after the set exists.
    if (auto made = gfx->make_pipeline(services); !made) {
        return fail("Failed to create render pipeline for font rendering", made.error().to_error());
    }

    // No layout yet: the UI starts with its text marked changed, so the
    // first update lays out.
    gfx->viewport_ = services.viewport();
    // The buffer's capacity up front: a longer text later never grows it.
    gfx->layout_.vertices.reserve(kMaxGlyphVertices);
    return gfx;
}

vessik::render::RenderStatus TextGfx::make_pipeline(vessik::render::Services& services) {
    namespace vr = vessik::render;
    // Each pipeline is alike except for the font constant in text.frag. They share the set layout
    // and a vertex-stage float push constant, the depth.
    for (std::uint32_t font = 0; font < pipelines_.size(); ++font) {
        vr::PipelineDescription description =
            vr::presets::ui("text.vert", "text.frag", {set_.layout.get()}, services);
        // Each GlyphVertex is read from binding 0 as three 32-bit unsigned words, at offsets 0, 4
        // and 8.
        description.vertex_input = vr::VertexInput{sizeof(GlyphVertex),
                                                   {{0, 0, VK_FORMAT_R32_UINT, 0},
                                                    {1, 0, VK_FORMAT_R32_UINT, 4},
                                                    {2, 0, VK_FORMAT_R32_UINT, 8}}};
        description.push_constants = {{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(float)}};
        auto& constants = description.fragment_specialization;
        // The preset's own constants are kept. The font's constant is added beside them, in a list
        // made fresh when the preset gave none.
        if (!constants) constants.emplace();
        constants->add(kFontConstant, font);
        auto pipeline = services.create_pipeline(description);
        if (!pipeline) return vr::render_fail(pipeline.error());
        pipelines_[font] = std::move(*pipeline);
    }
    return {};
}

// A changed surface only rebuilds the pipelines. The fonts, buffer, set and layout stay as they
// were.
vessik::render::RenderStatus TextGfx::surface_changed(vessik::render::Services& services) {
    return make_pipeline(services);
}

void TextGfx::relayout() {
    // layout_text rewrites layout_ (vertices and draws) and placements_ from the UI's texts,
    // measured against the current viewport size.
    layout_text(ui_.ui(), fonts_, viewport_.width, viewport_.height, layout_, placements_);
}

vessik::render::RenderResult<bool> TextGfx::update(vessik::render::RenderParams&,
                                                   const vessik::render::RenderStats&) {
    // Cleared before the layout reads the texts, so a change made meanwhile
    // marks the next frame again instead of being lost.
    if (!ui_.ui().text_dirty.exchange(false)) return false;
    relayout();
    return true;
}

vessik::render::RenderStatus TextGfx::upload() {
    // The whole vertex list goes in from offset 0, where record binds the buffer.
    return vertices_->write_array<GlyphVertex>(0, layout_.vertices);
}

vessik::render::RenderStatus TextGfx::resize(std::uint32_t width, std::uint32_t height) {
    viewport_.width = static_cast<float>(width);
    viewport_.height = static_cast<float>(height);
    // As in update, the flag is cleared before the layout reads the texts. A change marked after
    // this point stays marked for the next update.
    ui_.ui().text_dirty.store(false);
    relayout();
    // The renderer waited for the device before re-creating, and the
    // re-recorded buffers use the new layout from their first frame on, so
    // its vertices must be in place before that frame rather than after it.
    return upload();
}

void TextGfx::record(vessik::render::Pass pass, VkCommandBuffer cmd) {
    // All font pipelines share one pass, so pipelines_[0] stands for them. With no draws, nothing
    // is bound at all.
    if (pass != pipelines_[0].pass || layout_.draws.empty()) return;
    const vessik::render::DeviceFunctions& fn = device_->fns();
    // The pipelines' layouts are alike, so the set and the push constant
    // stay bound across a change of pipeline.
    const VkPipelineLayout layout = pipelines_[0].layout.get();
    fn.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set_.set, 0,
                               nullptr);
    const VkBuffer buffer = vertices_->handle();
    const VkDeviceSize offset = 0;
    fn.vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
    std::optional<std::uint8_t> bound;
    for (const TextDraw& draw : layout_.draws) {
        const auto command = text_draw_command(draw, viewport_);
        // A draw without a command is skipped before any binding is done for it.
        if (!command) continue;
        // bound starts empty, so the first drawn run always binds a pipeline. For example, runs in
        // fonts 0, 0, 1 bind twice.
        if (bound != draw.font) {
            fn.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                 pipelines_[draw.font % pipelines_.size()].pipeline.get());
            bound = draw.font;
        }
        fn.vkCmdSetViewport(cmd, 0, 1, &command->viewport);
        fn.vkCmdSetScissor(cmd, 0, 1, &command->scissor);
        // The depth comes from the draw's order and is pushed anew for each run.
        const float depth = text_depth(draw.order);
        fn.vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(depth), &depth);
        fn.vkCmdDraw(cmd, draw.vertex_count, 1, draw.first_vertex, 0);
    }
    // Each run set its own viewport and scissor, so the whole window is restored for whatever
    // records after the text.
    restore_full_window(fn, cmd, viewport_);
}

}  // namespace qnr::client
