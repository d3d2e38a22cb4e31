// The library's full-screen passes run on lavapipe over small images of
// known values and are read back: tonemapping and sRGB encoding (in the
// second blur, with the bloom added), the bloom's bright filter, the post
// pass's scaling and UI composite, and deferred shading against the same
// formulas on the CPU.

#include "render/renderer/fullscreen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "render/renderer/frame/render_params.hpp"
#include "render/renderer/library_shaders.hpp"
#include "render/renderer/memory/backend.hpp"
#include "render/renderer/setup/vulkan_setup.hpp"
#include "render/renderer/upload.hpp"
#include "tests/support/lavapipe_device.hpp"

namespace vessik::render {
namespace {

using qnr::test::LavapipeDevice;

// The swapchain's format in these tests, and so the output format of the
// second blur and of the post pass: floats, so that no quantisation hides
// an error.
constexpr VkFormat kOutputFormat = VK_FORMAT_R32G32B32A32_SFLOAT;

float half_to_float(std::uint16_t h) {
    const int sign = h >> 15;
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    float value;
    if (exponent == 0) {
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    }
    return sign ? -value : value;
}

std::uint16_t float_to_half(float f) {
    // Round to nearest for the normal range the tests use.
    if (f == 0.0f) return 0;
    const std::uint16_t sign = f < 0 ? 0x8000 : 0;
    f = std::fabs(f);
    int exponent = 0;
    const float m = std::frexp(f, &exponent);  // f = m * 2^exponent, m in [0.5, 1)
    const int e = exponent + 14;
    const int mantissa = static_cast<int>(std::lround((m * 2.0f - 1.0f) * 1024.0f));
    if (mantissa == 1024) return static_cast<std::uint16_t>(sign | ((e + 1) << 10));
    return static_cast<std::uint16_t>(sign | (e << 10) | mantissa);
}

using Rgb = std::array<float, 3>;

std::uint32_t pack_a2b10g10r10(const Rgb& c) {
    auto q = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 1023.0f));
    };
    return q(c[0]) | q(c[1]) << 10 | q(c[2]) << 20 | 3u << 30;
}
Rgb unpack_a2b10g10r10(std::uint32_t p) {
    return {(p & 1023) / 1023.0f, ((p >> 10) & 1023) / 1023.0f, ((p >> 20) & 1023) / 1023.0f};
}

class Fullscreen : public LavapipeDevice {
  protected:
    void SetUp() override {
        LavapipeDevice::SetUp();
        if (!ready()) return;
        const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        auto params = HostVisibleBuffer::create(
            device(), *memory_,
            element_stride(sizeof(RenderParams), element_alignment(device()->limits(), usage)),
            usage, Placement::Permanent, "Render Parameter Uniforms");
        ASSERT_TRUE(params) << params.error().text();
        params_.emplace(std::move(*params));
        auto passes = RenderPasses::create(device(), kOutputFormat);
        ASSERT_TRUE(passes) << passes.error().text();
        passes_.emplace(std::move(*passes));
    }

    void TearDown() override {
        pipelines_.clear();
        views_.clear();
        no_bloom_.reset();
        no_ui_.reset();
        passes_.reset();
        params_.reset();
        LavapipeDevice::TearDown();
    }

    FullscreenPipelines& pipelines(bool reversed_depth, bool needs_gamma, int tonemapper = 0) {
        auto made =
            FullscreenPipelines::create(device(), setup_->descriptor_pool.get(), *passes_, *params_,
                                        {reversed_depth, needs_gamma, tonemapper});
        EXPECT_TRUE(made) << made.error().text();
        pipelines_.push_back(std::make_unique<FullscreenPipelines>(std::move(*made)));
        return *pipelines_.back();
    }

    void set_params(const RenderParams& params) {
        ASSERT_TRUE(params_->write_one(0, params));
        ASSERT_TRUE(memory_->flush());
    }

