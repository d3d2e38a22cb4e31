// The whole base of the renderer on a real driver (Mesa lavapipe on our
// machines) with the validation layer on: instance, device, memory manager,
// uploads read back, images. The layer writes its findings to a file, which
// must stay empty. Skipped where no Vulkan device or layer exists.

#include <gtest/gtest.h>

#include <numeric>

#include "common/log.hpp"
#include "render/renderer/image_wrap.hpp"
#include "render/renderer/setup/vulkan_setup.hpp"
#include "render/renderer/upload.hpp"
#include "tests/support/lavapipe_device.hpp"
#include "tests/support/skip.hpp"

namespace vessik::render {
namespace {

using qnr::test::kValidation;
using qnr::test::validation_layer_present;
using qnr::test::ValidationLog;

// Three floats and a 32-bit id make a 16-byte record with no padding. Each uploaded copy is
// compared byte for byte.
struct Vertex {
    float position[3];
    std::uint32_t id;
};

// Before each test, skips when no Vulkan loader or validation layer is present, so machines
// without them report a skip rather than a failure.
class Lavapipe : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Loader::open()) QNR_SKIP_TEST("No Vulkan loader (libvulkan.so.1) on this machine");
        if (!validation_layer_present()) {
            QNR_SKIP_TEST("The layer " << kValidation << " is not installed");
        }
    }
};

