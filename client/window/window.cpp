#include "client/window/window.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdlib>

#include "client/window/window_events.hpp"
#include "common/log.hpp"

namespace qnr::client {

namespace {

constexpr const char* kTarget = "qnr_client::graphics::window";
// Where SDL keeps our Window for the events that name its SDL window.
constexpr const char* kWindowDataName = "qnr-window";

Error sdl_error() {
    return Error(SDL_GetError());
}

}  // namespace

void claim_app_id() {
    // SDL reads both from the environment only, and would otherwise take the
    // executable's name. A user's own value stays.
    setenv("SDL_VIDEO_X11_WMCLASS", kAppId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kAppId, 0);
}

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
    // Without a display SDL would fall back to its offscreen driver and the
    // client would run with no window to quit from. Only real desktops count,
    // unless the user picks a driver explicitly.
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail("Failed to initialise the window system", sdl_error());
    // Which of X11 and Wayland the window lives on is the first question about
    // any report of blur, scaling or input.
    QNR_LOG_INFO(kTarget, "Video driver: {}", SDL_GetCurrentVideoDriver());
    return std::unique_ptr<EventLoop>(new EventLoop());
}

EventLoop::~EventLoop() {
    SDL_Quit();
}

void Window::window_event(std::uint8_t sdl_window_event) {
    switch (sdl_window_event) {
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            visible_.store(false);
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            visible_.store(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!focused_.exchange(true)) QNR_LOG_DEBUG(kTarget, "The window has the keyboard");
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (focused_.exchange(false)) QNR_LOG_DEBUG(kTarget, "The window lost the keyboard");
            break;
        default:
            break;
    }
    {
        std::lock_guard lock(changed_mutex_);
        ++changes_;
    }
    changed_.notify_all();
}

void Window::wait_for_change(std::chrono::milliseconds timeout) {
    std::unique_lock lock(changed_mutex_);
    const std::uint64_t seen = changes_;
    changed_.wait_for(lock, timeout, [&] { return changes_ != seen; });
}

namespace {

// SDL reports the pointer in window units; the UI is laid out in the
// drawable's pixels, which a scaled desktop makes more numerous.
void to_drawable(Uint32 window_id, input::PointerAt& at) {
    SDL_Window* raw = SDL_GetWindowFromID(window_id);
    if (raw == nullptr) return;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(raw, &w, &h);
    SDL_Vulkan_GetDrawableSize(raw, &dw, &dh);
    if (w <= 0 || h <= 0) return;
    at.x *= static_cast<float>(dw) / static_cast<float>(w);
    at.y *= static_cast<float>(dh) / static_cast<float>(h);
    at.width = static_cast<float>(dw);
    at.height = static_cast<float>(dh);
}

}  // namespace

void EventLoop::poll(const std::function<void(const input::WindowEvent&)>& handler) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_WINDOWEVENT) {
            SDL_Window* raw = SDL_GetWindowFromID(event.window.windowID);
            void* ours = raw != nullptr ? SDL_GetWindowData(raw, kWindowDataName) : nullptr;
            if (ours != nullptr) static_cast<Window*>(ours)->window_event(event.window.event);
        }
        for (auto& e : translate(event)) {
            if (auto* motion = std::get_if<input::MouseMotion>(&e)) {
                to_drawable(event.motion.windowID, motion->at);
            } else if (auto* button = std::get_if<input::MouseButtonInput>(&e)) {
                to_drawable(event.button.windowID, button->at);
            }
            handler(e);
        }
    }
}

void EventLoop::capture_pointer(bool on) {
    // Without capture, mouse look still works while the pointer stays in the
    // window; worth a line, not a failure.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0)
        QNR_LOG_WARN(kTarget, "Pointer capture unavailable: {}", SDL_GetError());
}

void EventLoop::toggle_fullscreen() {
    SDL_Window* raw = SDL_GetKeyboardFocus();
    void* ours = raw != nullptr ? SDL_GetWindowData(raw, kWindowDataName) : nullptr;
    if (ours != nullptr) static_cast<Window*>(ours)->toggle_fullscreen();
}

void EventLoop::set_fullscreen(bool on) {
    if (game_window_ != nullptr && game_window_->fullscreen() != on)
        game_window_->toggle_fullscreen();
}

std::optional<input::DisplayScale> EventLoop::display_scale() const {
    if (game_window_ == nullptr) return std::nullopt;
    return input::DisplayScale{game_window_->drawable_ratio(), game_window_->display_dpi()};
}

std::optional<input::DrawableSize> EventLoop::drawable_size() const {
    if (game_window_ == nullptr) return std::nullopt;
    return input::DrawableSize{game_window_->width(), game_window_->height()};
}

