#include "client/app.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/asset_dir.hpp"
#include "client/command_line.hpp"
#include "client/config/config.hpp"
#include "client/error_box.hpp"
#include "client/graphics/graphics_thread.hpp"
#include "client/input_loop.hpp"
#include "client/key_list.hpp"
#include "client/network/network_system.hpp"
#include "client/startup.hpp"
#include "client/state/app_state_access.hpp"
#include "client/state/state.hpp"
#include "client/ui/scale.hpp"
#include "client/version.hpp"
#include "client/window/window.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "messages/packet.hpp"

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

namespace {

// Under the welcome, so they are the last lines the player sees, and logged
// as they go in, so the log and the chat tell each once. A note wider than
// the chat goes on two lines, split after its first colon or semicolon, so
// that the path at its end is not cut off.
void add_notes_to_chat(State& state, const std::vector<std::string>& notes) {
    auto chat = state.chat.write();
    for (const std::string& note : notes) {
        QNR_LOG_WARN(kLogTarget, "{}", note);
        const std::size_t split = note.find_first_of(";:");
        if (Chat::fits(state.ui, note) || split == std::string::npos) {
            chat->add_line(state.ui, note);
            continue;
        }
        chat->add_line(state.ui, note.substr(0, split + 1));
        chat->add_line(state.ui, " " + note.substr(note.find_first_not_of(' ', split + 1)));
    }
}

// The threads start-up has started, and how to end them when the main thread
// dies: the hook sets shutdown, which ends the frame loop, and the network
// thread ends once it has sent the Shutdown the input loop would have queued.
struct ChildThreads {
    std::thread network;
    std::thread graphics;

    void join_all() {
        if (graphics.joinable()) graphics.join();
        QNR_LOG_TRACE(kLogTarget, "Graphics system thread has completed.");
        if (network.joinable()) network.join();
        QNR_LOG_TRACE(kLogTarget, "Network system thread has completed.");
    }

    // Called from a catch block on the main thread.
    void wind_down_after_fatal_error(State& state) {
        run_fatal_hook("main", std::current_exception());
        state.shutdown.store(true);
        // Without it the network thread would wait for ever; if the queue is
        // full the thread is abandoned like on a failed start-up.
        if (!state.packet_sender->send(messages::ShutdownPacket{})) {
            if (network.joinable()) network.detach();
        }
        if (graphics.joinable()) graphics.join();
        if (network.joinable()) network.join();
    }

    // Only reached when an exception escaped a path above: better a thread
    // left running for the moments until the process ends than an abort.
    ~ChildThreads() {
        if (graphics.joinable()) graphics.detach();
        if (network.joinable()) network.detach();
    }
};

}  // namespace

