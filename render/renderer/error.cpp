/*
 * Turns RenderError values into text and into qnr::Error chains. describe is the single table of
 * every Kind, giving the payload each one carries and its fixed text; payload, text and to_error
 * all read it, and wrap and of assert against it. VkResult codes become std::error_code values of
 * one vulkan category, whose messages are the result names.
 */
#include "render/renderer/error.hpp"

#include "common/panic.hpp"
#include "render/renderer/setup/names.hpp"

namespace vessik::render {

namespace {

// Lets VkResult values travel inside std::error_code, with the result name as the message.
class VulkanCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vulkan"; }
    std::string message(int value) const override {
        return vk_result_name(static_cast<VkResult>(value));
    }
};

struct KindText {
    RenderError::Payload payload;
    // The fixed display text; the payload's own text stands alone where empty.
    std::string_view text;
};

// Every kind once, with what it carries and its fixed text. No default case:
// the compiler names a new kind left out here.
KindText describe(RenderError::Kind kind) {
    using Kind = RenderError::Kind;
    using Payload = RenderError::Payload;
    switch (kind) {
        case Kind::Mesh:
        case Kind::Dds:
        case Kind::Formatting:
        case Kind::Addr:
        case Kind::WindowCreation:
        case Kind::VulkanLoader:
        case Kind::SurfaceCreation:
            // These kinds carry an inner error's text, which text() returns unchanged, so they
            // need no fixed text.
            return {Payload::InnerError, {}};
        case Kind::Io:
            return {Payload::Io, "I/O error"};
        case Kind::Vulkan:
            return {Payload::Vulkan, {}};
        case Kind::General:
            return {Payload::Quoted, "General Error"};
        case Kind::MissingExtensions:
            return {Payload::Quoted, "Vulkan Extensions Missing"};
        case Kind::DeviceNotSuitable:
            return {Payload::Quoted, "Device not suitable"};
        case Kind::NoSuitableDevice:
            return {Payload::None, "No Suitable Graphics Device Found"};
        case Kind::OutOfGraphicsMemory:
            return {Payload::None,
                    "Out of graphics memory (or memory type requested does not exist)"};
        case Kind::MemoryNotHostWritable:
            return {Payload::None, "Device memory is not host writable"};
        case Kind::NoSuitableSurfaceFormat:
            return {Payload::None, "No Suitable Surface Format Found"};
        case Kind::WrongVertexType:
            return {Payload::None, "Mesh has wrong vertex type"};
        case Kind::UnsupportedFormat:
            return {Payload::None, "Unsupported or indeterminate file format"};
        case Kind::SwapchainTimeout:
            return {Payload::None,
                    "Swapchain acquire timed out (perhaps took longer than 4 seconds)"};
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {Payload::None, "unknown render error"};
}

}  // namespace

const std::error_category& vulkan_category() {
    // A function-local static, so every code shares one category object and comparisons by
    // category identity hold.
    static const VulkanCategory category;
    return category;
}

std::error_code vulkan_code(VkResult result) {
    return {static_cast<int>(result), vulkan_category()};
}

RenderError RenderError::wrap(Kind kind, std::string inner) {
    // A kind with any other payload would display without the inner text or would quote it
    // wrongly, so the kind is checked here.
    QNR_ASSERT(payload(kind) == Payload::InnerError,
               "RenderError::wrap needs a kind that carries an inner error");
    return RenderError(kind, std::move(inner));
}

RenderError RenderError::io(std::error_code code) {
    // The code's own message becomes the inner text.
    return io(code.message(), code);
}
RenderError RenderError::io(std::string inner, std::error_code code) {
    RenderError e(Kind::Io, std::move(inner));
    e.io_code_ = code;
    return e;
}

RenderError RenderError::vulkan(VkResult result, std::string_view call) {
    // The inner text stays empty: text() shows only the result name, while the call and the detail
    // appear only in to_error.
    RenderError e(Kind::Vulkan, {});
    e.result_ = result;
    e.call_ = std::string(call);
    return e;
}
RenderError RenderError::vulkan(VkResult result, std::string_view call, std::string detail) {
    RenderError e = vulkan(result, call);
    e.detail_ = std::move(detail);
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
    // The same check in the other direction: a kind that expects a payload would show an empty
    // one.
    QNR_ASSERT(payload(kind) == Payload::None, "RenderError::of needs a kind without payload");
    return RenderError(kind, {});
}

RenderError::Payload RenderError::payload(Kind kind) {
    return describe(kind).payload;
}

std::string RenderError::text() const {
    const KindText row = describe(kind_);
    switch (row.payload) {
        case Payload::None:
            return std::string(row.text);
        case Payload::InnerError:
            return inner_;
        case Payload::Quoted:
            // Example: general("bad size") reads General Error: 'bad size'.
            return std::string(row.text) + ": '" + inner_ + "'";
        case Payload::Io:
            return std::string(row.text) + ": " + inner_;
        case Payload::Vulkan:
            return std::string(vk_result_name(result_));
    }
    // Reached only for a payload value outside the enumerators.
    return std::string(row.text);
}

qnr::Error RenderError::to_error() const {
    const KindText row = describe(kind_);
    switch (row.payload) {
        case Payload::Vulkan:
            // With a detail, the chain is three deep: the result name with its error code, then
            // "returned by" and the call, then the detail.
            if (!detail_.empty()) {
                return qnr::Error(text(), vulkan_code(result_),
                                  qnr::Error("returned by " + call_, qnr::Error(detail_)));
            }
            return qnr::Error(text(), vulkan_code(result_), qnr::Error("returned by " + call_));
        case Payload::Io:
            // The cause carries the inner text, so the chain says it once.
            return qnr::Error(std::string(row.text), qnr::Error(inner_, io_code_));
        default:
            return qnr::Error(text());
    }
}

}  // namespace vessik::render
