// The ground on a real driver (lavapipe under Xvfb), under the validation
// layer with synchronisation checks, whose findings must stay empty; and the
// whole scene made there once, which checks every plug-in's descriptor
// writes against its shaders.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "client/data/terrain.hpp"
#include "client/graphics/graphics_thread.hpp"
#include "client/scene/terrain/terrain_gfx.hpp"
#include "client/state/camera.hpp"
#include "client/window/window.hpp"
#include "common/zstd_file.hpp"
#include "render/renderer/frame/renderer.hpp"
#include "render/renderer/frame/swapchain_choice.hpp"
#include "render/renderer/kit/descriptor_writer.hpp"
#include "render/renderer/kit/presets.hpp"
#include "render/renderer/kit/uniform_records.hpp"
#include "tests/support/lavapipe_device.hpp"
#include "tests/support/skip.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

const std::filesystem::path kAssets = QNR_ASSET_DIR;

class GroundOnGpu : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) QNR_SKIP_TEST("No X display to draw in");
        if (!std::filesystem::exists(kAssets / "buffers" / "sample_terrain.raw.zst"))
            QNR_SKIP_TEST("No generated assets in " << kAssets);
        if (!qnr::test::validation_layer_present())
            QNR_SKIP_TEST("The layer " << qnr::test::kValidation << " is not installed");
        // SDL's video subsystem starts once per process, so the window is shared.
        if (!window_) {
            auto loop = EventLoop::create();
            ASSERT_TRUE(loop) << loop.error().chained();
            loop_ = std::move(*loop).release();
            auto window = Window::build(*loop_, WindowOptions{false, 320, 240, 0});
            ASSERT_TRUE(window) << window.error().chained();
            window_ = new std::shared_ptr<Window>(std::move(*window));
        }
        settings_.asset_path = kAssets.string();
        settings_.vulkan_layers = {qnr::test::kValidation};
    }

    void TearDown() override { EXPECT_EQ(log_.findings(), ""); }

    qnr::test::ValidationLog log_;
    // Kept for the whole run: closing SDL and starting it again fails.
    static inline EventLoop* loop_ = nullptr;
    static inline std::shared_ptr<Window>* window_ = nullptr;
    vr::Settings settings_;
    std::atomic<bool> shutdown_{false};
    std::atomic<bool> resized_{false};
};

// Images for the geometry pass of our own, so that the depth survives the
// pass and can be copied out (the frame's own depth is cleared by later passes).
struct OffscreenGeometry {
    std::vector<vr::ImageWrap> images;
    std::vector<vr::ImageView> views;
    vr::Framebuffer framebuffer;
};

vr::RenderResult<OffscreenGeometry> offscreen_geometry(vr::Renderer& r, VkExtent2D extent) {
    OffscreenGeometry out;
    const std::array<VkFormat, 4> formats = {
        VK_FORMAT_D32_SFLOAT, VK_FORMAT_A2B10G10R10_UNORM_PACK32,
        VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_R8G8B8A8_UNORM};
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const bool depth = i == 0;
        auto image = vr::ImageWrap::create(
            r.device(), r.memory(), formats[i], extent, 1,
            depth ? vr::ImageKind::Depth : vr::ImageKind::Colour2D, VK_IMAGE_TILING_OPTIMAL,
            depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT
                  : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
            vr::Placement::Solo, "test geometry target");
        if (!image) return render_fail(image.error());
        out.images.push_back(std::move(*image));
        auto view = out.images.back().view();
        if (!view) return render_fail(view.error());
        out.views.push_back(std::move(*view));
    }
    std::array<VkImageView, 4> views{};
    for (std::size_t i = 0; i < views.size(); ++i) views[i] = out.views[i].get();
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = r.render_pass(vr::Pass::Geometry);
    info.attachmentCount = static_cast<std::uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    VkFramebuffer handle = VK_NULL_HANDLE;
    const auto& dev = r.device();
    VESSIK_VK_TRY(dev->fns().vkCreateFramebuffer(dev->handle(), &info, nullptr, &handle));
    out.framebuffer = vr::Framebuffer(dev, handle);
    return out;
}

