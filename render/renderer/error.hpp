#pragma once
// The render library's closed set of failures. Each kind has a fixed display
// text; a Vulkan failure also remembers which call returned it, so that the
// error chain names the call even in release builds.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "common/error.hpp"
#include "render/renderer/vk.hpp"

namespace vessik::render {

class RenderError {
  public:
    enum class Kind : std::uint8_t {
        Mesh,
        Dds,
        Formatting,
        Io,
        Addr,
        WindowCreation,
        Vulkan,
        VulkanLoader,
        SurfaceCreation,
        General,
        MissingExtensions,
        NoSuitableDevice,
        DeviceNotSuitable,
        OutOfGraphicsMemory,
        MemoryNotHostWritable,
        NoSuitableSurfaceFormat,
        WrongVertexType,
        UnsupportedFormat,
        SwapchainTimeout,
    };

    // What a kind carries besides its fixed text; each kind's is said once, in
    // error.cpp, and the constructors and texts follow from it.
    enum class Payload : std::uint8_t {
        None,        // the fixed text alone
        InnerError,  // the text of a lower-level error, shown as it stands
        Quoted,      // a message, list or reason, quoted after the fixed text
        Io,          // the text of an I/O failure and its errno code
        Vulkan,      // the VkResult and the call that returned it
    };
    static Payload payload(Kind kind);

    // Kinds whose payload is InnerError.
    static RenderError wrap(Kind kind, std::string inner);
    static RenderError io(std::error_code code);
    // A text of its own, keeping the errno code (if any) beneath it.
    static RenderError io(std::string inner, std::error_code code = {});
    static RenderError vulkan(VkResult result, std::string_view call);
    // The same with what the call was missing, when we know it better than
    // the driver says it (which layer is not installed).
    static RenderError vulkan(VkResult result, std::string_view call, std::string detail);
    static RenderError general(std::string message);
    static RenderError missing_extensions(std::string list);
    static RenderError device_not_suitable(std::string reason);
    // Kinds whose payload is None.
    static RenderError of(Kind kind);

    Kind kind() const { return kind_; }
    // Inner error text, message, extension list or reason; empty otherwise.
    const std::string& inner() const { return inner_; }
    VkResult result() const { return result_; }
    // The Vulkan call that failed (Vulkan kind only).
    const std::string& call() const { return call_; }
    // What the call was missing; empty when only the result is known.
    const std::string& detail() const { return detail_; }

    // The fixed display text of the kind, with its payload.
    std::string text() const;
    // As an application error: the display text, with the failing call of a
    // Vulkan error or the inner error of a wrapping kind as the cause.
    qnr::Error to_error() const;

    bool operator==(Kind kind) const { return kind_ == kind; }

  private:
    RenderError(Kind kind, std::string inner) : kind_(kind), inner_(std::move(inner)) {}

    Kind kind_;
    std::string inner_;
    VkResult result_ = VK_SUCCESS;
    std::string call_;
    std::string detail_;
    std::error_code io_code_;
};

template <class T>
using RenderResult = std::expected<T, RenderError>;
using RenderStatus = std::expected<void, RenderError>;

inline std::unexpected<RenderError> render_fail(RenderError error) {
    return std::unexpected(std::move(error));
}
inline std::unexpected<RenderError> render_fail(RenderError::Kind kind) {
    return std::unexpected(RenderError::of(kind));
}

// VkResult values as error codes, named as Vulkan names them, so that a caller
// far up an error chain can still tell one driver failure from another.
const std::error_category& vulkan_category();
std::error_code vulkan_code(VkResult result);

// Every Vulkan result goes through here, so that a failure always names its call.
inline RenderStatus vk_check(VkResult result, std::string_view call) {
    if (result != VK_SUCCESS) return render_fail(RenderError::vulkan(result, call));
    return {};
}

// The name of the function a stringified call invokes: "vkCreateImage" from
// "device->fns().vkCreateImage(device->handle(), &info, nullptr, &image)".
consteval std::string_view vk_call_name(std::string_view call) {
    auto is_ident = [](char c) {
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
    };
    for (std::size_t start = 0; start + 2 < call.size(); ++start) {
        if (call.substr(start, 2) != "vk" || (start > 0 && is_ident(call[start - 1]))) continue;
        std::size_t end = start;
        while (end < call.size() && is_ident(call[end])) ++end;
        if (end < call.size() && call[end] == '(') return call.substr(start, end - start);
    }
    throw "the checked expression calls no vk* function";
}

}  // namespace vessik::render

// The checked call as an expression: a RenderStatus whose failure names the call.
#define VESSIK_VK_CHECK(call) \
    ::vessik::render::vk_check((call), ::vessik::render::vk_call_name(#call))

// Returns the failure from the enclosing function (a RenderResult or a
// RenderStatus) when the call does not succeed.
#define VESSIK_VK_TRY(call)                                                             \
    do {                                                                                \
        if (const VkResult vessik_vk_result_ = (call); vessik_vk_result_ != VK_SUCCESS) \
            return ::vessik::render::render_fail(::vessik::render::RenderError::vulkan( \
                vessik_vk_result_, ::vessik::render::vk_call_name(#call)));             \
    } while (false)

namespace vessik::render {

// An application error whose cause is the render error: "outer: <text>: ...".
inline qnr::Error wrap(std::string message, const RenderError& error) {
    return qnr::Error(std::move(message), error.to_error());
}

}  // namespace vessik::render
