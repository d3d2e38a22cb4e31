#pragma once
// The frame's passes, one row each, in the order they run. Everything else
// about a pass is derived from its row: the render pass and its clear
// values, the framebuffers, the barriers before it, the descriptor writes of
// a full-screen pass, the colour-attachment count a pipeline must blend into
// and the descriptor budget of the library's own passes. A new pass is a new
// row here (and its shader); nothing else names the passes one by one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "render/renderer/library_shaders.hpp"
#include "render/renderer/vk.hpp"

namespace vessik::render {

enum class Pass : std::uint8_t { Geometry, Shading, Transparent, Blur1, Blur2, Post, Ui };

// Every image a pass can draw into or sample. All but the last are the
// render targets the renderer owns (in this order); the swapchain image is
// the presented one and is not among them.
enum class Target : std::uint8_t {
    Depth,
    Diffuse,
    Normals,
    Materials,
    Shading,
    Blur,
    Display,
    Ui,
    Swapchain
};
inline constexpr std::size_t kTargetCount = static_cast<std::size_t>(Target::Swapchain);

enum class Load : std::uint8_t { Clear, Keep };
enum class Store : std::uint8_t { Keep, Discard };

struct Attachment {
    Target target;
    Load load;
    Store store;
};

// Sampled images are read through a linear sampler, except depth: filtering
// it would blend surfaces at silhouettes, and many devices cannot filter D32.
struct Sampled {
    Target target;
};

// Who fills the pass: every plug-in in plug order, or one full-screen
// triangle of the library's own.
enum class Recorder : std::uint8_t { Plugins, Fullscreen };

// The SPIR-V of a full-screen pass's fragment shader, built into the library.
using LibraryShader = std::span<const std::uint32_t> (*)();
// The specialization constants a full-screen shader takes: none, the depth
// convention's range, what the display needs (the surface's gamma rule and
// the tonemapper), or how the scene meets the window (read texel for texel
// at the full scale, or scaled up below it: the record picks one of the two
// pipelines).
enum class Constants : std::uint8_t { None, DepthRange, Display, Scaling };
// Full-screen passes blend their triangle into the destination or replace it.
enum class Blend : std::uint8_t { Replace, Add };
// The value a cleared depth attachment starts from: the far plane of the
// depth convention, or 0 under either (the UI draws by its own order).
enum class DepthClear : std::uint8_t { Far, Zero };
// Where a pass draws: the scene's part of the targets (the top-left corner
// the resolution scale leaves), or the whole presented image.
enum class Area : std::uint8_t { Scene, Full };
// When a pass runs: in every frame's command buffer, or as a layer drawn in
// a command buffer of its own, submitted before a frame only when what it
// draws changed. A layer leaves its images in the layout the frame's passes
// last use them in, so the frame reads them alike whether it ran or not.
enum class Drawn : std::uint8_t { EveryFrame, Layer };

// At most: depth and the three g-buffer targets (geometry), four sampled
// images (shading).
inline constexpr std::size_t kMaxAttachments = 4;
inline constexpr std::size_t kMaxSampled = 4;

struct PassRow {
    Pass pass;
    std::string_view name;
    std::array<Attachment, kMaxAttachments> attachments;
    std::uint8_t attachment_count;
    // In binding order of the full-screen shader's set 0.
    std::array<Sampled, kMaxSampled> sampled;
    std::uint8_t sampled_count;
    Recorder recorder;
    LibraryShader shader = nullptr;
    Constants constants = Constants::None;
    Blend blend = Blend::Replace;
    DepthClear depth_clear = DepthClear::Far;
    Area area = Area::Scene;
    Drawn drawn = Drawn::EveryFrame;

