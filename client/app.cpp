#include "client/app.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "client/config.hpp"
#include "client/graphics/graphics_thread.hpp"
#include "client/graphics/window.hpp"
#include "client/input/input_loop.hpp"
#include "client/network/network_system.hpp"
#include "client/network/state_network.hpp"
#include "client/startup.hpp"
#include "client/state/state.hpp"
#include "client/version.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace qnr::client {

void apply_app_identity(Config& config) {
    auto& renderer = config.graphics.renderer;
    renderer.app_name = std::string(kAppName);
    renderer.major_version = kVersionMajor;
    renderer.minor_version = kVersionMinor;
    renderer.patch_version = kVersionPatch;
}

std::uint64_t log_level_filter(CodeLogLevel level) {
    // Filters count from 1 (0 is off); the setting's variants from 0.
    return static_cast<std::uint64_t>(level) + 1;
}

void log_startup(const Config& config) {
    QNR_LOG_INFO(kLogTarget, "qnr-client starting up.");
    QNR_LOG_INFO(kLogTarget, "Config:\r\n{}", dump_config(config));
    QNR_LOG_TRACE(kLogTarget, "Tracing is enabled.");
}

Status run_client(int argc, const char* const* argv) {
    Result<Config> loaded = load(argc, argv);
    if (!loaded) return fail("Couldn't load config file", std::move(loaded.error()));
    Config config = std::move(*loaded);
    apply_app_identity(config);

    // Every thread gets a handle on the same read-only configuration.
    const auto shared_config = std::make_shared<const Config>(std::move(config));

    if (auto status = log::init(log_level_filter(shared_config->code_log_level),
                                shared_config->code_log_fileline);
        !status) {
        return fail("Failed to initialize logger", std::move(status.error()));
    }
    log_startup(*shared_config);

    auto created = State::create(*shared_config);
    if (!created) return fail("Failed to create new Arc<State>", std::move(created.error()));
    const std::shared_ptr<State> state = std::move(*created);

    // Before any other thread starts, so a fatal error anywhere reaches shutdown.
    install_fatal_hook(state);

    auto network = NetworkSystem::create(shared_config, std::make_shared<StateNetwork>(state));
    if (!network) return fail("Failed to create Network System", std::move(network.error()));
    // Started before the window exists, so the handshake runs while the
    // window and the renderer are set up.
    std::thread network_thread =
        spawn_thread("network", [system = std::shared_ptr<NetworkSystem>(std::move(*network))] {
            if (auto ran = system->run(); !ran)
                report_error(ran.error().context("Network system failed"));
        });

    // A failed window abandons the running network thread; the process is
    // about to end with the error anyway.
    auto event_loop = EventLoop::create();
    if (!event_loop) {
        network_thread.detach();
        return fail("Failed to build window", std::move(event_loop.error()));
    }
    const WindowConfig& wc = shared_config->window;
    auto window =
        Window::build(**event_loop, {wc.fullscreen, wc.width, wc.height, wc.screen_number});
    if (!window) {
        network_thread.detach();
        return fail("Failed to build window", std::move(window.error()));
    }

    // The thread gets a copy of the window handle: the window must be destroyed
    // here, on the main thread, after the graphics thread has let go of it.
    std::thread graphics_thread = spawn_thread(
        "graphics",
        [shared_config, state, window = *window] { run_graphics(shared_config, state, window); });

    add_startup_texts(state->ui);
    add_welcome_lines(*state);
    QNR_LOG_TRACE(kLogTarget, "All systems go. Main thread waiting for child threads to complete.");
    std::fputs(kQuitHint, stdout);
    std::fflush(stdout);

    if (auto input = input::run_input_loop(**event_loop, *state); !input) {
        report_error(input.error().context("Input system failed"));
    }

    // The threads end on their own once shutdown is set; a fatal error has
    // already been reported by the hook and changes nothing here.
    if (graphics_thread.joinable()) graphics_thread.join();
    QNR_LOG_TRACE(kLogTarget, "Graphics system thread has completed.");
    if (network_thread.joinable()) network_thread.join();
    QNR_LOG_TRACE(kLogTarget, "Network system thread has completed.");
    return {};
}

}  // namespace qnr::client
