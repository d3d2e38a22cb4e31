/*
 * Loads the Vulkan library, checks that the instance extensions and layers in the settings are
 * present, creates the VkInstance and, when debug output is on, registers the debug-report
 * callback. The missing-extension and missing-layer messages are built by free functions from
 * plain lists. Instance::create turns any non-empty message into a failure before vkCreateInstance
 * runs. Instance owns the loader, the instance handle, the function table and the callback;
 * Surface holds an InstancePtr, so the instance outlives every surface made from it.
 */
#include "render/renderer/setup/instance.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/renderer/setup/debug_report.hpp"
#include "render/renderer/setup/enumerate.hpp"

namespace vessik::render {
namespace {

std::uint32_t known_revision(std::string_view name) {
    // Gives the spec revision for the three extensions this code knows and 0 for any other name;
    // the revision appears only in the missing-extension text.
    if (name == VK_KHR_SURFACE_EXTENSION_NAME) return VK_KHR_SURFACE_SPEC_VERSION;
    if (name == VK_EXT_DEBUG_REPORT_EXTENSION_NAME) return VK_EXT_DEBUG_REPORT_SPEC_VERSION;
    if (name == VK_KHR_SWAPCHAIN_EXTENSION_NAME) return VK_KHR_SWAPCHAIN_SPEC_VERSION;
    return 0;
}

}  // namespace

std::vector<WantedExtension> wanted_instance_extensions(const std::vector<std::string>& window,
                                                        bool debug_output) {
    std::vector<WantedExtension> wanted;
    // The window's extensions come first, in the window's order, followed by debug report when it
    // is enabled.
    for (const auto& name : window) wanted.push_back({name, known_revision(name)});
    if (debug_output) {
        wanted.push_back({VK_EXT_DEBUG_REPORT_EXTENSION_NAME, VK_EXT_DEBUG_REPORT_SPEC_VERSION});
    }
    return wanted;
}

std::string missing_extension_text(std::span<const WantedExtension> wanted,
                                   std::span<const VkExtensionProperties> available,
                                   std::string_view suffix) {
    std::string text;
    for (const auto& want : wanted) {
        const bool present = std::any_of(available.begin(), available.end(), [&](const auto& p) {
            return want.name == p.extensionName;
        });
        if (!present) {
            // Entries are joined by nothing but `suffix`, and an empty result means every wanted
            // extension is present: wanted {A, B} with only A available gives a single entry, for
            // B.
            text += fmt::format("Extension {} (revision {}){}", want.name, want.revision, suffix);
        }
    }
    return text;
}

std::string missing_layer_text(std::span<const std::string> wanted,
                               std::span<const VkLayerProperties> installed) {
    // Only the first missing layer is reported, together with the names of all installed layers,
    // or a note that none is installed when that list is empty.
    for (const auto& want : wanted) {
        const bool present = std::any_of(installed.begin(), installed.end(),
                                         [&](const auto& p) { return want == p.layerName; });
        if (present) continue;
        std::string names;
        for (const auto& p : installed) {
            if (!names.empty()) names += ", ";
            names += p.layerName;
        }
        return fmt::format(
            "Vulkan layer `{}` is not installed ({})", want,
            names.empty() ? std::string("no layer is installed") : "installed: " + names);
    }
    return {};
}

RenderResult<InstancePtr> Instance::create(const Settings& settings, const Window* window,
                                           const std::string& loader_library) {
    Instance out;
    auto loader = Loader::open(loader_library);
    if (!loader) return render_fail(loader.error());
    // Stored in `out` first, so the library stays loaded for as long as the instance built from
    // it.
    out.loader_ = *loader;
    const GlobalFunctions& global = out.loader_->global();

    std::vector<std::string> window_extensions;
    if (window != nullptr) {
        auto exts = window->instance_extensions();
        if (!exts) {
            // A window that cannot list its extensions fails as a window-creation error, not as a
            // Vulkan error.
            return render_fail(RenderError::wrap(RenderError::Kind::WindowCreation, exts.error()));
        }
        window_extensions = std::move(*exts);
    } else {
        // Headless: no surface is made, but the device still enables
        // VK_KHR_swapchain, which depends on VK_KHR_surface.
        window_extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
    }
    const auto wanted = wanted_instance_extensions(window_extensions, settings.vulkan_debug_output);

    auto available = enumerate<VkExtensionProperties>(
        "vkEnumerateInstanceExtensionProperties", [&](std::uint32_t* count, auto* data) {
            return global.vkEnumerateInstanceExtensionProperties(nullptr, count, data);
        });
    if (!available) return render_fail(available.error());
    // Checked before vkCreateInstance, so the failure names each missing extension rather than
    // giving only a driver result code.
    if (auto missing = missing_extension_text(wanted, *available, ""); !missing.empty()) {
        return render_fail(RenderError::missing_extensions(std::move(missing)));
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Quennar";
    app.applicationVersion =
        VK_MAKE_VERSION(settings.major_version, settings.minor_version, settings.patch_version);
    app.pEngineName = "Vessik Engine";
    app.engineVersion =
        VK_MAKE_VERSION(kRendererVersionMajor, kRendererVersionMinor, kRendererVersionPatch);
    app.apiVersion = VK_MAKE_VERSION(1, 0, 3);

    // The driver's answer to a layer it lacks names no layer; a player with
    // several configured needs to know which one to install or remove.
    if (!settings.vulkan_layers.empty()) {
        auto installed = enumerate<VkLayerProperties>(
            "vkEnumerateInstanceLayerProperties", [&](std::uint32_t* count, auto* data) {
                return global.vkEnumerateInstanceLayerProperties(count, data);
            });
        if (!installed) return render_fail(installed.error());
        if (auto missing = missing_layer_text(settings.vulkan_layers, *installed);
            !missing.empty()) {
            return render_fail(
                RenderError::vulkan(VK_ERROR_LAYER_NOT_PRESENT, "vkCreateInstance", missing));
        }
    }

    // These pointers refer into settings.vulkan_layers and `wanted`, which both stay alive until
    // vkCreateInstance returns.
    std::vector<const char*> layer_names;
    for (const auto& layer : settings.vulkan_layers) layer_names.push_back(layer.c_str());
    std::vector<const char*> extension_names;
    for (const auto& ext : wanted) extension_names.push_back(ext.name.c_str());

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = static_cast<std::uint32_t>(layer_names.size());
    info.ppEnabledLayerNames = layer_names.data();
    info.enabledExtensionCount = static_cast<std::uint32_t>(extension_names.size());
    info.ppEnabledExtensionNames = extension_names.data();
    if (auto ok = VESSIK_VK_CHECK(global.vkCreateInstance(&info, nullptr, &out.instance_)); !ok) {
        // Cleared so that `out`'s destructor, which runs on this return, does not destroy a handle
        // that was never created.
        out.instance_ = VK_NULL_HANDLE;
        return render_fail(ok.error());
    }

    auto fns = out.loader_->load_instance(out.instance_);
    if (!fns) {
        // Without the table we cannot destroy through it; the one function we
        // need comes straight from the loader.
        auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(
            out.loader_->get_instance_proc_addr()(out.instance_, "vkDestroyInstance"));
        if (destroy != nullptr) destroy(out.instance_, nullptr);
        out.instance_ = VK_NULL_HANDLE;
        return render_fail(fns.error());
    }
    out.fns_ = *fns;

    if (settings.vulkan_debug_output) {
        if (out.fns_.vkCreateDebugReportCallbackEXT == nullptr ||
            out.fns_.vkDestroyDebugReportCallbackEXT == nullptr) {
            // Returning here still destroys the instance: `out`'s destructor runs destroy(), which
            // skips the unset callback and calls vkDestroyInstance.
            return render_fail(
                RenderError::wrap(RenderError::Kind::VulkanLoader,
                                  "Vulkan entry point not found: vkCreateDebugReportCallbackEXT"));
        }
        VkDebugReportCallbackCreateInfoEXT cb{};
        cb.sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT;
        // The configured level decides which kinds of report the driver sends; handle_debug_report
        // then maps each report back to a log level.
        cb.flags = debug_report_flags(settings.vulkan_log_level);
        cb.pfnCallback = &debug_report_callback;
        if (auto ok = VESSIK_VK_CHECK(out.fns_.vkCreateDebugReportCallbackEXT(
                out.instance_, &cb, nullptr, &out.debug_callback_));
            !ok) {
            // Cleared so that destroy(), run by `out`'s destructor on this return, destroys only
            // the instance.
            out.debug_callback_ = VK_NULL_HANDLE;
            return render_fail(ok.error());
        }
    }
    // The move leaves `out` with null handles, so its destructor at the end of this function
    // releases nothing.
    return std::make_shared<const Instance>(std::move(out));
}

// The function table is copied as plain data; the handles are taken with std::exchange, so the
// moved-from Instance's destroy() finds nothing to release.
Instance::Instance(Instance&& other) noexcept
    : loader_(std::move(other.loader_)),
      instance_(std::exchange(other.instance_, VK_NULL_HANDLE)),
      fns_(other.fns_),
      debug_callback_(std::exchange(other.debug_callback_, VK_NULL_HANDLE)) {}

Instance& Instance::operator=(Instance&& other) noexcept {
    if (this != &other) {
        // This object's own instance is destroyed before the other object's handles are taken
        // over.
        destroy();
        loader_ = std::move(other.loader_);
        instance_ = std::exchange(other.instance_, VK_NULL_HANDLE);
        fns_ = other.fns_;
        debug_callback_ = std::exchange(other.debug_callback_, VK_NULL_HANDLE);
    }
    return *this;
}

Instance::~Instance() {
    destroy();
}

void Instance::destroy() {
    if (instance_ == VK_NULL_HANDLE) return;
    // The callback belongs to the instance, so it is destroyed first, while instance_ is still
    // valid.
    if (debug_callback_ != VK_NULL_HANDLE) {
        fns_.vkDestroyDebugReportCallbackEXT(instance_, debug_callback_, nullptr);
        debug_callback_ = VK_NULL_HANDLE;
    }
    fns_.vkDestroyInstance(instance_, nullptr);
    instance_ = VK_NULL_HANDLE;
}

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this != &other) {
        // Releases this surface before adopting the other one, whose instance reference moves
        // along with it.
        destroy();
        instance_ = std::move(other.instance_);
        surface_ = std::exchange(other.surface_, VK_NULL_HANDLE);
    }
    return *this;
}

void Surface::destroy() {
    // The surface is released only when the table holds vkDestroySurfaceKHR; the handle is cleared
    // either way, so a second call does nothing.
    if (surface_ != VK_NULL_HANDLE && instance_->fns().vkDestroySurfaceKHR != nullptr) {
        instance_->fns().vkDestroySurfaceKHR(instance_->handle(), surface_, nullptr);
    }
    surface_ = VK_NULL_HANDLE;
}

RenderResult<Surface> Surface::create(const InstancePtr& instance, Window& window) {
    // The window creates the surface through the loader's vkGetInstanceProcAddr rather than
    // through the instance's table.
    auto surface =
        window.create_surface(instance->handle(), instance->loader().get_instance_proc_addr());
    if (!surface) {
        // A failure is wrapped as a surface-creation error that keeps the window's message.
        return render_fail(RenderError::wrap(RenderError::Kind::SurfaceCreation, surface.error()));
    }
    return Surface(instance, *surface);
}

}  // namespace vessik::render