// A copy of the asset directory made of links, less one file.
class AssetsWithout {
  public:
    explicit AssetsWithout(const std::filesystem::path& missing) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kAssets)) {
            if (!entry.is_regular_file()) continue;
            const auto relative = std::filesystem::relative(entry.path(), kAssets);
            if (relative == missing) continue;
            std::filesystem::create_directories((dir_.path() / relative).parent_path());
            std::filesystem::create_symlink(entry.path(), dir_.path() / relative);
        }
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    // Puts a file of the test's own where the missing one was.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::span<const std::uint8_t> bytes) const {
        return dir_.write(relative, bytes);
    }

  private:
    qnr::test::TempDir dir_{"qnr-assets-without"};
};

// Looking down onto the hills from 12 m up, away from the start-up boxes,
// with a camera block as the camera plug-in makes it.
struct GroundView {
    Camera camera;
    Mat4 proj{};
    CameraUniforms uniforms{};
    std::optional<vr::UniformRecords<CameraUniforms>> buffer;
};

void look_down(vr::Renderer& r, const TerrainHeights& heights, GroundView& v, float above = 12.0f,
               float pitch = -0.75f) {
    const VkExtent2D extent = r.extent();
    v.camera = Camera(extent.width, extent.height);
    const float x = 120.0f, z = 90.0f;
    v.camera.set_pose(x, terrain_height(heights, x, z) - above, z, pitch, 0.4f);
    v.proj = projection(v.camera.fov, extent.width, extent.height);
    const Camera& c = v.camera;
    v.uniforms = CameraUniforms{multiply(v.proj, c.view),
                                c.view,
                                v.proj,
                                {c.inverse_view[12], c.inverse_view[13], c.inverse_view[14], 1.0f},
                                1.0f,
                                1.0f,
                                extent.width,
                                extent.height,
                                c.fov};
    // In the renderer's camera set, as the camera plug-in puts it.
    auto buffer = vr::UniformRecords<CameraUniforms>::create(r.device(), r.memory(), "test camera");
    ASSERT_TRUE(buffer) << buffer.error().text();
    v.buffer = std::move(*buffer);
    auto written = v.buffer->write(0, v.uniforms);
    ASSERT_TRUE(written) << written.error().text();
    vr::DescriptorWriter(r.device(), r.camera_set().set)
        .buffer(0, v.buffer->handle(), v.buffer->record_size())
        .write();
    ASSERT_TRUE(r.memory().flush());
}

