#include "render/renderer/error.hpp"

#include "common/panic.hpp"
#include "render/renderer/setup/names.hpp"

namespace vessik::render {

namespace {

class VulkanCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vulkan"; }
    std::string message(int value) const override {
        return vk_result_name(static_cast<VkResult>(value));
    }
};

}  // namespace

const std::error_category& vulkan_category() {
    static const VulkanCategory category;
    return category;
}

std::error_code vulkan_code(VkResult result) {
    return {static_cast<int>(result), vulkan_category()};
}

RenderError RenderError::wrap(Kind kind, std::string inner) {
    switch (kind) {
        case Kind::Mesh:
        case Kind::Dds:
        case Kind::Formatting:
        case Kind::Addr:
        case Kind::WindowCreation:
        case Kind::VulkanLoader:
        case Kind::SurfaceCreation:
            return RenderError(kind, std::move(inner));
        default:
            qnr::panic("RenderError::wrap needs a kind that carries an inner error");
    }
}

RenderError RenderError::io(std::error_code code) {
    return io(code.message(), code);
}
RenderError RenderError::io(std::string inner, std::error_code code) {
    RenderError e(Kind::Io, std::move(inner));
    e.io_code_ = code;
    return e;
}

RenderError RenderError::vulkan(VkResult result, std::string_view call) {
    RenderError e(Kind::Vulkan, {});
    e.result_ = result;
    e.call_ = std::string(call);
    return e;
}

RenderError RenderError::general(std::string message) {
    return RenderError(Kind::General, std::move(message));
}
RenderError RenderError::missing_extensions(std::string list) {
    return RenderError(Kind::MissingExtensions, std::move(list));
}
RenderError RenderError::device_not_suitable(std::string reason) {
    return RenderError(Kind::DeviceNotSuitable, std::move(reason));
}

RenderError RenderError::of(Kind kind) {
    switch (kind) {
        case Kind::NoSuitableDevice:
        case Kind::OutOfGraphicsMemory:
        case Kind::MemoryNotHostWritable:
        case Kind::NoSuitableSurfaceFormat:
        case Kind::WrongVertexType:
        case Kind::UnsupportedFormat:
        case Kind::SwapchainTimeout:
            return RenderError(kind, {});
        default:
            qnr::panic("RenderError::of needs a kind without payload");
    }
}

std::string RenderError::text() const {
    switch (kind_) {
        case Kind::Mesh:
        case Kind::Dds:
        case Kind::Formatting:
        case Kind::Addr:
        case Kind::WindowCreation:
        case Kind::VulkanLoader:
        case Kind::SurfaceCreation:
            return inner_;
        case Kind::Io:
            return "I/O error: " + inner_;
        case Kind::Vulkan:
            return std::string(vk_result_name(result_));
        case Kind::General:
            return "General Error: '" + inner_ + "'";
        case Kind::MissingExtensions:
            return "Vulkan Extensions Missing: '" + inner_ + "'";
        case Kind::NoSuitableDevice:
            return "No Suitable Graphics Device Found";
        case Kind::DeviceNotSuitable:
            return "Device not suitable: '" + inner_ + "'";
        case Kind::OutOfGraphicsMemory:
            return "Out of graphics memory (or memory type requested does not exist)";
        case Kind::MemoryNotHostWritable:
            return "Device memory is not host writable";
        case Kind::NoSuitableSurfaceFormat:
            return "No Suitable Surface Format Found";
        case Kind::WrongVertexType:
            return "Mesh has wrong vertex type";
        case Kind::UnsupportedFormat:
            return "Unsupported or indeterminate file format";
        case Kind::SwapchainTimeout:
            return "Swapchain acquire timed out (perhaps took longer than 4 seconds)";
    }
    return "unknown render error";
}

qnr::Error RenderError::to_error() const {
    switch (kind_) {
        case Kind::Vulkan:
            return qnr::Error(text(), vulkan_code(result_), qnr::Error("returned by " + call_));
        case Kind::Io:
            // The cause carries the inner text, so the chain says it once.
            return qnr::Error("I/O error", qnr::Error(inner_, io_code_));
        default:
            return qnr::Error(text());
    }
}

}  // namespace vessik::render
