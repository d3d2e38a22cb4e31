// The barriers, attachment counts and plug-in passes that the pass table
// derives, against the frame as it must run.

#include "render/renderer/passes/pass_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/renderer/frame/plugin.hpp"
#include "render/renderer/frame/render_params.hpp"
#include "render/renderer/kit/shader_interface.hpp"
#include "render/renderer/pipeline.hpp"
#include "shaders/library_shaders.hpp"

namespace vessik::render {
namespace {

constexpr VkImageLayout kUndefined = VK_IMAGE_LAYOUT_UNDEFINED;
constexpr VkImageLayout kColour = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkPipelineStageFlags kTop = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
constexpr VkPipelineStageFlags kOutput = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kFragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkPipelineStageFlags kEarlyTests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
constexpr VkAccessFlags kColourWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kShaderRead = VK_ACCESS_SHADER_READ_BIT;
constexpr VkAccessFlags kDepthRw =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

bool same(const TargetBarrier& a, const TargetBarrier& b) {
    return a.target == b.target && a.old_layout == b.old_layout && a.new_layout == b.new_layout &&
           a.src_access == b.src_access && a.dst_access == b.dst_access &&
           a.src_stages == b.src_stages && a.dst_stages == b.dst_stages;
}

TEST(PassTable, DerivesTheBarriersBeforeEveryPass) {
    using T = Target;
    const TargetBarrier undefined_to_colour = {T::Diffuse,   kUndefined, kColour, 0,
                                               kColourWrite, kTop,       kOutput};
    const TargetBarrier colour_to_read = {T::Shading,  kColour, kRead,    kColourWrite,
                                          kShaderRead, kOutput, kFragment};
    auto on = [](TargetBarrier b, Target t) {
        b.target = t;
        return b;
    };
    const std::vector<std::vector<TargetBarrier>> expected = {
        // geometry: the g-buffer starts from nothing; depth was left by the
        // transparent pass (and the UI layer) in the layout geometry takes.
        {on(undefined_to_colour, T::Diffuse), on(undefined_to_colour, T::Normals),
         on(undefined_to_colour, T::Materials)},
        // shading
        {{T::Depth, kDepth, kRead, kDepthRw, kShaderRead, kEarlyTests, kFragment},
         on(colour_to_read, T::Diffuse),
         on(colour_to_read, T::Normals),
         on(colour_to_read, T::Materials),
         on(undefined_to_colour, T::Shading)},
        // transparent
        {{T::Depth, kRead, kDepth, kShaderRead, kDepthRw, kFragment, kEarlyTests}},
        // blur 1
        {on(colour_to_read, T::Shading), on(undefined_to_colour, T::Blur)},
        // blur 2: the shading target is still read as blur 1 read it
        {on(colour_to_read, T::Blur), on(undefined_to_colour, T::Display)},
        // post: the UI layer is where every frame leaves it, whether the
        // layer was drawn before this frame or not
        {on(colour_to_read, T::Display)},
        // UI: the layer starts from nothing
        {on(undefined_to_colour, T::Ui)},
    };
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const PassBarriers barriers = barriers_before(static_cast<Pass>(p));
        const auto got = barriers.list();
        ASSERT_EQ(got.size(), expected[p].size()) << kPasses[p].name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(same(got[i], expected[p][i])) << kPasses[p].name << " barrier " << i;
        }
    }
    // After the layer, its image goes back to the layout the frame reads it
    // in; depth keeps its one layout. The frame's passes have nothing after.
    for (std::size_t p = 0; p < kPassCount; ++p) {
        const PassBarriers barriers = barriers_after(static_cast<Pass>(p));
        const auto after = barriers.list();
        if (kPasses[p].drawn == Drawn::EveryFrame) {
            EXPECT_TRUE(after.empty()) << kPasses[p].name;
            continue;
        }
        ASSERT_EQ(after.size(), 1u) << kPasses[p].name;
        EXPECT_TRUE(same(after[0], on(colour_to_read, T::Ui)));
    }
}