    // An image of `width` x `height` texels filled with `bytes` and left in
    // shader-read layout.
    ImageWrap input(VkFormat format, std::uint32_t width, const void* bytes, std::size_t size,
                    std::uint32_t height = 1) {
        const bool depth = format == VK_FORMAT_D32_SFLOAT;
        auto image = ImageWrap::create(device(), *memory_, format, {width, height}, 1,
                                       depth ? ImageKind::Depth : ImageKind::Colour2D,
                                       VK_IMAGE_TILING_OPTIMAL,
                                       VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                       Placement::Freeable, "test input");
        EXPECT_TRUE(image) << image.error().text();
        std::memcpy(staging_->block().mapped(), bytes, size);
        staging_->block().mark_dirty();
        EXPECT_TRUE(memory_->flush());
        VkBufferImageCopy region{};
        region.imageSubresource = {image_aspect(image->kind()), 0, 0, 1};
        region.imageExtent = {width, height, 1};
        auto ok = commander_->run_graphics([&](VkCommandBuffer cmd) {
            image->transition(cmd, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                              VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            device()->fns().vkCmdCopyBufferToImage(cmd, staging_->handle(), image->handle(),
                                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                                   &region);
            image->transition(
                cmd, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        });
        EXPECT_TRUE(ok) << ok.error().text();
        return std::move(*image);
    }

    // Runs `pass` over a `width` x `height` target of `format` and returns
    // its texels, row by row, as 4 floats each. Passes that draw the scene
    // cover only `scene` (the whole target unless given), as the renderer
    // records them at a resolution scale below 1.
    std::vector<std::array<float, 4>> render(const FullscreenPipelines& pipelines, Pass pass,
                                             VkFormat format, std::uint32_t width,
                                             std::uint32_t height = 1,
                                             std::optional<VkExtent2D> scene = std::nullopt,
                                             float light_factor = 1.0f) {
        const DeviceFunctions& fn = device()->fns();
        const VkExtent2D full{width, height};
        const VkExtent2D area = scene.value_or(full);
        const VkExtent2D drawn = pass_row(pass).area == Area::Scene ? area : full;
        auto target =
            ImageWrap::create(device(), *memory_, format, {width, height}, 1, ImageKind::Colour2D,
                              VK_IMAGE_TILING_OPTIMAL,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                              Placement::Freeable, "test target");
        EXPECT_TRUE(target) << target.error().text();
        auto view = target->view();
        EXPECT_TRUE(view) << view.error().text();
        const VkImageView view_handle = view->get();
        VkFramebufferCreateInfo fb_info{};
        fb_info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fb_info.renderPass = passes_->get(pass);
        fb_info.attachmentCount = 1;
        fb_info.pAttachments = &view_handle;
        fb_info.width = width;
        fb_info.height = height;
        fb_info.layers = 1;
        VkFramebuffer fb_handle = VK_NULL_HANDLE;
        EXPECT_EQ(fn.vkCreateFramebuffer(device()->handle(), &fb_info, nullptr, &fb_handle),
                  VK_SUCCESS);
        Framebuffer framebuffer(device(), fb_handle);

        const std::size_t texel = format == VK_FORMAT_R32G32B32A32_SFLOAT ? 16 : 8;
        const std::uint32_t texels = width * height;
        auto readback = HostVisibleBuffer::create(device(), *memory_, texels * texel,
                                                  VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                  Placement::Freeable, "test read-back");
        EXPECT_TRUE(readback) << readback.error().text();

        auto ok = commander_->run_graphics([&](VkCommandBuffer cmd) {
            target->transition(cmd, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                               VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                               VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
            const VkClearValue clear{};
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = passes_->get(pass);
            begin.framebuffer = framebuffer.get();
            begin.renderArea = {{0, 0}, full};
            begin.clearValueCount = 1;
            begin.pClearValues = &clear;
            fn.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
            const VkViewport viewport{
                0, 0, static_cast<float>(drawn.width), static_cast<float>(drawn.height), 0, 1};
            const VkRect2D scissor{{0, 0}, drawn};
            fn.vkCmdSetViewport(cmd, 0, 1, &viewport);
            fn.vkCmdSetScissor(cmd, 0, 1, &scissor);
            pipelines.record(cmd, pass, area, full, light_factor);
            fn.vkCmdEndRenderPass(cmd);
            target->transition(
                cmd, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {width, height, 1};
            record_read_back(cmd, target->handle(), readback->handle(), region);
        });
        EXPECT_TRUE(ok) << ok.error().text();

        std::vector<std::array<float, 4>> out(texels);
        const std::byte* base = readback->block().mapped();
        for (std::uint32_t i = 0; i < texels; ++i) {
            if (texel == 16) {
                std::memcpy(out[i].data(), base + i * 16, 16);
            } else {  // half floats
                std::uint16_t h[4];
                std::memcpy(h, base + i * 8, 8);
                for (int c = 0; c < 4; ++c) out[i][c] = half_to_float(h[c]);
            }
        }
        return out;
    }

    // A shading-target-like image of grey values: one row, or one column.
    ImageWrap hdr_input(const std::vector<Rgb>& values, bool column = false) {
        std::vector<std::uint16_t> texels;
        for (const Rgb& v : values) {
            for (float c : v) texels.push_back(float_to_half(c));
            texels.push_back(float_to_half(1.0f));
        }
        const auto n = static_cast<std::uint32_t>(values.size());
        return input(VK_FORMAT_R16G16B16A16_SFLOAT, column ? 1 : n, texels.data(),
                     texels.size() * 2, column ? n : 1);
    }

    // A UI layer of premultiplied texels (colour times alpha, then alpha).
    ImageWrap layer_input(const std::vector<std::array<float, 4>>& texels) {
        std::vector<std::uint16_t> halves;
        for (const auto& t : texels) {
            for (float c : t) halves.push_back(float_to_half(c));
        }
        return input(VK_FORMAT_R16G16B16A16_SFLOAT, static_cast<std::uint32_t>(texels.size()),
                     halves.data(), halves.size() * 2);
    }

    // Points the second blur at `scene` and at a bloom of nothing, so that
    // it tonemaps the scene alone.
    void tonemap(FullscreenPipelines& p, const ImageWrap& scene, std::uint32_t width) {
        auto view = scene.view();
        ASSERT_TRUE(view);
        no_bloom_.emplace(hdr_input(std::vector<Rgb>(width, Rgb{0.0f, 0.0f, 0.0f})));
        auto bloom_view = no_bloom_->view();
        ASSERT_TRUE(bloom_view);
        p.write_image(Pass::Blur2, 0, view->get());
        p.write_image(Pass::Blur2, 1, bloom_view->get());
        views_.push_back(std::move(*view));
        views_.push_back(std::move(*bloom_view));
    }

    // Points the post pass at `scene` and a UI layer that covers nothing.
    void post(FullscreenPipelines& p, const ImageWrap& scene, std::uint32_t width) {
        auto view = scene.view();
        ASSERT_TRUE(view);
        no_ui_.emplace(layer_input(std::vector<std::array<float, 4>>(width, {0, 0, 0, 0})));
        auto ui_view = no_ui_->view();
        ASSERT_TRUE(ui_view);
        p.write_image(Pass::Post, 0, view->get());
        p.write_image(Pass::Post, 1, ui_view->get());
        views_.push_back(std::move(*view));
        views_.push_back(std::move(*ui_view));
    }

    std::optional<HostVisibleBuffer> params_;
    std::optional<RenderPasses> passes_;
    std::optional<ImageWrap> no_bloom_;
    std::optional<ImageWrap> no_ui_;
    std::vector<ImageView> views_;
    std::vector<std::unique_ptr<FullscreenPipelines>> pipelines_;
};

Rgb grey(float v) {
    return {v, v, v};
}

TEST_F(Fullscreen, TonemappersAndSrgbEncoding) {
    const std::vector<Rgb> values = {grey(2.5f),  grey(-0.1f), grey(1.0f), grey(0.18f), grey(0.37f),
                                     grey(0.13f), grey(0.08f), grey(0.5f), grey(0.002f)};
    ImageWrap source = hdr_input(values);

    const Rgb blue{0, 0, 1}, cyan{0, 1, 1}, magenta{1, 0, 1};
    struct Case {
        int tonemapper;
        bool gamma;
        std::size_t texel;
        Rgb expected;
        float tolerance;
    };
    const float half_err = 2e-3f;  // the input is stored in half floats
    const Case cases[] = {
        {0, false, 0, grey(1.0f), 0},             // Clamp 2.5 -> 1
        {0, false, 1, grey(0.0f), 0},             // Clamp -0.1 -> 0
        {1, false, 2, grey(0.5f), 1e-6f},         // Reinhard 1 -> 0.5
        {2, false, 2, grey(0.63212f), 1e-4f},     // Exposure 1 -> 1 - 1/e
        {3, false, 2, grey(0.21404f), 1e-4f},     // HLG 1 -> 0.5, sRGB-decoded
        {4, false, 3, blue, 0},                   // Falsecolor 0.18: level 0
        {4, false, 4, cyan, 0},                   // 0.37: level 1
        {4, false, 5, blue, 0},                   // 0.13: level -0.47 truncates to 0
        {4, false, 6, magenta, 0},                // 0.08: level -1, modulo 6 is 5
        {7, false, 2, grey(0.5f), 1e-6f},         // out of range -> Reinhard
        {0, true, 7, grey(0.735357f), half_err},  // sRGB encoding of 0.5
        {0, true, 8, grey(0.02584f), half_err},   // the linear segment: 12.92 x
    };
    FullscreenPipelines& p = pipelines(true, false);
    tonemap(p, source, static_cast<std::uint32_t>(values.size()));
    for (const Case& c : cases) {
        // The block's copy says otherwise: the pipeline's constant decides.
        RenderParams params{};
        params.tonemapper = (c.tonemapper + 1) % 5;
        set_params(params);
        ASSERT_TRUE(p.build_pipelines(*passes_, {true, c.gamma, c.tonemapper}, VK_NULL_HANDLE));
        const auto out =
            render(p, Pass::Blur2, kOutputFormat, static_cast<std::uint32_t>(values.size()));
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(out[c.texel][ch], c.expected[ch], c.tolerance)
                << "tonemapper " << c.tonemapper << " gamma " << c.gamma << " texel " << c.texel
                << " channel " << ch;
        }
    }
}

// The brightness setting: the light is multiplied by 2^brightness before
// the tonemapper, and a factor of 1 changes no bit.
TEST_F(Fullscreen, TheTonemappingScalesTheLightFirst) {
    ImageWrap source = hdr_input({grey(0.5f), grey(1.0f), grey(0.37f)});
    set_params(RenderParams{});
    FullscreenPipelines& p = pipelines(true, false);
    tonemap(p, source, 3);
    ASSERT_TRUE(p.build_pipelines(*passes_, {true, false, 1}, VK_NULL_HANDLE));  // Reinhard
    const auto twice = render(p, Pass::Blur2, kOutputFormat, 3, 1, std::nullopt, 2.0f);
    EXPECT_NEAR(twice[0][0], 0.5f, 1e-6f);  // 1 / (1 + 1)
    const auto quarter = render(p, Pass::Blur2, kOutputFormat, 3, 1, std::nullopt, 0.25f);
    EXPECT_NEAR(quarter[1][1], 0.2f, 1e-6f);                                    // 0.25 / 1.25
    ASSERT_TRUE(p.build_pipelines(*passes_, {true, true, 3}, VK_NULL_HANDLE));  // HLG, encoded
    const auto unit = render(p, Pass::Blur2, kOutputFormat, 3);
    EXPECT_EQ(unit[1][0], 0.5f);  // 0.5 x sqrt(1), exactly
    EXPECT_GT(render(p, Pass::Blur2, kOutputFormat, 3, 1, std::nullopt, 2.0f)[2][0], unit[2][0]);
}

// The bloom is added to the scene as blending it into the half-float
// shading target did (rounded to half floats), then tonemapped.
TEST_F(Fullscreen, TheSecondBlurAddsTheBloomBeforeTonemapping) {
    ImageWrap scene = hdr_input({grey(0.5f), grey(0.25f)});
    auto scene_view = scene.view();
    ASSERT_TRUE(scene_view);
    // 0.1 has no exact half float: the sum is rounded once, as the blend's was.
    ImageWrap bloom = hdr_input({grey(0.25f), grey(0.1f)});
    auto bloom_view = bloom.view();
    ASSERT_TRUE(bloom_view);
    RenderParams params{};
    params.bloom_cliff = 0.0f;  // the centre tap alone
    set_params(params);
    FullscreenPipelines& p = pipelines(true, false, 0);  // clamp: the sum as it is
    p.write_image(Pass::Blur2, 0, scene_view->get());
    p.write_image(Pass::Blur2, 1, bloom_view->get());
    const auto out = render(p, Pass::Blur2, kOutputFormat, 2);
    EXPECT_EQ(out[0][0], 0.75f);
    const float rounded = half_to_float(float_to_half(0.25f + half_to_float(float_to_half(0.1f))));
    EXPECT_EQ(out[1][0], rounded);
}

TEST_F(Fullscreen, BrightFilterPassesOneSeventhOfWhite) {
    ImageWrap source = hdr_input({grey(1.0f)});
    auto view = source.view();
    ASSERT_TRUE(view);
    FullscreenPipelines& p = pipelines(true, false);
    p.write_image(Pass::Blur1, 0, view->get());
    struct Case {
        float strength, level, expected;
    };
    // m = g / (g + 6) = 1/7 for white; c * m / (c * m + 1) = 1/8 with only
    // the centre tap (bloom_cliff 0). Nothing passes with strength and level 0;
    // level 1 passes everything: 1 / 2.
    for (const Case c : {Case{1, 0, 0.125f}, Case{0, 0, 0.0f}, Case{0, 1, 0.5f}}) {
        RenderParams params{};
        params.bloom_strength = c.strength;
        params.blur_level = c.level;
        params.bloom_cliff = 0.0f;
        set_params(params);
        const auto out = render(p, Pass::Blur1, VK_FORMAT_R16G16B16A16_SFLOAT, 1);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(out[0][ch], c.expected, 1e-3f);
    }
}

TEST_F(Fullscreen, AScaledSceneReadsNothingBeyondItsArea) {
    // Half the targets' width holds the scene; the texel just beyond it is
    // a bright one an earlier frame at the full scale left there.
    std::vector<Rgb> values(16, grey(0.0f));
    values[8] = grey(1000.0f);
    RenderParams params{};
    params.bloom_strength = 1.0f;
    params.bloom_cliff = 1.0f;
    set_params(params);
    // Clamp: the bright texel would show as 1.
    FullscreenPipelines& p = pipelines(true, false, 0);

    ImageWrap row = hdr_input(values);
    auto row_view = row.view();
    ASSERT_TRUE(row_view);
    p.write_image(Pass::Blur1, 0, row_view->get());
    post(p, row, 16);
    ImageWrap column = hdr_input(values, true);
    auto column_view = column.view();
    ASSERT_TRUE(column_view);
    p.write_image(Pass::Blur2, 0, column_view->get());
    p.write_image(Pass::Blur2, 1, column_view->get());

    struct Case {
        Pass pass;
        std::uint32_t width, height;
        VkExtent2D scene;
    } cases[] = {
        {Pass::Blur1, 16, 1, {8, 1}},  // horizontal taps
        {Pass::Blur2, 1, 16, {1, 8}},  // vertical taps
        {Pass::Post, 16, 1, {8, 1}},   // the bilinear scale-up to the whole image
    };
    for (const Case& c : cases) {
        // The first blur writes a half-float target, the others the
        // swapchain's format.
        const VkFormat format =
            c.pass == Pass::Blur1 ? VK_FORMAT_R16G16B16A16_SFLOAT : kOutputFormat;
        const auto out = render(p, c.pass, format, c.width, c.height, c.scene);
        // Blurs draw only the scene's area; the post pass draws everything.
        const std::size_t drawn = c.pass == Pass::Post ? out.size() : 8;
        for (std::size_t i = 0; i < drawn; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(out[i][ch], 0.0f) << pass_row(c.pass).name << " texel " << i;
            }
        }
    }

    // The check has teeth: drawn over the whole target, the texels next to
    // the bright one do pick it up.
    const auto whole = render(p, Pass::Blur1, VK_FORMAT_R16G16B16A16_SFLOAT, 16);
    EXPECT_GT(whole[7][0], 0.0f);
}

TEST_F(Fullscreen, ThePostPassScalesTheSceneUpBilinearly) {
    // A ramp over the scene's eight texels, drawn over sixteen.
    std::vector<Rgb> values(16, grey(0.0f));
    for (int i = 0; i < 8; ++i) values[i] = grey(0.1f * static_cast<float>(i));
    ImageWrap source = hdr_input(values);
    set_params(RenderParams{});
    FullscreenPipelines& p = pipelines(true, false, 0);
    post(p, source, 16);
    const auto out = render(p, Pass::Post, kOutputFormat, 16, 1, VkExtent2D{8, 1});
    // Output texel j samples the scene at (j + 0.5) / 2 texels, kept half a
    // texel inside its edges.
    for (std::size_t j = 0; j < out.size(); ++j) {
        const float at = std::clamp((static_cast<float>(j) + 0.5f) / 2.0f, 0.5f, 7.5f);
        EXPECT_NEAR(out[j][0], 0.1f * (at - 0.5f), 4e-3f) << "texel " << j;
    }
}

// The UI layer holds premultiplied colour: post puts it over the scene as
// the UI's own blending over the swapchain image did, and where it covers
// nothing the scene passes through unchanged.
TEST_F(Fullscreen, ThePostPassCompositesTheUiLayer) {
    ImageWrap scene = hdr_input({grey(0.8f), grey(0.8f), grey(0.8f), grey(0.3f)});
    auto scene_view = scene.view();
    ASSERT_TRUE(scene_view);
    ImageWrap layer = layer_input({{0.0f, 0.0f, 0.0f, 0.0f},
                                   {0.25f, 0.5f, 0.0f, 0.5f},
                                   {0.75f, 0.5f, 0.25f, 1.0f},
                                   {0.0f, 0.0f, 0.0f, 0.5f}});
    auto layer_view = layer.view();
    ASSERT_TRUE(layer_view);
    FullscreenPipelines& p = pipelines(true, false);
    p.write_image(Pass::Post, 0, scene_view->get());
    p.write_image(Pass::Post, 1, layer_view->get());
    const auto out = render(p, Pass::Post, kOutputFormat, 4);
    const std::array<Rgb, 4> expected = {
        grey(0.8f),                            // nothing over it
        Rgb{0.25f + 0.4f, 0.5f + 0.4f, 0.4f},  // half covered
        Rgb{0.75f, 0.5f, 0.25f},               // covered
        grey(0.15f),                           // a half-transparent black window
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(out[i][ch], expected[i][ch], 1e-3f) << "texel " << i << " channel " << ch;
        }
    }
    EXPECT_EQ(out[0][0], half_to_float(float_to_half(0.8f)));  // bit for bit
}

// The CPU version of the shading, for the reference values.
struct GBufferTexel {
    float depth;
    Rgb albedo;
    Rgb normal;                     // encoded n * 0.5 + 0.5
    std::array<float, 4> material;  // roughness, metallicity, ao, cavity
};

Rgb normalize3(Rgb v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
float dot3(const Rgb& a, const Rgb& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Rgb shade_reference(const GBufferTexel& t, float u, const RenderParams& p, bool reversed) {
    const float near = reversed ? 1.0f : 0.0f, far = reversed ? 0.0f : 1.0f;
    // The images are one texel high, so v is 0.5 and clip y 0.
    const std::array<float, 4> cl = {u * 2 - 1, 0.0f, (t.depth - near) / (far - near), 1};
    std::array<float, 4> pos{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) pos[r] += p.inv_projection[c * 4 + r] * cl[c];
    }
    const Rgb V = normalize3({-pos[0], -pos[1], -pos[2]});
    const float roughness = t.material[0], metal = t.material[1], ao = t.material[2],
                cavity = t.material[3];
    const Rgb N = normalize3({t.normal[0] * 2 - 1, t.normal[1] * 2 - 1, t.normal[2] * 2 - 1});
    Rgb diffuse, colour;
    for (int i = 0; i < 3; ++i) {
        diffuse[i] = t.albedo[i] * (1 - metal) * ao;
        colour[i] = p.ambient * diffuse[i];
    }
    for (int l = 0; l < 2; ++l) {
        const Rgb light = {p.dlight_irradiances[l][0], p.dlight_irradiances[l][1],
                           p.dlight_irradiances[l][2]};
        if (light == Rgb{0, 0, 0}) continue;
        const Rgb light_colour = normalize3(light);
        const float intensity = (light[0] + light[1] + light[2]) / 3;
        const Rgb L = {p.dlight_directions[l][0], p.dlight_directions[l][1],
                       p.dlight_directions[l][2]};
        const float lambert = std::max(0.0f, dot3(L, N));
        Rgb H = {V[0] + L[0], V[1] + L[1], V[2] + L[2]};
        float ggx_scale = 0;
        std::array<float, 3> F{};
        if (std::sqrt(dot3(H, H)) >= 0.00001f) {
            H = normalize3(H);
            const float dotLH = std::min(std::max(dot3(L, H), 0.0f), 0.9999f);
            const float dotNH = std::max(dot3(N, H), 0.0f), dotNL = std::max(dot3(N, L), 0.0f),
                        dotNV = std::max(dot3(N, V), 0.0f);
            const float alpha = roughness * roughness, a2 = alpha * alpha;
            const float denom = dotNH * dotNH * (a2 - 1) + 1;
            if (denom != 0) {
                const float D = a2 / (3.14159265f * denom * denom);
                const float k = (alpha + 2 * roughness + 1) / 8;
                auto mix = [](float a, float b, float w) { return a + (b - a) * w; };
                const float G = dotNL / (mix(dotNL, 1, k) * mix(dotNV, 1, k));
                for (int i = 0; i < 3; ++i) {
                    const float F0 = mix(0.04f, t.albedo[i], metal) * cavity * light_colour[i];
                    F[i] = mix(std::pow(1 - dotLH, 5.0f), 1, F0);
                }
                ggx_scale = D * G / 4;
            }
        }
        for (int i = 0; i < 3; ++i) {
            colour[i] += diffuse[i] * lambert * light[i];
            colour[i] += ggx_scale * F[i] * intensity;
        }
    }
    for (float& c : colour) c = std::min(c, 65504.0f) / p.white_level;
    return colour;
}

TEST_F(Fullscreen, DeferredShadingMatchesTheFormulas) {
    // Stored values are what the shader reads: 10-bit normals and albedo,
    // 8-bit materials, float depth.
    std::vector<GBufferTexel> texels = {
        {0.25f, {0.8f, 0.5f, 0.2f}, {0.5f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}},
        {0.5f, {0.3f, 0.6f, 0.9f}, {0.5f, 1.0f, 0.5f}, {0.8f, 0.0f, 0.5f, 0.5f}},
        {0.75f, {0.9f, 0.9f, 0.9f}, {0.85f, 0.5f, 0.85f}, {0.3f, 1.0f, 1.0f, 1.0f}},
    };
    const auto width = static_cast<std::uint32_t>(texels.size());
    std::vector<float> depth;
    std::vector<std::uint32_t> albedo, normals, materials;
    for (GBufferTexel& t : texels) {
        depth.push_back(t.depth);
        albedo.push_back(pack_a2b10g10r10(t.albedo));
        t.albedo = unpack_a2b10g10r10(albedo.back());
        normals.push_back(pack_a2b10g10r10(t.normal));
        t.normal = unpack_a2b10g10r10(normals.back());
        std::uint32_t m = 0;
        for (int i = 0; i < 4; ++i) {
            const auto q = static_cast<std::uint32_t>(std::lround(t.material[i] * 255.0f));
            m |= q << (8 * i);
            t.material[i] = q / 255.0f;
        }
        materials.push_back(m);
    }
    ImageWrap depth_image = input(VK_FORMAT_D32_SFLOAT, width, depth.data(), depth.size() * 4);
    ImageWrap albedo_image =
        input(VK_FORMAT_A2B10G10R10_UNORM_PACK32, width, albedo.data(), albedo.size() * 4);
    ImageWrap normal_image =
        input(VK_FORMAT_A2B10G10R10_UNORM_PACK32, width, normals.data(), normals.size() * 4);
    ImageWrap material_image =
        input(VK_FORMAT_R8G8B8A8_UNORM, width, materials.data(), materials.size() * 4);
    std::vector<ImageView> views;
    for (const ImageWrap* image : {&depth_image, &albedo_image, &normal_image, &material_image}) {
        auto view = image->view();
        ASSERT_TRUE(view) << view.error().text();
        views.push_back(std::move(*view));
    }

    RenderParams base{};
    // A perspective-like inverse: x and y scaled, z carried into w.
    base.inv_projection = {1.2f, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 0, 1.5f, 0, 0, -1, 0.5f};
    base.ambient = 0.3f;
    base.white_level = 2.0f;
    base.dlight_directions[0] = {0.0f, 0.0f, 1.0f, 0.0f};
    base.dlight_directions[1] = {0.6f, 0.0f, 0.8f, 0.0f};

    struct Case {
        const char* what;
        Rgb light0, light1;
    };
    const Case cases[] = {
        {"no light: ambient alone", {0, 0, 0}, {0, 0, 0}},
        {"first light exactly zero is skipped", {0, 0, 0}, {3.0f, 2.5f, 2.0f}},
        {"two lights", {1.0f, 1.0f, 1.0f}, {3.0f, 2.5f, 2.0f}},
        {"over half-float range is limited before the white level", {1e6f, 1e6f, 1e6f}, {0, 0, 0}},
    };
    for (bool reversed : {true, false}) {
        FullscreenPipelines& p = pipelines(reversed, false);
        for (std::uint32_t b = 0; b < 4; ++b) p.write_image(Pass::Shading, b, views[b].get());
        for (const Case& c : cases) {
            RenderParams params = base;
            params.dlight_irradiances[0] = {c.light0[0], c.light0[1], c.light0[2], 0};
            params.dlight_irradiances[1] = {c.light1[0], c.light1[1], c.light1[2], 0};
            set_params(params);
            const auto out = render(p, Pass::Shading, VK_FORMAT_R16G16B16A16_SFLOAT, width);
            for (std::uint32_t i = 0; i < width; ++i) {
                const float u = (i + 0.5f) / width;
                const Rgb expected = shade_reference(texels[i], u, params, reversed);
                for (int ch = 0; ch < 3; ++ch) {
                    // Half-float output: about three significant digits.
                    EXPECT_NEAR(out[i][ch], expected[ch], 2e-3f * std::max(1.0f, expected[ch]))
                        << c.what << ", texel " << i << ", channel " << ch
                        << (reversed ? ", reversed depth" : ", normal depth");
                }
            }
        }
    }
}

TEST_F(Fullscreen, PipelinesRefuseABlendModeCountThatIsNotThePasss) {
    PipelineDescription description;
    description.vertex_shader = "test.vert";
    description.fragment_shader = "test.frag";
    description.blend_modes = {BlendMode::Off, BlendMode::Off};
    description.pass = Pass::Geometry;
    const PipelineTarget target{passes_->get(Pass::Geometry), true};
    auto made = build_pipeline(device(), description, VK_NULL_HANDLE, VK_NULL_HANDLE, target);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), RenderError::Kind::General);
    EXPECT_NE(made.error().text().find("2 blend modes"), std::string::npos) << made.error().text();
    EXPECT_NE(made.error().text().find("3 colour attachments"), std::string::npos);
}