    constexpr std::span<const Attachment> attachment_list() const {
        return {attachments.data(), attachment_count};
    }
    constexpr std::span<const Sampled> sampled_list() const {
        return {sampled.data(), sampled_count};
    }
};

namespace pass_rows {
using T = Target;
constexpr Load C = Load::Clear;
constexpr Load L = Load::Keep;
constexpr Store S = Store::Keep;
constexpr Store D = Store::Discard;
}  // namespace pass_rows

// The images a pass samples are never among its attachments: the store at
// the end of a subpass is a write that nothing orders after the fragment
// shader's sampled reads. The second blur adds the bloom and tonemaps, so
// the display values are made at the scene's size; post is the one pass at
// the window's size: it brings them to it (texel for texel at the full
// scale, scaled up below it) and composites the UI layer over them, which
// the UI pass draws only when the UI changed.
inline constexpr auto kPasses = [] {
    using namespace pass_rows;
    return std::to_array<PassRow>({
        {Pass::Geometry,
         "geometry",
         {{{T::Depth, C, S}, {T::Diffuse, C, S}, {T::Normals, C, S}, {T::Materials, C, S}}},
         4,
         {},
         0,
         Recorder::Plugins},
        {Pass::Shading,
         "shading",
         {{{T::Shading, C, S}}},
         1,
         {{{T::Depth}, {T::Diffuse}, {T::Normals}, {T::Materials}}},
         4,
         Recorder::Fullscreen,
         &library_shaders::shade_frag,
         Constants::DepthRange},
        {Pass::Transparent,
         "transparent",
         {{{T::Depth, L, D}, {T::Shading, L, S}}},
         2,
         {},
         0,
         Recorder::Plugins},
        {Pass::Blur1,
         "blur 1",
         {{{T::Blur, C, S}}},
         1,
         {{{T::Shading}}},
         1,
         Recorder::Fullscreen,
         &library_shaders::blur1_frag},
        {Pass::Blur2,
         "blur 2",
         {{{T::Display, C, S}}},
         1,
         {{{T::Shading}, {T::Blur}}},
         2,
         Recorder::Fullscreen,
         &library_shaders::blur2_frag,
         Constants::Display},
        {Pass::Post,
         "post",
         {{{T::Swapchain, C, S}}},
         1,
         {{{T::Display}, {T::Ui}}},
         2,
         Recorder::Fullscreen,
         &library_shaders::post_frag,
         Constants::Scaling,
         Blend::Replace,
         DepthClear::Far,
         Area::Full},
        {Pass::Ui,
         "UI",
         {{{T::Depth, C, D}, {T::Ui, C, S}}},
         2,
         {},
         0,
         Recorder::Plugins,
         nullptr,
         Constants::None,
         Blend::Replace,
         DepthClear::Zero,
         Area::Full,
         Drawn::Layer},
    });
}();

// Everything sized or counted by the passes takes it from the rows.
inline constexpr std::size_t kPassCount = kPasses.size();

// A row's place is its pass's value: pass_row and every loop over the rows
// rely on it.
static_assert(
    [] {
        for (std::size_t p = 0; p < kPassCount; ++p) {
            if (kPasses[p].pass != static_cast<Pass>(p)) return false;
        }
        return true;
    }(),
    "the rows of kPasses follow the order of the Pass enum");

constexpr const PassRow& pass_row(Pass pass) {
    return kPasses[static_cast<std::size_t>(pass)];
}

// Colour attachments a pipeline drawing in the pass must blend into.
constexpr std::uint32_t colour_attachment_count(Pass pass) {
    std::uint32_t n = 0;
    for (const Attachment& a : pass_row(pass).attachment_list()) n += a.target != Target::Depth;
    return n;
}

// Whether the pass has a depth attachment, which every pipeline drawing in
// it must then describe.
constexpr bool has_depth_attachment(Pass pass) {
    for (const Attachment& a : pass_row(pass).attachment_list()) {
        if (a.target == Target::Depth) return true;
    }
    return false;
}

constexpr bool touches_swapchain(Pass pass) {
    for (const Attachment& a : pass_row(pass).attachment_list()) {
        if (a.target == Target::Swapchain) return true;
    }
    return false;
}

constexpr std::size_t fullscreen_pass_count() {
    std::size_t n = 0;
    for (const PassRow& row : kPasses) n += row.recorder == Recorder::Fullscreen;
    return n;
}

// One image barrier that a pass needs before it begins, derived from the
// uses of its images by the passes before it.
struct TargetBarrier {
    Target target;
    VkImageLayout old_layout;
    VkImageLayout new_layout;
    VkAccessFlags src_access;
    VkAccessFlags dst_access;
    VkPipelineStageFlags src_stages;
    VkPipelineStageFlags dst_stages;
};

// The barriers before `pass`, in target order. A target's first use in a
// frame starts from the undefined layout when the pass clears it (its old
// contents are not wanted), unless its last use in the frame before left it
// in the very layout this use wants (the depth buffer, which every use
// keeps in one layout). Later uses change the layout where it differs from
// the previous use's; between two attachment uses in the same layout the
// passes' own dependencies order them. A layer is not part of the frame's
// sequence: the frame's passes do not see its uses, and the layer itself
// starts from where the frame before left its images (barriers_after takes
// them back there).
struct PassBarriers {
    std::array<TargetBarrier, kMaxAttachments + kMaxSampled> barriers;
    std::size_t count = 0;
    constexpr std::span<const TargetBarrier> list() const { return {barriers.data(), count}; }
};

namespace pass_table_detail {

struct Use {
    bool used = false;
    bool attachment = false;
    Load load = Load::Keep;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkAccessFlags access = 0;
    VkPipelineStageFlags stages = 0;
};

constexpr Use use_in(Pass pass, Target target) {
    const PassRow& row = pass_row(pass);
    for (const Attachment& a : row.attachment_list()) {
        if (a.target != target) continue;
        if (target == Target::Depth) {
            return {true,
                    true,
                    a.load,
                    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT};
        }
        return {true,
                true,
                a.load,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    }
    for (const Sampled& s : row.sampled_list()) {
        if (s.target != target) continue;
        return {true,
                false,
                Load::Keep,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_SHADER_READ_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT};
    }
    return {};
}

constexpr bool is_layer(std::size_t pass) {
    return kPasses[pass].drawn == Drawn::Layer;
}

// The target's last use by the frame's own passes (not by a layer): the
// layout it rests in between frames.
constexpr Use frame_last_use(Target target) {
    for (std::size_t q = kPassCount; q-- > 0;) {
        if (is_layer(q)) continue;
        const Use last = use_in(static_cast<Pass>(q), target);
        if (last.used) return last;
    }
    return {};
}

}  // namespace pass_table_detail

constexpr PassBarriers barriers_before(Pass pass) {
    using pass_table_detail::Use;
    using pass_table_detail::use_in;
    PassBarriers out;
    const std::size_t p = static_cast<std::size_t>(pass);
    const bool layer = pass_table_detail::is_layer(p);
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        const Target target = static_cast<Target>(t);
        const Use now = use_in(pass, target);
        if (!now.used) continue;
        Use before;
        for (std::size_t q = p; !layer && q-- > 0;) {
            if (pass_table_detail::is_layer(q)) continue;
            before = use_in(static_cast<Pass>(q), target);
            if (before.used) break;
        }
        if (!before.used) {
            // First use this frame (or in the layer): what the frame before left.
            const Use last = pass_table_detail::frame_last_use(target);
            if (last.layout == now.layout) continue;
            if (now.load == Load::Clear) {
                out.barriers[out.count++] = {
                    target,     VK_IMAGE_LAYOUT_UNDEFINED,         now.layout, 0,
                    now.access, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, now.stages};
                continue;
            }
            before = last;
        }
        if (before.layout == now.layout) continue;
        out.barriers[out.count++] = {target,     before.layout, now.layout, before.access,
                                     now.access, before.stages, now.stages};
    }
    return out;
}

// The barriers after a layer's pass: its images go back to the layout the
// frame's passes left them in, so that a frame reads them alike whether
// the layer was drawn before it or not. None after a pass of the frame.
constexpr PassBarriers barriers_after(Pass pass) {
    using pass_table_detail::Use;
    using pass_table_detail::use_in;
    PassBarriers out;
    if (!pass_table_detail::is_layer(static_cast<std::size_t>(pass))) return out;
    for (std::size_t t = 0; t < kTargetCount; ++t) {
        const Target target = static_cast<Target>(t);
        const Use now = use_in(pass, target);
        if (!now.used) continue;
        const Use rest = pass_table_detail::frame_last_use(target);
        if (!rest.used || rest.layout == now.layout) continue;
        out.barriers[out.count++] = {target,      now.layout, rest.layout, now.access,
                                     rest.access, now.stages, rest.stages};
    }
    return out;
}

}  // namespace vessik::render
