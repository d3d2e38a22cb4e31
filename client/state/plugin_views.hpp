#pragma once
// What each plug-in of the graphics thread sees of the shared state, as the
// network thread sees only its NetworkStateAccess: a plug-in is made from the
// view its create names, and its code cannot reach the rest of the State.
// Each view holds the state's handle (a plug-in lives as long as the
// renderer) and is made implicitly from it, so a test hands over its State.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/state/state.hpp"

namespace qnr::client {

// The simulation at the instant the sky is shown: the stars and the suns.
class SkyView {
  public:
    SkyView(std::shared_ptr<State> state) : state_(std::move(state)) {}

    orbit::WallTime now() const { return state_->sky_now(); }
    RwLock<Sky>::ReadGuard read() const { return state_->sky.read(); }

  private:
    std::shared_ptr<const State> state_;
};

// The camera plug-in's inputs: the camera as the last tick set it from the
// walker's pose, the sky's light as that tick took it and the tuning keys; its one write is the
// drawable size the scene passes draw at, which the next tick's planes follow.
class CameraView {
  public:
    CameraView(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Camera camera() const { return *state_->camera.read(); }
    SkyView sky() const { return SkyView(state_); }
    SkyLight light() const { return *state_->light.read(); }
    RenderTuning tuning() const { return *state_->render_tuning.read(); }
    void store_size(std::uint32_t width, std::uint32_t height) const {
        auto camera = state_->camera.write();
        camera->width = width;
        camera->height = height;
    }

  private:
    std::shared_ptr<State> state_;
};

// The camera's frustum, which the grayboxes are culled against.
class FrustumView {
  public:
    FrustumView(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::array<Plane, 6> planes() const { return state_->camera.read()->planes; }

  private:
    std::shared_ptr<const State> state_;
};

// The UI model, which locks itself: windows, images and texts draw from it
// and clear its redraw flags.
class UiView {
  public:
    UiView(std::shared_ptr<State> state) : state_(std::move(state)) {}

    ui::Ui& ui() const { return state_->ui; }

  private:
    std::shared_ptr<State> state_;
};

// Lines for the chat, as the chat can hold them (the overlays that report).
class ChatLines {
  public:
    ChatLines(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Whether a line fits the chat's width without being cut.
    bool fits(std::string_view line) const { return Chat::fits(state_->ui, line); }
    void add(std::string line) const {
        state_->chat.write()->add_line(state_->ui, std::move(line));
    }

  private:
    std::shared_ptr<State> state_;
};

// The statistics panel: the status record it shows, the UI it writes its
// lines into and the chat its hints go to.
class StatusView {
  public:
    StatusView(std::shared_ptr<State> state) : state_(state), chat_(std::move(state)) {}

    RwLock<StatusRecord>::ReadGuard status() const { return state_->status.read(); }
    ui::Ui& ui() const { return state_->ui; }
    const ChatLines& chat() const { return chat_; }

  private:
    std::shared_ptr<State> state_;
    ChatLines chat_;
};

// The screenshot key's requests, and the chat that hears how they went.
class ScreenshotView {
  public:
    ScreenshotView(std::shared_ptr<State> state) : state_(state), chat_(std::move(state)) {}

    bool take_request() const { return state_->take_screenshot_request(); }
    const ChatLines& chat() const { return chat_; }

  private:
    std::shared_ptr<State> state_;
    ChatLines chat_;
};

// The count of presented frames, which other threads read.
class PresentedFrames {
  public:
    PresentedFrames(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void add_one() const { state_->frames_presented.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::shared_ptr<State> state_;
};

}  // namespace qnr::client