TEST(PassTable, RowsAreInPassOrderAndCountTheirAttachments) {
    for (std::size_t p = 0; p < kPassCount; ++p) {
        EXPECT_EQ(static_cast<std::size_t>(kPasses[p].pass), p);
    }
    struct Case {
        Pass pass;
        std::uint32_t colour;
        bool depth;
        bool swapchain;
    };
    for (const Case& c :
         {Case{Pass::Geometry, 3, true, false}, Case{Pass::Shading, 1, false, false},
          Case{Pass::Transparent, 1, true, false}, Case{Pass::Blur1, 1, false, false},
          Case{Pass::Blur2, 1, false, false}, Case{Pass::Post, 1, false, true},
          Case{Pass::Ui, 1, true, false}}) {
        EXPECT_EQ(colour_attachment_count(c.pass), c.colour) << pass_row(c.pass).name;
        EXPECT_EQ(has_depth_attachment(c.pass), c.depth) << pass_row(c.pass).name;
        EXPECT_EQ(touches_swapchain(c.pass), c.swapchain) << pass_row(c.pass).name;
    }
    // A pass is either the plug-ins' or has a full-screen shader.
    for (const PassRow& row : kPasses) {
        EXPECT_EQ(row.recorder == Recorder::Fullscreen, row.shader != nullptr) << row.name;
        EXPECT_EQ(row.recorder == Recorder::Plugins, row.sampled_count == 0) << row.name;
        // Its pipeline's failures name the shader by file: one that is not
        // listed in library_shaders.def would be named by the fallback.
        if (row.shader != nullptr) {
            EXPECT_TRUE(library_shaders::file_of(row.shader).ends_with(".frag")) << row.name;
        }
    }
    EXPECT_EQ(library_shaders::file_of(&library_shaders::post_frag), "post.frag");
    EXPECT_EQ(fullscreen_pass_count(), 4u);
}

// The full-screen passes build their sets from the rows: set 0 one
// combined image sampler per sampled target in row order, set 1 the
// parameters. Their shaders, read from the SPIR-V, must declare just that.
TEST(PassTable, FullscreenRowsBindWhatTheirShadersDeclare) {
    const auto& interfaces = library_shaders::kReflections;
    for (const PassRow& row : kPasses) {
        if (row.recorder != Recorder::Fullscreen) continue;
        const auto found =
            std::ranges::find(interfaces, row.shader, &library_shaders::Reflection::shader);
        ASSERT_NE(found, interfaces.end()) << "the " << row.name << " row's shader";
        std::size_t images = 0;
        for (const ShaderBinding& b : found->bindings) {
            const std::string where = std::string(found->name) + "'s '" + std::string(b.name) +
                                      "' (set " + std::to_string(b.set) + ", binding " +
                                      std::to_string(b.binding) + ") against the " +
                                      std::string(row.name) + " row's sampled targets";
            if (b.set == 0) {
                ++images;
                EXPECT_LT(b.binding, row.sampled_count) << where;
                EXPECT_EQ(b.type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER) << where;
            } else {
                EXPECT_EQ(b.set, 1u) << where;
                EXPECT_EQ(b.binding, 0u) << where;
                EXPECT_EQ(b.type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) << where;
                EXPECT_EQ(b.block_size, sizeof(RenderParams)) << where;
            }
        }
        EXPECT_EQ(images, row.sampled_count)
            << found->name << " declares " << images << " images in set 0; the " << row.name
            << " row samples " << int{row.sampled_count} << " targets";
    }
}

// A change reported by a plug-in that draws the UI redraws the layer before
// the very next frame, so a chat line is never missing from the frame after
// it; a change in the scene records the frames again and leaves the layer.
TEST(PassTable, ReportedChangesRecordAgainWhatThePlugInDrawsIn) {
    struct DrawsIn : Plugin {
        explicit DrawsIn(std::vector<Pass> passes) : passes(std::move(passes)) {}
        bool draws_in(Pass pass) const override {
            return std::ranges::find(passes, pass) != passes.end();
        }
        std::vector<Pass> passes;
    };
    struct Case {
        const char* what;
        std::vector<Pass> passes;
        bool frames, layer;
    };
    const Case cases[] = {
        {"text, windows and images", {Pass::Ui}, false, true},
        {"grayboxes", {Pass::Geometry}, true, false},
        {"sky", {Pass::Transparent}, true, false},
        {"both", {Pass::Geometry, Pass::Ui}, true, true},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        const Rerecord got = rerecord_for(DrawsIn(c.passes));
        EXPECT_EQ(got.frames, c.frames) << c.what;
        EXPECT_EQ(got.layer, c.layer) << c.what;
    }
    // A plug-in that does not say where it draws is taken to draw everywhere.
    const Rerecord unknown = rerecord_for(Plugin{});
    EXPECT_TRUE(unknown.frames);
    EXPECT_TRUE(unknown.layer);
}

}  // namespace
}  // namespace vessik::render