TEST_F(Lavapipe, SetUpUploadAndReadBackUnderValidation) {
    // The log is opened before the inner block and read after it closes. Every Vulkan object is
    // destroyed in between, so findings raised during teardown are counted too.
    ValidationLog validation;
    std::vector<std::string> reports;
    // Keeps the message of each log record whose level compares at or below Warn. Each kept
    // message fails the test at the end.
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        if (r.level <= qnr::log::Level::Warn) reports.emplace_back(r.message);
    });
    {
        Settings settings;
        settings.vulkan_layers = {kValidation};
        settings.vulkan_debug_output = true;
        settings.vulkan_log_level = VulkanLogLevel::Warning;

        // With no window, setup runs without a surface, which is why the surface handle is
        // expected to be null.
        auto setup = VulkanSetup::create(settings, nullptr);
        // Only a missing or unsuitable device counts as a skip. Any other failure fails the test,
        // showing the chained error and the last log report.
        if (!setup && (setup.error() == RenderError::Kind::NoSuitableDevice ||
                       setup.error() == RenderError::Kind::DeviceNotSuitable)) {
            QNR_SKIP_TEST("No suitable Vulkan device on this machine");
        }
        ASSERT_TRUE(setup) << setup.error().to_error().chained() << "\n"
                           << (reports.empty() ? "" : reports.back());
        EXPECT_TRUE(setup->instance->has_debug_report());
        EXPECT_FALSE(setup->surface.handle());
        EXPECT_TRUE(setup->descriptor_pool);
        EXPECT_TRUE(setup->semaphores.image_available);
        const DevicePtr* device = &setup->device;
        const PhysicalDevice* physical = &setup->physical;
        ASSERT_NE((*device)->graphics_queue(), VK_NULL_HANDLE);
        ASSERT_NE((*device)->transfer_queue(), VK_NULL_HANDLE);

        // The memory manager works from the device's memory properties and limits, and it owns
        // every allocation made below.
        MemoryManager memory(std::make_shared<VulkanMemoryBackend>(*device), physical->memory,
                             physical->properties.limits);
        auto staging = create_staging_buffer(*device, memory);
        ASSERT_TRUE(staging) << staging.error().text();
        // Three frames of command buffers, checked just below.
        auto commander = Commander::create(*device, 3);
        ASSERT_TRUE(commander) << commander.error().text();
        EXPECT_EQ(commander->frame_buffers().size(), 3u);
        // Every new_from_data call goes through this uploader, which copies through the staging
        // buffer with the commander's commands.
        Uploader uploader{*device, memory, *commander, *staging};

        // Vertex records: stride is the record size.
        std::vector<Vertex> vertices(1000);
        // Every record holds different values, so a misplaced record changes the bytes read back.
        for (std::uint32_t i = 0; i < vertices.size(); ++i) {
            vertices[i] = {{float(i), float(i) * 0.5f, -float(i)}, i};
        }
        auto vbuf = new_from_data<Vertex>(
            uploader, vertices,
            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            Placement::Freeable, "vertices");
        ASSERT_TRUE(vbuf) << vbuf.error().to_error().chained();
        const auto bytes = qnr::test::read_back(*device, memory, *commander, *vbuf);
        // 1000 records of 16 bytes come back as 16000 bytes, because the stride is the record
        // size.
        ASSERT_EQ(bytes.size(), vertices.size() * sizeof(Vertex));
        EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), bytes.size()), 0);

        // Uniform records sit at the device's offset alignment.
        const std::uint64_t align = physical->properties.limits.minUniformBufferOffsetAlignment;
        struct Odd {
            std::uint8_t b[20];
        };
        std::vector<Odd> odd(3);
        // Record i is filled with byte i+1, so every byte of record 2 is 3.
        for (std::size_t i = 0; i < odd.size(); ++i) std::fill_n(odd[i].b, 20, std::uint8_t(i + 1));
        auto ubuf = new_from_data<Odd>(
            uploader, odd, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            Placement::Freeable, "uniforms");
        ASSERT_TRUE(ubuf) << ubuf.error().text();
        // The stride is the spacing between records. For example, with alignment 64 and stride 64
        // the buffer is 192 bytes, and byte 147, the last of record 2, must read 3.
        const std::uint64_t stride = element_stride(sizeof(Odd), align);
        EXPECT_EQ(ubuf->size(), 3 * stride);
        const auto ubytes = qnr::test::read_back(*device, memory, *commander, *ubuf);
        ASSERT_EQ(ubytes.size(), 3 * stride);
        EXPECT_EQ(ubytes[2 * stride + 19], 3);

        // Exactly the staging buffer's size goes; one record more does not.
        std::vector<std::uint32_t> big(kStagingBufferSize / 4);
        std::iota(big.begin(), big.end(), 0u);
        auto full = new_from_data<std::uint32_t>(
            uploader, big, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
            Placement::Freeable, "full");
        ASSERT_TRUE(full) << full.error().text();
        const auto fbytes = qnr::test::read_back(*device, memory, *commander, *full);
        ASSERT_EQ(fbytes.size(), kStagingBufferSize);
        EXPECT_EQ(std::memcmp(fbytes.data(), big.data(), fbytes.size()), 0);
        // One more value is 4 bytes past the staging buffer, so the upload must fail.
        big.push_back(0);
        EXPECT_FALSE(new_from_data<std::uint32_t>(uploader, big, VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                                  Placement::Freeable, "too big"));

        // A texture filled through a transfer and a solo depth target.
        auto texture = ImageWrap::create(
            *device, memory, VK_FORMAT_R8G8B8A8_UNORM, {16, 16}, 1, ImageKind::Colour2D,
            VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
            Placement::Freeable, "texture");
        ASSERT_TRUE(texture) << texture.error().text();
        auto texture_view = texture->view();
        ASSERT_TRUE(texture_view) << texture_view.error().text();
        // The first 256 values are 1024 bytes, which is 16×16 texels of 4 bytes each. They are
        // written to staging and flushed before the copy reads them.
        ASSERT_TRUE(staging->writer().write_all(std::as_bytes(std::span(big.data(), 256))));
        ASSERT_TRUE(memory.flush());
        auto filled = commander->run_upload([&](VkCommandBuffer commands) {
            // Moving from the undefined layout discards the old contents. That is harmless here,
            // because the copy overwrites every texel.
            texture->transition(commands, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                                VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            // A zeroed region starts at buffer offset 0, and its zero row length and height read
            // the buffer as tightly packed rows of 16 texels.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {16, 16, 1};
            (*device)->fns().vkCmdCopyBufferToImage(commands, staging->handle(), texture->handle(),
                                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                                    &region);
            // After the copy, the texture moves to the read-only layout for the fragment stage and
            // waits on the transfer write.
            texture->transition(
                commands, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        });
        ASSERT_TRUE(filled) << filled.error().text();

        // The depth image is created with Solo placement and no extra usage flags, and a view must
        // still be made from it.
        auto depth =
            ImageWrap::create(*device, memory, VK_FORMAT_D32_SFLOAT, {64, 48}, 1, ImageKind::Depth,
                              VK_IMAGE_TILING_OPTIMAL, 0, Placement::Solo, "Depth");
        ASSERT_TRUE(depth) << depth.error().text();
        auto depth_view = depth->view();
        ASSERT_TRUE(depth_view) << depth_view.error().text();

        // 64 bytes seen as R32G32B32A32 texels of 16 bytes each hold 4 texels.
        auto texel =
            HostVisibleBuffer::create(*device, memory, 64, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT,
                                      Placement::Permanent, "texels");
        ASSERT_TRUE(texel) << texel.error().text();
        auto texel_view = texel->view(VK_FORMAT_R32G32B32A32_SFLOAT);
        ASSERT_TRUE(texel_view) << texel_view.error().text();

        // Logs usage while all the allocations above are still alive.
        memory.log_usage();
    }
    // Read only after the inner block has torn everything down.
    EXPECT_EQ(validation.findings(), "");
    for (const auto& r : reports) ADD_FAILURE() << "debug report:" << r;
}