Result<std::shared_ptr<Window>> Window::build(EventLoop& loop, const WindowOptions& options) {
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    int w = static_cast<int>(std::clamp(options.width, kMinWindowWidth, kMaxWindowWidth));
    int h = static_cast<int>(std::clamp(options.height, kMinWindowHeight, kMaxWindowHeight));
    if (!options.fullscreen &&
        (options.width < kMinWindowWidth || options.height < kMinWindowHeight)) {
        QNR_LOG_INFO(kTarget, "Window of {}x{} raised to {}x{}, the least the UI fits in",
                     options.width, options.height, w, h);
    }
    const int windowed_w = w;
    const int windowed_h = h;
    // A scaled desktop then gives us its real pixels instead of a blurry
    // enlargement; the renderer draws at the drawable's size.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        const int displays = SDL_GetNumVideoDisplays();
        SDL_Rect bounds;
        if (displays > 0 && options.screen_number < static_cast<std::uint64_t>(displays) &&
            SDL_GetDisplayBounds(static_cast<int>(options.screen_number), &bounds) == 0) {
            const int index = static_cast<int>(options.screen_number);
            x = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(index));
            y = static_cast<int>(SDL_WINDOWPOS_UNDEFINED_DISPLAY(index));
            w = bounds.w;
            h = bounds.h;
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        } else {
            w = static_cast<int>(kDefaultWindowWidth);
            h = static_cast<int>(kDefaultWindowHeight);
        }
    }
    // Without a loadable Vulkan driver SDL refuses the Vulkan flag; the
    // window is still worth having, and the renderer reports what it lacks.
    bool vulkan = true;
    SDL_Window* window = SDL_CreateWindow(kWindowTitle, x, y, w, h, flags | SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        QNR_LOG_WARN(kTarget, "Window without Vulkan support: {}", SDL_GetError());
        vulkan = false;
        window = SDL_CreateWindow(kWindowTitle, x, y, w, h, flags);
    }
    if (window == nullptr) return fail("Failed to create the window", sdl_error());
    SDL_SetWindowMaximumSize(window, static_cast<int>(kMaxWindowWidth),
                             static_cast<int>(kMaxWindowHeight));
    // Below this the title runs into the banner and the panel covers the
    // chat. The window manager enforces it on the player's resizes.
    SDL_SetWindowMinimumSize(window, static_cast<int>(kMinWindowWidth),
                             static_cast<int>(kMinWindowHeight));
    std::shared_ptr<Window> built(new Window(window, vulkan, windowed_w, windowed_h));
    SDL_SetWindowData(window, kWindowDataName, built.get());
    built->loop_ = &loop;
    loop.game_window_ = built.get();
    return built;
}

Window::~Window() {
    if (loop_ != nullptr && loop_->game_window_ == this) loop_->game_window_ = nullptr;
    SDL_DestroyWindow(window_);
}

bool Window::fullscreen() const {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::toggle_fullscreen() {
    if (!fullscreen()) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w > 0 && h > 0) {
            windowed_width_ = w;
            windowed_height_ = h;
        }
        // The desktop's mode on the window's own monitor: no mode switch,
        // and the monitor is the one the player sees the window on.
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            QNR_LOG_WARN(kTarget, "Full screen unavailable: {}", SDL_GetError());
            return;
        }
        QNR_LOG_INFO(kTarget, "Full screen on display {}", SDL_GetWindowDisplayIndex(window_));
        return;
    }
    if (SDL_SetWindowFullscreen(window_, 0) != 0) {
        QNR_LOG_WARN(kTarget, "Leaving full screen failed: {}", SDL_GetError());
        return;
    }
    SDL_SetWindowSize(window_, windowed_width_, windowed_height_);
    QNR_LOG_INFO(kTarget, "Windowed at {} x {}", windowed_width_, windowed_height_);
}

float Window::drawable_ratio() const {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Vulkan_GetDrawableSize(window_, &dw, &dh);
    if (w <= 0 || dw <= 0) return 1.0f;
    return static_cast<float>(dw) / static_cast<float>(w);
}

std::optional<float> Window::display_dpi() const {
    const int display = SDL_GetWindowDisplayIndex(window_);
    float dpi = 0.0f;
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi > 0.0f))
        return std::nullopt;
    return dpi;
}

std::uint32_t Window::width() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return static_cast<std::uint32_t>(w);
}

std::uint32_t Window::height() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return static_cast<std::uint32_t>(h);
}

std::expected<std::vector<std::string>, std::string> Window::instance_extensions() const {
    unsigned count = 0;
    if (SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr) != SDL_TRUE)
        return std::unexpected(std::string(SDL_GetError()));
    std::vector<const char*> names(count);
    if (SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data()) != SDL_TRUE)
        return std::unexpected(std::string(SDL_GetError()));
    return std::vector<std::string>(names.begin(), names.begin() + count);
}

std::expected<VkSurfaceKHR, std::string> Window::create_surface(VkInstance instance,
                                                                PFN_vkGetInstanceProcAddr) {
    // SDL reaches the same libvulkan.so.1 through its own handle on it.
    if (!vulkan_) return std::unexpected(std::string("the window was made without Vulkan support"));
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (SDL_Vulkan_CreateSurface(window_, instance, &surface) != SDL_TRUE)
        return std::unexpected(std::string(SDL_GetError()));
    return surface;
}

vessik::render::DrawableSize Window::drawable_size() const {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
}

}  // namespace qnr::client