Result<int> run_client(int argc, const char* const* argv, const MainThreadProbe& probe) {
    claim_app_id();
    // First of all, so that even a configuration that cannot be read leaves
    // its report in the file.
    const auto run_log = keep_run_log();
    // What the configuration holds that is not quite right but fails nothing:
    // told in the log and the chat once they exist.
    std::vector<std::string> config_notes;
    // The menu saves its changes into the file the settings came from, or
    // where a player's settings belong when there was none.
    std::filesystem::path chosen_file;
    Result<Config> loaded = load(argc, argv, resolve_with_system, &config_notes, &chosen_file);
    std::error_code no_absolute;
    std::filesystem::path settings_file = std::filesystem::absolute(chosen_file, no_absolute);
    if (no_absolute) settings_file = chosen_file;
    if (!loaded) return fail("Couldn't load config file", std::move(loaded.error()));
    Config config = std::move(*loaded);
    apply_app_identity(config);

    // Before anything loads an asset: the dump and every loader see the
    // directory that was found.
    std::string& asset_path = config.graphics.renderer.asset_path;
    auto assets = find_asset_dir(asset_path, running_executable());
    if (!assets) return fail("Couldn't find the asset directory", std::move(assets.error()));
    const bool assets_moved = *assets != std::filesystem::path(asset_path);
    const std::string configured_assets = asset_path;
    asset_path = assets->string();

    // Every thread gets a handle on the same read-only configuration.
    const auto shared_config = std::make_shared<const Config>(std::move(config));

    if (auto status = log::init(log_level_filter(shared_config->code_log_level),
                                shared_config->code_log_fileline);
        !status) {
        return fail("Failed to initialize logger", std::move(status.error()));
    }
    log_startup(*shared_config);
    if (!run_log)
        QNR_LOG_WARN(kLogTarget, "No log file for this run: {}", run_log.error().chained());
    if (assets_moved) {
        QNR_LOG_INFO(kLogTarget, "No directory \"{}\" here: assets from {}", configured_assets,
                     shared_config->graphics.renderer.asset_path);
    }

    auto created = State::create(*shared_config);
    if (!created) return fail("Failed to create new Arc<State>", std::move(created.error()));
    const std::shared_ptr<State> state = std::move(*created);

    // Before any other thread starts, so a fatal error anywhere reaches shutdown.
    install_fatal_hook(state);

    auto network = NetworkSystem::create(shared_config, std::make_shared<AppStateAccess>(state));
    if (!network) return fail("Failed to create Network System", std::move(network.error()));
    ChildThreads threads;
    // A network system that failed makes the exit status say so: a game
    // that ended because its link broke has not ended well.
    auto network_failed = std::make_shared<std::atomic<bool>>(false);
    // Likewise a graphics system that could not start or stopped drawing.
    auto graphics_failed = std::make_shared<std::atomic<bool>>(false);
    // Started before the window exists, so the handshake runs while the
    // window and the renderer are set up.
    threads.network = spawn_thread(
        "network", [system = std::shared_ptr<NetworkSystem>(std::move(*network)), network_failed] {
            if (auto ran = system->run(); !ran) {
                network_failed->store(true);
                const Error failed = ran.error().context("Network system failed");
                report_error(failed);
                // Seen by nobody otherwise when the game was started from a
                // menu: the window closes and standard error goes nowhere.
                note_startup_failure(failed);
            }
        });

    // Declared out here so that they are destroyed on this thread after the
    // graphics thread has been joined, even when a fatal error ends the try
    // block below.
    std::unique_ptr<EventLoop> event_loop;
    std::shared_ptr<Window> window;

    // From here on a fatal error on this thread must not destroy a joinable
    // thread (that would abort the process without a word): it is reported
    // through the hook and the other threads are let end.
    try {
        // A failed window abandons the running network thread; the process
        // is about to end with the error anyway.
        auto made_loop = EventLoop::create();
        if (!made_loop) {
            threads.network.detach();
            return fail("Failed to build window", std::move(made_loop.error()));
        }
        event_loop = std::move(*made_loop);
        const WindowConfig& wc = shared_config->window;
        auto built =
            Window::build(*event_loop, {wc.fullscreen, wc.width, wc.height, wc.screen_number});
        if (!built) {
            threads.network.detach();
            return fail("Failed to build window", std::move(built.error()));
        }
        window = std::move(*built);
        // Before the graphics thread lays anything out: the scale the window
        // fits, with room for the start-up texts and the key list.
        add_startup_texts(state->ui);
        state->ui.screen().set_key_rows(
            KeyList::row_widths(state->ui, shared_config->controls.keys));
        const float wanted = ui::ui_scale_for(shared_config->ui_scale, window->drawable_ratio(),
                                              window->display_dpi());
        state->ui.set_scale(ui::choose_ui_scale(state->ui.screen().content(), wanted,
                                                static_cast<float>(window->width()),
                                                static_cast<float>(window->height()), 0.0f));

        // The thread gets a copy of the window handle: the window must be
        // destroyed here, on the main thread, after the graphics thread has
        // let go of it.
        threads.graphics =
            spawn_thread("graphics", [shared_config, state, window, graphics_failed] {
                if (run_graphics(shared_config, state, window)) graphics_failed->store(true);
            });

        add_welcome_lines(*state);
        add_notes_to_chat(*state, config_notes);
        QNR_LOG_TRACE(kLogTarget,
                      "All systems go. Main thread waiting for child threads to complete.");
        std::fputs(kQuitHint, stdout);
        std::fflush(stdout);

        if (probe.before_input_loop) probe.before_input_loop(*state);
        if (auto input =
                input::run_input_loop(*event_loop, *state, shared_config->controls, settings_file);
            !input) {
            report_error(input.error().context("Input system failed"));
        }
    } catch (...) {
        threads.wind_down_after_fatal_error(*state);
        return kExitFatalOnMain;
    }

    // The threads end on their own once shutdown is set; a fatal error has
    // already been reported by the hook and changes nothing here.
    try {
        threads.join_all();
    } catch (...) {
        // The trace lines of the joins may fail to reach a closed stderr.
        threads.wind_down_after_fatal_error(*state);
        return kExitFatalOnMain;
    }
    if (graphics_failed->load()) return kExitGraphicsFailed;
    return network_failed->load() ? kExitNetworkFailed : 0;
}

int client_main(int argc, const char* const* argv, const MainThreadProbe& probe) {
    // A closed standard error (a pipe whose reader left) must be a failed
    // write, reported through the fatal hook, not a signal that ends the
    // process before it can tell the server it is leaving.
    std::signal(SIGPIPE, SIG_IGN);
    if (const auto answered = answer_command_line(argc, argv, stdout, stderr)) return *answered;
    int exit_status = 1;
    try {
        const Result<int> status = run_client(argc, argv, probe);
        if (status) {
            exit_status = *status;
        } else {
            const std::string text = "Error: " + status.error().report() + "\n";
            std::fwrite(text.data(), 1, text.size(), stderr);
            log::write_log_file(text);
            note_startup_failure(status.error());
        }
    } catch (...) {
        // Before any other thread started: nothing to wind down.
        run_fatal_hook("main", std::current_exception());
        return kExitFatalOnMain;
    }
    // Once every window of ours is gone, so that the box stands alone.
    if (const auto failure = take_startup_failure(); failure && error_box_wanted()) {
        std::error_code ec;
        const std::filesystem::path log_file = run_log_path();
        show_error_box(error_box_text(
            *failure, std::filesystem::exists(log_file, ec) ? log_file : std::filesystem::path()));
    }
    return exit_status;
}

}  // namespace qnr::client
