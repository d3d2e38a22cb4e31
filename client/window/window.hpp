#pragma once
// The client's one window, through SDL2 (X11 or Wayland). The main thread owns
// the event loop; the graphics thread holds a handle on the window for its
// surface and drawable size.
//
// What the renderer calls runs on the graphics thread, while SDL wants its
// video calls on the main thread. Of those calls, the extension list only
// reads constants, surface creation hands the window's native handles to the
// Vulkan driver (X11: an xcb connection, which is thread-safe), and the
// drawable size reads the size SDL cached from the main thread's events.
// Showing and hiding would be real window-system requests from the wrong
// thread, so they do nothing: the window is shown when it is built and
// leaves with the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/input/event.hpp"
#include "common/error.hpp"
#include "render/renderer/setup/window.hpp"

struct SDL_Window;

namespace qnr::client {

inline constexpr const char* kWindowTitle = "Quennar Client";
// The reverse-DNS application id that names the desktop entry, its icon and
// the AppStream metadata (the build defines it once, for all of them). The
// desktop ties the window to its menu entry by the X11 class or the Wayland
// app id, so the window carries it too.
inline constexpr const char* kAppId = QNR_APP_ID;

// Gives the windows made afterwards the application id as their class and app
// id. Changes the environment, so it runs before any other thread starts.
void claim_app_id();
inline constexpr std::uint32_t kMaxWindowWidth = 3840;
inline constexpr std::uint32_t kMaxWindowHeight = 2160;
// The smallest window the UI fits: the title, the banner, the chat and the
// statistics panel side by side without overlapping.
inline constexpr std::uint32_t kMinWindowWidth = 640;
inline constexpr std::uint32_t kMinWindowHeight = 360;
// The size of a window that asked for a monitor that does not exist.
inline constexpr std::uint32_t kDefaultWindowWidth = 800;
inline constexpr std::uint32_t kDefaultWindowHeight = 600;

struct WindowOptions {
    bool fullscreen = false;
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint64_t screen_number = 0;
};

// SDL's video subsystem. One per process, on the main thread; it must outlive
// every window.
class EventLoop final : public input::EventSource {
  public:
    static Result<std::unique_ptr<EventLoop>> create();
    ~EventLoop() override;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Delivers every pending event now, without waiting.
    void poll(const std::function<void(const input::WindowEvent&)>& handler) override;
    // SDL's relative mouse mode: the pointer hidden and held in the window.
    void capture_pointer(bool on) override;
    // Toggles the window that has the keyboard focus (ours, since only our
    // windows deliver keys to this loop).
    void toggle_fullscreen() override;
    // The game's window (the one built last on this loop).
    void set_fullscreen(bool on) override;
    std::optional<input::DisplayScale> display_scale() const override;
    std::optional<input::DrawableSize> drawable_size() const override;

  private:
    friend class Window;
    EventLoop() = default;
    // Set by Window::build, cleared by the window's destructor (main thread).
    class Window* game_window_ = nullptr;
};

class Window final : public vessik::render::Window {
  public:
    // Title "Quennar Client", inner size from 640 x 360 to 3840 x 2160; full-screen on
    // monitor screen_number when asked and it exists, else the configured size
    // (or the default size when full-screen found no such monitor).
    static Result<std::shared_ptr<Window>> build(EventLoop& loop, const WindowOptions& options);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* raw() const { return window_; }
    // Whether SDL made the window usable for a Vulkan surface.
    bool vulkan_capable() const { return vulkan_; }
    // The drawable size in pixels.
    std::uint32_t width() const;
    std::uint32_t height() const;

    // Full screen on the monitor the window is on (the desktop's mode, no
    // mode change), or back to the size the window had before; a window
    // that started in full screen goes back to the configured size. Main
    // thread only.
    void toggle_fullscreen();
    bool fullscreen() const;

    // What the display says about its scale: drawable pixels per window
    // unit (above 1 where the window system scales, as scaled Wayland
    // desktops do), and the display's DPI when SDL knows it. Main thread.
    float drawable_ratio() const;
    std::optional<float> display_dpi() const;

    std::expected<std::vector<std::string>, std::string> instance_extensions() const override;
    std::expected<VkSurfaceKHR, std::string> create_surface(
        VkInstance instance, PFN_vkGetInstanceProcAddr get_instance_proc_addr) override;
    vessik::render::DrawableSize drawable_size() const override;
    void show() override {}
    void hide() override {}
    bool drawable() const override { return visible_.load(); }
    bool focused() const override { return focused_.load(); }
    void wait_for_change(std::chrono::milliseconds timeout) override;

    // Called by the event loop on the main thread for each event about this
    // window; wakes the graphics thread from wait_for_change.
    void window_event(std::uint8_t sdl_window_event);

  private:
    Window(SDL_Window* window, bool vulkan, int windowed_width, int windowed_height)
        : window_(window),
          vulkan_(vulkan),
          windowed_width_(windowed_width),
          windowed_height_(windowed_height) {}
    SDL_Window* window_;
    bool vulkan_;
    // The loop that knows this window as the game's, told when it goes.
    EventLoop* loop_ = nullptr;
    // The size to go back to from full screen (main thread only).
    int windowed_width_;
    int windowed_height_;
    std::atomic<bool> visible_{true};
    // Until the window system says otherwise, the new window is the one in
    // use.
    std::atomic<bool> focused_{true};
    std::mutex changed_mutex_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;  // guarded by changed_mutex_
};

}  // namespace qnr::client