// Leaving out the depth state in a pass with a depth attachment would build
// a pipeline the driver may take but must not be given; the caller hears of
// it instead. The shaders are real, so the old path would have gone through.
TEST_F(Fullscreen, PipelinesWithoutDepthStateAreRefusedInPassesWithDepth) {
    const DeviceFunctions& fn = device()->fns();
    auto make_module = [&](std::span<const std::uint32_t> words) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size_bytes();
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(fn.vkCreateShaderModule(device()->handle(), &info, nullptr, &module), VK_SUCCESS);
        return ShaderModule(device(), module);
    };
    const ShaderModule vertex = make_module(library_shaders::fullscreen_vert());
    const ShaderModule fragment = make_module(library_shaders::post_frag());

    for (const Pass pass : {Pass::Geometry, Pass::Transparent, Pass::Ui}) {
        ASSERT_TRUE(has_depth_attachment(pass));
        PipelineDescription description;
        description.vertex_shader = "fullscreen.vert";
        description.fragment_shader = "post.frag";
        description.blend_modes.assign(colour_attachment_count(pass), BlendMode::Off);
        description.pass = pass;
        description.depth = std::nullopt;
        const PipelineTarget target{passes_->get(pass), true};
        auto made = build_pipeline(device(), description, vertex.get(), fragment.get(), target);
        ASSERT_FALSE(made) << pass_row(pass).name;
        EXPECT_EQ(made.error().kind(), RenderError::Kind::General);
        EXPECT_NE(made.error().text().find("depth attachment"), std::string::npos)
            << made.error().text();
        EXPECT_NE(made.error().text().find("post.frag"), std::string::npos);
    }
    // The full-screen passes have none, and their pipelines need no depth state.
    EXPECT_FALSE(has_depth_attachment(Pass::Shading));
    EXPECT_FALSE(has_depth_attachment(Pass::Post));
}

}  // namespace
}  // namespace vessik::render
