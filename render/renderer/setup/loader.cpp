/*
 * Opens the system Vulkan loader and fills the dispatch tables from the name lists in loader.hpp.
 * Loader::open gets vkGetInstanceProcAddr through dlsym and then the global functions through it.
 * load_instance reuses that pointer with a live instance, and load_device fills a per-device table
 * through the instance's vkGetDeviceProcAddr.
 */
#include "render/renderer/setup/loader.hpp"

#include <dlfcn.h>

namespace vessik::render {
namespace {

// Every required lookup goes through this, so the error names the exact entry point that came back
// null.
RenderError missing_symbol(const char* name) {
    return RenderError::wrap(RenderError::Kind::VulkanLoader,
                             std::string("Vulkan entry point not found: ") + name);
}

}  // namespace

RenderResult<std::shared_ptr<const Loader>> Loader::open(const std::string& library) {
    // Built with new because the constructor is private; on any failure return below, this
    // pointer's destructor closes the library again.
    std::shared_ptr<Loader> loader(new Loader());
    // RTLD_NOW resolves the library's symbols at open, so a broken install fails here and not at
    // some later call; RTLD_LOCAL keeps them out of the global namespace.
    loader->handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loader->handle_ == nullptr) {
        const char* why = dlerror();
        return render_fail(RenderError::wrap(
            RenderError::Kind::VulkanLoader,
            "Unable to open the Vulkan loader " + library + ": " + (why ? why : "unknown")));
    }
    loader->get_instance_proc_addr_ = reinterpret_cast<PFN_vkGetInstanceProcAddr>(
        dlsym(loader->handle_, "vkGetInstanceProcAddr"));
    if (loader->get_instance_proc_addr_ == nullptr) {
        return render_fail(missing_symbol("vkGetInstanceProcAddr"));
    }
    auto gipa = loader->get_instance_proc_addr_;
// Each name in the list expands to one lookup plus a null check, so the first missing global
// function ends open with its name.
#define VESSIK_VK_LOAD(name)                                                          \
    loader->global_.name = reinterpret_cast<PFN_##name>(gipa(VK_NULL_HANDLE, #name)); \
    if (loader->global_.name == nullptr) return render_fail(missing_symbol(#name));
    VESSIK_VK_GLOBAL_FUNCTIONS(VESSIK_VK_LOAD)
#undef VESSIK_VK_LOAD
    return std::shared_ptr<const Loader>(std::move(loader));
}

Loader::~Loader() {
    if (handle_ != nullptr) dlclose(handle_);
}

RenderResult<InstanceFunctions> Loader::load_instance(VkInstance instance) const {
    InstanceFunctions fns;
#define VESSIK_VK_LOAD(name)                                                           \
    fns.name = reinterpret_cast<PFN_##name>(get_instance_proc_addr_(instance, #name)); \
    if (fns.name == nullptr) return render_fail(missing_symbol(#name));
    // Every core function must resolve; the extension list below is stored even when null, so
    // callers test those pointers before use.
    VESSIK_VK_INSTANCE_FUNCTIONS(VESSIK_VK_LOAD)
#undef VESSIK_VK_LOAD
#define VESSIK_VK_LOAD(name) \
    fns.name = reinterpret_cast<PFN_##name>(get_instance_proc_addr_(instance, #name));
    VESSIK_VK_INSTANCE_EXT_FUNCTIONS(VESSIK_VK_LOAD)
#undef VESSIK_VK_LOAD
    return fns;
}

RenderResult<DeviceFunctions> load_device(const InstanceFunctions& instance, VkDevice device) {
    DeviceFunctions fns;
    // Pointers come from vkGetDeviceProcAddr for this one device; the swapchain functions stay
    // null unless that extension was enabled.
    auto gdpa = instance.vkGetDeviceProcAddr;
#define VESSIK_VK_LOAD(name)                                      \
    fns.name = reinterpret_cast<PFN_##name>(gdpa(device, #name)); \
    if (fns.name == nullptr) return render_fail(missing_symbol(#name));
    VESSIK_VK_DEVICE_FUNCTIONS(VESSIK_VK_LOAD)
#undef VESSIK_VK_LOAD
#define VESSIK_VK_LOAD(name) fns.name = reinterpret_cast<PFN_##name>(gdpa(device, #name));
    VESSIK_VK_DEVICE_EXT_FUNCTIONS(VESSIK_VK_LOAD)
#undef VESSIK_VK_LOAD
    return fns;
}

}  // namespace vessik::render