// Proves the clean run above means something: a real finding reaches the file.
TEST_F(Lavapipe, ValidationFindingsReachTheFile) {
    ValidationLog validation;
    {
        Settings settings;
        settings.vulkan_layers = {kValidation};
        auto instance = Instance::create(settings, nullptr);
        ASSERT_TRUE(instance) << instance.error().text();
        auto physical = choose_physical_device(**instance, VK_NULL_HANDLE, settings);
        if (!physical) QNR_SKIP_TEST(physical.error().text());
        auto device = Device::create(*instance, *physical);
        ASSERT_TRUE(device) << device.error().text();
        // Invalid usage: a pool must allow at least one set.
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // Vulkan requires maxSets to be greater than zero, so this creation is invalid usage that
        // the layer must report.
        info.maxSets = 0;
        info.poolSizeCount = 1;
        info.pPoolSizes = &size;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        const auto& fn = (*device)->fns();
        // Destroys the pool only if the driver created one anyway.
        if (fn.vkCreateDescriptorPool((*device)->handle(), &info, nullptr, &pool) == VK_SUCCESS)
            fn.vkDestroyDescriptorPool((*device)->handle(), pool, nullptr);
    }
    EXPECT_NE(validation.findings().find("maxSets"), std::string::npos) << validation.findings();
}

// Lets each test choose what the extension query and surface creation return. Surface creation
// fails with "no display" unless a test sets it.
class FakeWindow final : public Window {
  public:
    std::expected<std::vector<std::string>, std::string> extensions;
    std::expected<VkSurfaceKHR, std::string> surface = std::unexpected("no display");

    std::expected<std::vector<std::string>, std::string> instance_extensions() const override {
        return extensions;
    }
    std::expected<VkSurfaceKHR, std::string> create_surface(VkInstance,
                                                            PFN_vkGetInstanceProcAddr) override {
        return surface;
    }
    DrawableSize drawable_size() const override { return {800, 600}; }
    void show() override {}
    void hide() override {}
    void wait_for_change(std::chrono::milliseconds) override {}
};

TEST_F(Lavapipe, WindowFailuresBecomeTheirKinds) {
    FakeWindow window;
    // A failed extension query becomes a WindowCreation error and keeps the window's message
    // unchanged.
    window.extensions = std::unexpected("SDL_Vulkan_GetInstanceExtensions failed");
    auto no_list = VulkanSetup::create(Settings{}, &window);
    ASSERT_FALSE(no_list);
    EXPECT_EQ(no_list.error().kind(), RenderError::Kind::WindowCreation);
    EXPECT_EQ(no_list.error().text(), "SDL_Vulkan_GetInstanceExtensions failed");

    // An extension that the instance does not offer is reported by name, with revision 0.
    window.extensions = std::vector<std::string>{"VK_KHR_surface", "VK_QNR_imaginary_surface"};
    auto missing = VulkanSetup::create(Settings{}, &window);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "Vulkan Extensions Missing: 'Extension VK_QNR_imaginary_surface (revision 0)'");

    // With only a known extension listed, setup goes on to create the surface, and that failure
    // becomes SurfaceCreation with the window's text.
    window.extensions = std::vector<std::string>{"VK_KHR_surface"};
    auto no_surface = VulkanSetup::create(Settings{}, &window);
    ASSERT_FALSE(no_surface);
    EXPECT_EQ(no_surface.error().kind(), RenderError::Kind::SurfaceCreation);
    EXPECT_EQ(no_surface.error().text(), "no display");
}

TEST_F(Lavapipe, NoDebugReportWithoutDebugOutput) {
    Settings settings;
    settings.vulkan_log_level = VulkanLogLevel::Debug;  // ignored while output is off
    // With debug output left off, the instance has no debug report, whatever level is set.
    auto instance = Instance::create(settings, nullptr);
    ASSERT_TRUE(instance) << instance.error().text();
    EXPECT_FALSE((*instance)->has_debug_report());
}

TEST_F(Lavapipe, MissingLayerIsAVulkanError) {
    Settings settings;
    // A layer that is not installed makes vkCreateInstance fail. The error keeps the result, the
    // call's name and a detail that starts with the layer's name.
    settings.vulkan_layers = {"VK_LAYER_QNR_does_not_exist"};
    auto instance = Instance::create(settings, nullptr);
    ASSERT_FALSE(instance);
    EXPECT_EQ(instance.error().result(), VK_ERROR_LAYER_NOT_PRESENT);
    EXPECT_EQ(instance.error().call(), "vkCreateInstance");
    EXPECT_EQ(instance.error().detail().substr(0, 50),
              "Vulkan layer `VK_LAYER_QNR_does_not_exist` is not ");
}

TEST_F(Lavapipe, MissingLoaderIsALoaderError) {
    // The third argument names the loader library. When it cannot be opened, the error is of the
    // loader kind rather than a Vulkan result.
    auto instance = Instance::create(Settings{}, nullptr, "libvulkan-missing.so.1");
    ASSERT_FALSE(instance);
    EXPECT_EQ(instance.error().kind(), RenderError::Kind::VulkanLoader);
}

}  // namespace
}  // namespace vessik::render
