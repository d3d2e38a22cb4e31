#pragma once
// The graphics thread: builds the renderer, plugs the scene into it and hands
// the thread to its frame loop until the state's shutdown flag is set.

#include <memory>

#include "client/config/config.hpp"
#include "client/state/state.hpp"
#include "client/window/window.hpp"
#include "common/error.hpp"
#include "render/renderer/frame/renderer.hpp"

namespace qnr::client {

// The renderer's settings as the player's configuration makes them: the
// [graphics.renderer] table and the top-level brightness.
vessik::render::Settings live_render_settings(const Config& config);

// What the renderer asks once per frame: the player's settings when
// State::apply_settings changed them since it last asked (one atomic load
// otherwise).
vessik::render::Renderer::SettingsFeed settings_feed(std::shared_ptr<State> state);

// The renderer ready to run, or the failure of the first step that failed.
// The scene objects keep a handle on the state for the renderer's life.
Result<std::unique_ptr<vessik::render::Renderer>> setup_graphics(
    const Config& config, const std::shared_ptr<State>& state_handle, Window& window);

// Whether a set-up failure means the driver itself could not start, which
// no setting of ours can mend.
bool is_vulkan_initialization_failure(const Error& error);

// The thread body. Reports its own failures, notes them for the start-up
// failure box and sets the shutdown flag, since a client that cannot draw
// has nothing to show; true when it failed, so the exit status says so.
bool run_graphics(std::shared_ptr<const Config> config, std::shared_ptr<State> state,
                  std::shared_ptr<Window> window);

}  // namespace qnr::client
