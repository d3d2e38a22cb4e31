#pragma once
// What the input handler and the in-game menu do to the application's State:
// the InputTarget the handler drives (the walker, the camera's tuning, the
// sky, the chat, the key list, the menu) and the MenuHost that applies and
// saves the menu's settings. They sit here beside the other views of the
// state, so the input handler and the menu know only their interfaces.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/input/event.hpp"
#include "client/input/handler.hpp"
#include "client/key_list.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_view.hpp"
#include "client/state/state.hpp"

namespace qnr::client {

// The menu's changes: applied to the live settings at once, then written
// into the file the settings came from (none: kept for this run only).
class StateMenuHost final : public menu::MenuHost {
  public:
    StateMenuHost(State& state, std::filesystem::path file)
        : state_(state), file_(std::move(file)) {}

    Config settings() const override { return *state_.settings.read(); }
    menu::ChangeResult change(const Config& next, const std::vector<TomlEdit>& edits) override;
    void quit() override { state_.shutdown.store(true); }

  private:
    State& state_;
    std::filesystem::path file_;
};

// The input handler's target: each action on the State, the window's
// pointer and full screen through the event source.
class StateTarget final : public input::InputTarget {
  public:
    StateTarget(State& state, input::EventSource& events, std::filesystem::path settings_file)
        : state_(state), events_(events), host_(state, std::move(settings_file)), menu_(host_) {}
    void set_key(std::uint8_t bit, bool down) override { state_.set_key(bit, down); }
    void release_walk_keys() override { state_.release_walk_keys(); }
    void look(float yaw_delta, float pitch_delta) override { state_.look(yaw_delta, pitch_delta); }
    void capture_pointer(bool on) override;
    void zoom(float delta) override { state_.zoom(delta); }
    void adjust_blur(bool up) override { state_.adjust_blur(up); }
    void adjust_bloom_strength(bool up) override { state_.adjust_bloom_strength(up); }
    void adjust_bloom_cliff(bool up) override { state_.adjust_bloom_cliff(up); }
    void request_screenshot() override { state_.request_screenshot(); }
    void toggle_render_scale() override { state_.render_scale_toggles.fetch_add(1); }
    void shift_sky(std::int32_t hours) override { state_.shift_sky(hours); }
    void sky_to_now() override { state_.sky_to_now(); }
    void toggle_fullscreen() override { events_.toggle_fullscreen(); }
    void show_key_list(bool on) override;
    void open_menu() override;
    bool menu_press(const input::KeyboardInput& key) override;
    bool menu_pointer(const input::WindowEvent& event) override;
    void toggle_hide_ui() override;
    void chat_line(std::string_view line) override {
        state_.chat.write()->add_line(state_.ui, std::string(line));
    }
    void request_shutdown() override { state_.shutdown.store(true); }
    void mark_resized() override { state_.resized.store(true); }
    void show_typed_line(std::optional<std::string_view> line) override {
        state_.chat.write()->show_prompt(state_.ui, line);
    }
    void scroll_chat(int pages) override { state_.chat.write()->scroll(state_.ui, pages); }

  private:
    // Draws what the menu did and says it in the log, which is where tests
    // and bug reports find it. Returns whether the menu is still open.
    bool shown();

    menu::MenuHit hit_at(const input::PointerAt& at);

    State& state_;
    input::EventSource& events_;
    std::optional<KeyList> key_list_;
    StateMenuHost host_;
    menu::Menu menu_;
    std::optional<menu::MenuView> menu_view_;
    // The slider row the left button went down on, while it is held.
    std::optional<std::size_t> dragging_;
    menu::Page logged_page_ = menu::Page::Main;
    std::string logged_status_;
};

}  // namespace qnr::client
