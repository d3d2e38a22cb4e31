#pragma once
// What the tests that run on a real driver share: finding the validation
// layer, and routing its findings to a file of the test's own that must stay
// empty.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/read_file.hpp"
#include "render/renderer/commander.hpp"
#include "render/renderer/memory/backend.hpp"
#include "render/renderer/setup/enumerate.hpp"
#include "render/renderer/setup/loader.hpp"
#include "render/renderer/setup/vulkan_setup.hpp"
#include "render/renderer/upload.hpp"
#include "tests/support/skip.hpp"
#include "tests/support/temp_dir.hpp"

namespace qnr::test {

inline constexpr const char* kValidation = "VK_LAYER_KHRONOS_validation";

inline bool validation_layer_present() {
    auto loader = vessik::render::Loader::open();
    if (!loader) return false;
    auto layers = vessik::render::enumerate<VkLayerProperties>(
        "vkEnumerateInstanceLayerProperties", [&](std::uint32_t* n, auto* data) {
            return (*loader)->global().vkEnumerateInstanceLayerProperties(n, data);
        });
    if (!layers) return false;
    for (const auto& l : *layers) {
        if (std::string_view(l.layerName) == kValidation) return true;
    }
    return false;
}

// Routes the validation layer's findings to a file of this test's own. Made
// before the instance, which reads the settings when it loads the layer.
class ValidationLog {
  public:
    ValidationLog() : log_(dir_.path() / "validation.log") {
        std::ofstream settings(dir_.path() / "vk_layer_settings.txt");
        settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                 << "khronos_validation.log_filename = " << log_.string() << "\n"
                 << "khronos_validation.report_flags = error,warn\n"
                 << "khronos_validation.enables = "
                    "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT\n";
        settings.close();
        ::setenv("VK_LAYER_SETTINGS_PATH", dir_.path().c_str(), 1);
    }
    ~ValidationLog() { ::unsetenv("VK_LAYER_SETTINGS_PATH"); }
    ValidationLog(const ValidationLog&) = delete;
    ValidationLog& operator=(const ValidationLog&) = delete;

    std::string findings() const {
        // No file: the layer found nothing to write.
        auto bytes = qnr::read_file(log_);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

  private:
    qnr::test::TempDir dir_{"qnr-render-validation"};
    std::filesystem::path log_;
};

// Records a copy of an image in transfer-source layout into a host-visible
// buffer, made visible to the host once the submission has finished.
inline void record_read_back(const vessik::render::DevicePtr& device, VkCommandBuffer cmd,
                             VkImage image, VkBuffer buffer, const VkBufferImageCopy& region) {
    const vessik::render::DeviceFunctions& fn = device->fns();
    fn.vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    VkMemoryBarrier to_host{};
    to_host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    fn.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                            &to_host, 0, nullptr, 0, nullptr);
}

// The bytes of a device buffer made with transfer-source usage, copied out
// into a host-visible buffer of its own.
inline std::vector<std::uint8_t> read_back(const vessik::render::DevicePtr& device,
                                           vessik::render::MemoryManager& memory,
                                           vessik::render::Commander& commander,
                                           const vessik::render::Buffer& source) {
    auto target = vessik::render::HostVisibleBuffer::create(
        device, memory, source.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        vessik::render::Placement::Freeable, "read-back");
    EXPECT_TRUE(target) << target.error().text();
    if (!target) return {};
    const VkBufferCopy region{0, 0, source.size()};
    auto ok = commander.run_upload([&](VkCommandBuffer commands) {
        const vessik::render::DeviceFunctions& fn = device->fns();
        // The upload that wrote `source` is a separate submission; this
        // barrier orders its write before our read.
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        fn.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                nullptr);
        fn.vkCmdCopyBuffer(commands, source.handle(), target->handle(), 1, &region);
    });
    EXPECT_TRUE(ok) << ok.error().text();
    if (!ok) return {};
    const auto* base = reinterpret_cast<const std::uint8_t*>(target->block().mapped());
    return std::vector<std::uint8_t>(base, base + source.size());
}

// A headless device under the validation layer with a memory manager, the
// staging buffer and a commander; skipped where no loader, layer or device
// exists (failing instead under CI), and failing at the end on any
// validation finding. Fixtures that add objects of their own release them
// before calling TearDown here.
class LavapipeDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!vessik::render::Loader::open())
            QNR_SKIP_TEST("No Vulkan loader (libvulkan.so.1) on this machine");
        if (!validation_layer_present()) {
            QNR_SKIP_TEST("The layer " << kValidation << " is not installed");
        }
        validation_.emplace();
        vessik::render::Settings settings;
        settings.vulkan_layers = {kValidation};
        // Room for two copies of the library's passes and a test's own sets.
        const vessik::render::DescriptorNeeds needs{.sets = 32,
                                                    .uniform_buffers = 16,
                                                    .uniform_texel_buffers = 4,
                                                    .combined_image_samplers = 32};
        auto setup = vessik::render::VulkanSetup::create(settings, nullptr, needs);
        if (!setup && setup.error() == vessik::render::RenderError::Kind::NoSuitableDevice) {
            QNR_SKIP_TEST("No suitable Vulkan device on this machine");
        }
        ASSERT_TRUE(setup) << setup.error().to_error().chained();
        setup_.emplace(std::move(*setup));
        memory_ = std::make_unique<vessik::render::MemoryManager>(
            std::make_shared<vessik::render::VulkanMemoryBackend>(setup_->device),
            setup_->physical.memory, setup_->physical.properties.limits);
        auto staging = vessik::render::create_staging_buffer(setup_->device, *memory_);
        ASSERT_TRUE(staging) << staging.error().text();
        staging_.emplace(std::move(*staging));
        auto commander = vessik::render::Commander::create(setup_->device, 1);
        ASSERT_TRUE(commander) << commander.error().text();
        commander_.emplace(std::move(*commander));
    }

    void TearDown() override {
        commander_.reset();
        staging_.reset();
        memory_.reset();
        setup_.reset();
        if (validation_) {
            EXPECT_EQ(validation_->findings(), "");
        }
        validation_.reset();
    }

    // Whether SetUp made the device (it may have skipped or failed).
    bool ready() const { return commander_.has_value(); }
    const vessik::render::DevicePtr& device() const { return setup_->device; }

    void record_read_back(VkCommandBuffer cmd, VkImage image, VkBuffer buffer,
                          const VkBufferImageCopy& region) const {
        qnr::test::record_read_back(device(), cmd, image, buffer, region);
    }
    std::vector<std::uint8_t> read_back(const vessik::render::Buffer& source) {
        return qnr::test::read_back(device(), *memory_, *commander_, source);
    }

    std::optional<ValidationLog> validation_;
    std::optional<vessik::render::VulkanSetup> setup_;
    std::unique_ptr<vessik::render::MemoryManager> memory_;
    std::optional<vessik::render::HostVisibleBuffer> staging_;
    std::optional<vessik::render::Commander> commander_;
};

}  // namespace qnr::test