// Draws the ground alone into a geometry pass of our own and reads its depth back.
std::vector<float> ground_depths(vr::Renderer& r, TerrainGfx& terrain) {
    const VkExtent2D extent = r.extent();
    std::vector<float> depths;
    auto target = offscreen_geometry(r, extent);
    EXPECT_TRUE(target) << target.error().text();
    if (!target) return depths;
    auto readback = vr::HostVisibleBuffer::create(
        r.device(), r.memory(), std::uint64_t{4} * extent.width * extent.height,
        VK_BUFFER_USAGE_TRANSFER_DST_BIT, vr::Placement::Freeable, "depth read-back");
    EXPECT_TRUE(readback) << readback.error().text();
    if (!readback) return depths;
    EXPECT_TRUE(r.memory().flush());

    const auto& fns = r.device()->fns();
    const vr::ImageWrap& depth = target->images[0];
    auto drawn = r.commander().run_graphics([&](VkCommandBuffer cmd) {
        depth.transition(
            cmd, 0,
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
            VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
            VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT);
        for (std::size_t i = 1; i < target->images.size(); ++i) {
            target->images[i].transition(
                cmd, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        }
        std::array<VkClearValue, 4> clears{};
        clears[0].depthStencil = {r.reversed_depth() ? 0.0f : 1.0f, 0};
        VkRenderPassBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = r.render_pass(vr::Pass::Geometry);
        begin.framebuffer = target->framebuffer.get();
        begin.renderArea = {{0, 0}, extent};
        begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
        begin.pClearValues = clears.data();
        fns.vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
        const VkRect2D scissor{{0, 0}, extent};
        fns.vkCmdSetViewport(cmd, 0, 1, &r.viewport());
        fns.vkCmdSetScissor(cmd, 0, 1, &scissor);
        terrain.record(vr::Pass::Geometry, cmd);
        fns.vkCmdEndRenderPass(cmd);
        depth.transition(
            cmd, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
            VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
        region.imageExtent = {extent.width, extent.height, 1};
        qnr::test::record_read_back(r.device(), cmd, depth.handle(), readback->handle(), region);
    });
    EXPECT_TRUE(drawn) << drawn.error().text();
    if (!drawn) return depths;
    depths.resize(std::size_t{extent.width} * extent.height);
    std::memcpy(depths.data(), readback->block().mapped(), depths.size() * sizeof(float));
    return depths;
}

TEST_F(GroundOnGpu, HeightsFromReadBackDepthMatchTheHeightQuery) {
    auto created = vr::Renderer::create(settings_, **window_, shutdown_, resized_,
                                        TerrainGfx::kDescriptorNeeds);
    ASSERT_TRUE(created) << created.error().text();
    vr::Renderer& r = **created;
    const auto heights = load_terrain(kAssets, "sample_terrain");
    ASSERT_TRUE(heights) << heights.error().chained();
    GroundView view;
    look_down(r, *heights, view);
    if (HasFatalFailure()) return;

    // Every patch at full detail: the drawn surface is then the field itself.
    auto terrain = TerrainGfx::create_at_detail(r, *heights, view.uniforms, 0.0f);
    ASSERT_TRUE(terrain) << terrain.error().chained();
    const std::vector<float> depths = ground_depths(r, **terrain);
    ASSERT_FALSE(depths.empty());
    const VkExtent2D extent = r.extent();
    const Mat4& proj = view.proj;

    // Back from (pixel, depth) to the world: the viewport maps clip depth
    // 0..1 onto 1..0 under the reversed convention.
    int checked = 0;
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 4; ++col) {
            const std::uint32_t px = extent.width * col / 5;
            const std::uint32_t py = extent.height * (row + 3) / 8;
            const float d = depths[std::size_t{py} * extent.width + px];
            ASSERT_NE(d, r.reversed_depth() ? 0.0f : 1.0f) << "no ground at " << px << ", " << py;
            const float ndc_z = r.reversed_depth() ? 1.0f - d : d;
            const float vz = -proj[14] / (proj[10] - ndc_z);
            const float ndc_x = (static_cast<float>(px) + 0.5f) / extent.width * 2.0f - 1.0f;
            const float ndc_y = (static_cast<float>(py) + 0.5f) / extent.height * 2.0f - 1.0f;
            const float vx = ndc_x * vz / proj[0];
            const float vy = ndc_y * vz / proj[5];
            const Mat4& iv = view.camera.inverse_view;
            const float wx = iv[0] * vx + iv[4] * vy + iv[8] * vz + iv[12];
            const float wy = iv[1] * vx + iv[5] * vy + iv[9] * vz + iv[13];
            const float wz = iv[2] * vx + iv[6] * vy + iv[10] * vz + iv[14];
            EXPECT_NEAR(wy, terrain_height(*heights, wx, wz), 0.02f)
                << "at pixel " << px << ", " << py << " (world " << wx << ", " << wz << ")";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 16);
    r.device()->fns().vkDeviceWaitIdle(r.device()->handle());
}

// A rough field (each sample up to 2 m from its neighbours) seen from 60 m
// up with no bound on the error puts patches of two levels side by side by
// distance alone. Wherever a finer edge failed to fold onto its coarser neighbour,
// the edges part by up to metres and the cleared depth shows through the
// ground, which fills this whole view.
TEST_F(GroundOnGpu, PatchesOfDifferentLevelsLeaveNoCracks) {
    AssetsWithout assets("buffers/sample_terrain.raw.zst");
    std::vector<std::uint8_t> bytes(kTerrainBytes);
    std::uint32_t seed = 12345;
    for (std::size_t k = 0; k < bytes.size(); k += 2) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint16_t sample = static_cast<std::uint16_t>(20000 + (seed >> 20));
        bytes[k] = static_cast<std::uint8_t>(sample & 0xff);
        bytes[k + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    const std::vector<std::uint8_t> packed = qnr::zstd::compress(bytes, 1);
    ASSERT_EQ(std::filesystem::file_size(assets.write("buffers/sample_terrain.raw.zst", packed)),
              packed.size());
    settings_.asset_path = assets.path().string();
    auto created = vr::Renderer::create(settings_, **window_, shutdown_, resized_,
                                        TerrainGfx::kDescriptorNeeds);
    ASSERT_TRUE(created) << created.error().text();
    vr::Renderer& r = **created;
    const auto heights = load_terrain(assets.path(), "sample_terrain");
    ASSERT_TRUE(heights) << heights.error().chained();
    GroundView view;
    look_down(r, *heights, view, 60.0f, -0.95f);
    if (HasFatalFailure()) return;

    auto terrain = TerrainGfx::create_at_detail(r, *heights, view.uniforms, 1.0e9f);
    ASSERT_TRUE(terrain) << terrain.error().chained();
    std::set<int> levels;
    int folded_edges = 0;
    for (const PatchDraw& d : (*terrain)->selection().draws) {
        levels.insert(d.level);
        for (auto e : d.edges) folded_edges += e > d.level ? 1 : 0;
    }
    ASSERT_GE(levels.size(), 2u) << "the view should mix levels";
    ASSERT_GT(folded_edges, 0);

    const std::vector<float> depths = ground_depths(r, **terrain);
    ASSERT_FALSE(depths.empty());
    const float cleared = r.reversed_depth() ? 0.0f : 1.0f;
    int holes = 0;
    for (float d : depths) holes += d == cleared ? 1 : 0;
    EXPECT_EQ(holes, 0);
    r.device()->fns().vkDeviceWaitIdle(r.device()->handle());
}

// Counts the frames the renderer finishes, from any thread.
class FrameCounter : public vr::Plugin {
  public:
    vr::RenderResult<bool> update(vr::RenderParams&, const vr::RenderStats&) override {
        frames.fetch_add(1);
        return false;
    }
    std::atomic<std::uint64_t> frames{0};
};

// While the window is unmapped the graphics thread waits for the window
// system instead of drawing (or spinning); it picks up again once shown.
TEST_F(GroundOnGpu, NoFramesWhileTheWindowIsHidden) {
    auto created = vr::Renderer::create(settings_, **window_, shutdown_, resized_,
                                        TerrainGfx::kDescriptorNeeds);
    ASSERT_TRUE(created) << created.error().text();
    vr::Renderer& r = **created;
    auto counter = std::make_shared<FrameCounter>();
    r.plug(counter);
    std::thread graphics([&] {
        auto done = r.run();
        EXPECT_TRUE(done) << (done ? "" : done.error().text());
    });
    // Events reach the window only through the loop, on this thread.
    auto pump_until = [&](auto condition, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            loop_->poll([](const input::WindowEvent&) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    };
    const auto never = [] { return false; };
    SDL_Window* raw = (*window_)->raw();

    EXPECT_TRUE(pump_until([&] { return counter->frames.load() >= 2; }, std::chrono::seconds(60)));
    SDL_HideWindow(raw);
    EXPECT_TRUE(pump_until([&] { return !(*window_)->drawable(); }, std::chrono::seconds(10)));
    // A frame begun before the window went may still end.
    pump_until(never, std::chrono::milliseconds(500));
    const std::uint64_t hidden = counter->frames.load();
    pump_until(never, std::chrono::milliseconds(1500));
    EXPECT_EQ(counter->frames.load(), hidden);

    SDL_ShowWindow(raw);
    EXPECT_TRUE(
        pump_until([&] { return counter->frames.load() > hidden; }, std::chrono::seconds(60)));
    shutdown_.store(true);
    graphics.join();
}

// Settings a player changes while the frame loop runs: each vsync value
// re-creates the swapchain with its present mode, a tonemapper re-makes the
// post pipelines, and a brightness or a scale re-records every image, all
// without a finding of the validation layer.
TEST_F(GroundOnGpu, SettingsChangedWhileRunningTakeEffectCleanly) {
    auto created = vr::Renderer::create(settings_, **window_, shutdown_, resized_,
                                        TerrainGfx::kDescriptorNeeds);
    ASSERT_TRUE(created) << created.error().text();
    vr::Renderer& r = **created;
    auto counter = std::make_shared<FrameCounter>();
    r.plug(counter);
    // The settings the frame loop picks up, and the present mode it had when
    // it picked up the one before (read on its own thread).
    std::mutex mutex;
    std::optional<vr::Settings> pending;
    std::vector<VkPresentModeKHR> modes;
    r.watch_settings([&]() -> std::optional<vr::Settings> {
        std::lock_guard lock(mutex);
        modes.push_back(r.present_mode());
        return std::exchange(pending, std::nullopt);
    });
    std::thread graphics([&] {
        auto done = r.run();
        EXPECT_TRUE(done) << (done ? "" : done.error().text());
    });
    const auto frames_after = [&](std::uint64_t count) {
        const std::uint64_t target = counter->frames.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (counter->frames.load() < target && std::chrono::steady_clock::now() < deadline) {
            loop_->poll([](const input::WindowEvent&) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return counter->frames.load() >= target;
    };
    const auto mode_now = [&] {
        std::lock_guard lock(mutex);
        return modes.back();
    };
    ASSERT_TRUE(frames_after(2));
    vr::Settings next = settings_;
    std::vector<std::pair<vr::Vsync, VkPresentModeKHR>> seen;
    for (const vr::Vsync vsync : {vr::Vsync::On, vr::Vsync::Off, vr::Vsync::Auto}) {
        next.vsync = vsync;
        next.brightness += 0.5f;
        next.tonemapper = next.tonemapper == vr::Tonemapper::Reinhard ? vr::Tonemapper::Clamp
                                                                      : vr::Tonemapper::Reinhard;
        next.render_scale = {false, next.render_scale.value == 1.0f ? 0.5f : 1.0f};
        {
            std::lock_guard lock(mutex);
            pending = next;
        }
        ASSERT_TRUE(frames_after(3)) << vr::variant_name(vsync);
        seen.emplace_back(vsync, mode_now());
    }
    shutdown_.store(true);
    graphics.join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, VK_PRESENT_MODE_FIFO_KHR);
    for (const auto& [vsync, mode] : seen) {
        std::cout << "vsync " << vr::variant_name(vsync) << ": " << vr::present_mode_name(mode)
                  << "\n";
    }
}

// A full-screen pass draws only its own triangle: a plug-in's pipeline made
// for one would never be drawn, so it is refused with both shaders named.
TEST_F(GroundOnGpu, PluginPipelinesAreRefusedForFullScreenPasses) {
    auto created = vr::Renderer::create(settings_, **window_, shutdown_, resized_);
    ASSERT_TRUE(created) << created.error().text();
    vr::Renderer& r = **created;
    vr::PipelineDescription description =
        vr::presets::opaque_geometry("horizon.vert", "horizon.frag", {r.camera_set().layout});
    ASSERT_TRUE(r.create_pipeline(description)) << "the geometry pass is the plug-ins'";
    description.pass = vr::Pass::Blur2;
    auto refused = r.create_pipeline(description);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("horizon.vert / horizon.frag is for the blur 2 pass"),
              std::string::npos)
        << refused.error().text();
}

TEST_F(GroundOnGpu, MissingAssetEndsSetUpWithTheObjectsMessage) {
    struct Case {
        const char* missing;
        const char* chain;
    };
    const Case cases[] = {
        {"buffers/sample_terrain.raw.zst",
         "Failed to create terrain: Failed to load uniform texel buffer for terrain: "},
        {"textures/lawn_normal_BC7.dds.zst",
         "Failed to create terrain: Failed to load texture: lawn_normal_BC7: "},
        {"shaders/terrain.vert.spv",
         "Failed to create terrain: Failed to create render pipeline for terrain rendering: "},
        {"shaders/horizon.frag.spv",
         "Failed to create horizon: Failed to create render pipeline for horizon: "},
        {"shaders/graybox.vert.spv",
         "Failed to create graybox rendering: Failed to create pipeline for graybox rendering: "},
        {"meshes/graybox/cube_graybox.mesh",
         "failed to create a graybox: Failed to load mesh for graybox: "},
    };
    Config full;
    full.graphics.renderer = settings_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        // The state reads its own terrain and fonts from the full set; only
        // the renderer looks in the one with a file missing.
        auto state = State::create(full);
        ASSERT_TRUE(state) << state.error().chained();
        const AssetsWithout assets(c.missing);
        auto config = std::make_shared<Config>(full);
        config->graphics.renderer.asset_path = assets.path().string();

        ::testing::internal::CaptureStderr();
        run_graphics(config, *state, *window_);
        const std::string reported = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(reported.find(std::string("error: Graphics system failed: ") + c.chain),
                  std::string::npos)
            << reported;
        EXPECT_TRUE((*state)->shutdown.load());
    }
}

// Every plug-in writes its set through a writer that knows the set its
// shaders declare: one that leaves a binding out, writes another kind to it
// or binds less than its block panics while the scene is made, naming the
// shader's binding and the C++ line.
TEST_F(GroundOnGpu, EveryPlugInBindsWhatItsShadersDeclare) {
    const qnr::test::TempDir cache("qnr-cache");
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    Config config;
    config.graphics.renderer = settings_;
    auto state = State::create(config);
    ASSERT_TRUE(state) << state.error().chained();
    auto renderer = setup_graphics(config, *state, **window_);
    ::unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(renderer) << renderer.error().chained();
}

}  // namespace
}  // namespace qnr::client
