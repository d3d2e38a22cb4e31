#pragma once
// The two-call enumeration idiom of Vulkan, retried while the driver reports
// that the list grew between the calls.

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/renderer/error.hpp"

namespace vessik::render {

template <class T, class Call>
RenderResult<std::vector<T>> enumerate(std::string_view call_name, Call&& call) {
    std::vector<T> items;
    for (;;) {
        std::uint32_t count = 0;
        VkResult r = call(&count, static_cast<T*>(nullptr));
        if (r != VK_SUCCESS) return render_fail(RenderError::vulkan(r, call_name));
        items.resize(count);
        r = call(&count, items.data());
        if (r == VK_INCOMPLETE) continue;
        if (r != VK_SUCCESS) return render_fail(RenderError::vulkan(r, call_name));
        items.resize(count);
        return items;
    }
}

}  // namespace vessik::render
