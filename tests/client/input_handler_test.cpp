/*
 * Feeds the input EventHandler scripted window events and checks what it asks of a Recorder
 * target, which logs each call as a string and mirrors the walk key bits and the typed prompt. The
 * helpers press, release, key and typed build the events. run() builds a fresh handler over a
 * fresh Recorder, captures log records from the input target and returns the recorded calls, logs,
 * text mode, key bits and prompt together. Expectations compare whole vectors, so both missing
 * calls and calls in the wrong order fail. The cases cover bindings, chords, key repeats,
 * rebinding, the menu, text mode, chat, and hold and toggle mouse look.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "client/input/handler.hpp"
#include "client/window/window_events.hpp"
#include "common/log.hpp"

namespace {

using namespace qnr::client::input;
using qnr::client::ControlsConfig;

// Records the calls, and keeps the walker's key bits and the prompt line as
// the shared state would.
class Recorder : public InputTarget {
  public:
    // Every target call is appended here in arrival order; tests compare the whole vector, so both
    // an extra call and a reordering show up.
    std::vector<std::string> calls;
    // One bit per walk key index; the tests use indices 0 through 7, so eight bits cover them.
    std::uint8_t keys = 0;
    std::optional<std::string> prompt;

    void set_key(std::uint8_t bit, bool down) override {
        calls.push_back("set_key " + std::to_string(bit) + (down ? " down" : " up"));
        // Sets or clears just that bit, for example keys 0, set_key(2, true) gives 4 and
        // set_key(2, false) brings it back to 0.
        keys = down ? (keys | (1u << bit)) : (keys & ~(1u << bit));
    }
    void release_walk_keys() override {
        calls.push_back("release walk keys");
        // Drops every walk bit at once, which is why text mode entry leaves keys at 0 even for
        // keys still physically held.
        keys = 0;
    }
    void look(float yaw, float pitch) override {
        // std::to_string prints six decimals, so expectations spell angles as "-1.000000".
        calls.push_back("look " + std::to_string(yaw) + " " + std::to_string(pitch));
    }
    void capture_pointer(bool on) override { calls.push_back(on ? "capture" : "uncapture"); }
    // Only the sign of the delta is recorded; its size is never checked here.
    void zoom(float delta) override { calls.push_back(delta > 0 ? "zoom +" : "zoom -"); }
    void adjust_blur(bool up) override { calls.push_back(up ? "blur up" : "blur down"); }
    void adjust_bloom_strength(bool up) override {
        calls.push_back(up ? "strength up" : "strength down");
    }
    void adjust_bloom_cliff(bool up) override { calls.push_back(up ? "cliff up" : "cliff down"); }
    void request_screenshot() override { calls.push_back("screenshot"); }
    void toggle_render_scale() override { calls.push_back("render scale"); }
    void shift_sky(std::int32_t hours) override { calls.push_back("sky " + std::to_string(hours)); }
    void sky_to_now() override { calls.push_back("sky now"); }
    void toggle_fullscreen() override { calls.push_back("fullscreen"); }
    void show_key_list(bool on) override { calls.push_back(on ? "key list" : "no key list"); }
    // The menu closes on Escape, as the real one does on its main page.
    void open_menu() override { calls.push_back("menu"); }
    // Returning false tells the handler the menu closed; only Escape does that, so after it later
    // presses reach the bindings again, as the menu test shows with W walking. A key with no
    // virtual code is named "?".
    bool menu_press(const KeyboardInput& key) override {
        calls.push_back("menu key " +
                        std::string(key.key ? key_name(*key.key) : std::string_view("?")));
        return key.key != VirtualKey::Escape;
    }
    bool menu_pointer(const WindowEvent& event) override {
        // Always reports the event as taken; motion is told apart from every other pointer event.
        calls.push_back(std::holds_alternative<MouseMotion>(event) ? "menu motion" : "menu button");
        return true;
    }
    void toggle_hide_ui() override { calls.push_back("hide ui"); }
    void chat_line(std::string_view line) override { calls.push_back("chat " + std::string(line)); }
    void request_shutdown() override { calls.push_back("shutdown"); }
    void mark_resized() override { calls.push_back("resized"); }
    void scroll_chat(int pages) override { calls.push_back("scroll " + std::to_string(pages)); }
    // Keeps its own copy of the line, or clears it when the handler hides the prompt.
    void show_typed_line(std::optional<std::string_view> line) override {
        prompt = line ? std::optional<std::string>(*line) : std::nullopt;
    }
};

// Modifier fields go in the order shift, ctrl, alt, logo, as the single-key constants below show.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kAlt{false, false, true, false};
constexpr Modifiers kLogo{false, false, false, true};

// Key events as the window's translation makes them from SDL's.
WindowEvent key(SDL_Keycode sym, bool pressed, Modifiers m, bool repeat = false) {
    // The raw SDL keycode travels with the mapped virtual key, so a rebinding table can match keys
    // that map to no virtual key, such as SDLK_KP_MEMADD.
    return KeyboardInput{qnr::client::virtual_key(sym), pressed, m, sym, repeat};
}
WindowEvent press(SDL_Keycode sym, Modifiers m = kNone) {
    return key(sym, true, m);
}
WindowEvent release(SDL_Keycode sym, Modifiers m = kNone) {
    return key(sym, false, m);
}
// Characters come as their own events, apart from key presses; only text mode uses them.
WindowEvent typed(char32_t c) {
    return ReceivedCharacter{c};
}

// The state left after a run, read once the last event has been handled.
struct Outcome {
    std::vector<std::string> calls;
    std::vector<std::string> logs;  // "LEVEL message" under qnr_client::input
    TextMode text_mode;
    std::uint8_t keys;
    std::optional<std::string> prompt;
};

// Each call builds a new Recorder and handler, so no state carries from one case to the next; the
// controls default to the built-in bindings.
Outcome run(const std::vector<WindowEvent>& events, const ControlsConfig& controls = {}) {
    Recorder target;
    EventHandler handler(target, controls);
    std::vector<std::string> logs;
    // The capture is active while run executes and keeps only records whose target is the input
    // module, formatted as "LEVEL message".
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        if (r.target == "qnr_client::input") {
            logs.push_back(std::string(qnr::log::level_name(r.level)) + " " +
                           std::string(r.message));
        }
    });
    // Events go in strictly in order; the handler's own state (held chords, text mode, menu,
    // looking) links one to the next.
    for (const auto& e : events) handler.handle(e);
    // Read after the loop, while the capture is still in scope.
    return {target.calls, logs, handler.text_mode(), target.keys, target.prompt};
}

using Calls = std::vector<std::string>;

// Defaults shown by the cases: W or Up is walk index 0, S or Down 1, A or Left 2, D or Right 3, Q
// 4, E 5, PageUp 6, PageDown 7. Shift still walks, but Ctrl, Alt or Logo blocks both the press and
// the release. Unbound or blocked presses, and Escape, log "TRACE KEY:" with the key's name.
TEST(EventHandler, BindingsAndModifiers) {
    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        Calls calls;
        Calls logs;
    } cases[] = {
        {"logo+Escape release quits",
         {press(SDLK_ESCAPE, kLogo), release(SDLK_ESCAPE, kLogo)},
         {"shutdown"},
         {"TRACE KEY: Escape"}},
        {"Escape alone opens the menu, and walking stops",
         {press(SDLK_ESCAPE), release(SDLK_ESCAPE)},
         {"release walk keys", "menu"},
         {"TRACE KEY: Escape"}},
        {"Ctrl+Q quits on its press; its repeat is a chord like any other",
         {press(SDLK_q, kCtrl), key(SDLK_q, true, kCtrl, true)},
         {"shutdown"},
         {"TRACE KEY: Q"}},
        {"Ctrl+Q quits while typing too",
         {press(SDLK_SLASH), press(SDLK_q, kCtrl)},
         {"release walk keys", "shutdown"},
         {}},
        {"Shift+W walks", {press(SDLK_w, kShift)}, {"set_key 0 down"}, {}},
        {"Ctrl+W only logs", {press(SDLK_w, kCtrl)}, {}, {"TRACE KEY: W"}},
        {"W released under Ctrl stays held",
         {press(SDLK_w), release(SDLK_w, kCtrl), release(SDLK_w, kAlt), release(SDLK_w, kLogo)},
         {"set_key 0 down"},
         {}},
        {"walk keys and their aliases",
         {press(SDLK_UP), release(SDLK_UP), press(SDLK_DOWN), press(SDLK_LEFT), press(SDLK_RIGHT),
          press(SDLK_a), press(SDLK_d), press(SDLK_s), press(SDLK_q), press(SDLK_e),
          press(SDLK_PAGEUP), press(SDLK_PAGEDOWN), release(SDLK_PAGEDOWN)},
         {"set_key 0 down", "set_key 0 up", "set_key 1 down", "set_key 2 down", "set_key 3 down",
          "set_key 2 down", "set_key 3 down", "set_key 1 down", "set_key 4 down", "set_key 5 down",
          "set_key 6 down", "set_key 7 down", "set_key 7 up"},
         {}},
        {"function keys",
         {press(SDLK_F3), press(SDLK_F4), press(SDLK_F7), press(SDLK_F8), press(SDLK_F9),
          press(SDLK_F10), press(SDLK_F11), press(SDLK_F12), release(SDLK_F12)},
         {"zoom +", "zoom -", "blur down", "blur up", "strength down", "strength up", "cliff down",
          "cliff up"},
         {}},
        {"Print Screen asks for one picture per press, not per repeat",
         {press(SDLK_PRINTSCREEN), key(SDLK_PRINTSCREEN, true, kNone, true),
          release(SDLK_PRINTSCREEN), press(SDLK_PRINTSCREEN)},
         {"screenshot", "screenshot"},
         {}},
        {"F5 switches the resolution scale once per press",
         {press(SDLK_F5), key(SDLK_F5, true, kNone, true), release(SDLK_F5), press(SDLK_F5)},
         {"render scale", "render scale"},
         {}},
        {"unbound keys log their names",
         {press(SDLK_1), press(SDLK_LSHIFT), press(SDLK_F6)},
         {},
         {"TRACE KEY: Key1", "TRACE KEY: LShift", "TRACE KEY: F6"}},
        {"keys without a virtual code are ignored",
         {KeyboardInput{std::nullopt, true, kNone}, press(SDLK_KP_MEMADD)},
         {},
         {}},
        {"window events",
         {Resized{800, 600}, Resized{640, 480}, CloseRequested{}, Ignored{}},
         {"resized", "resized", "shutdown"},
         {}},
        {"sky keys move the sky an hour per press, repeats included",
         {press(SDLK_RIGHTBRACKET), key(SDLK_RIGHTBRACKET, true, kNone, true),
          press(SDLK_LEFTBRACKET), press(SDLK_BACKSLASH), release(SDLK_BACKSLASH)},
         {"sky 1", "sky 1", "sky -1", "sky now"},
         {}},
        {"F1 opens and closes the key list; a held F1 does not flicker",
         {press(SDLK_F1), key(SDLK_F1, true, kNone, true), release(SDLK_F1), press(SDLK_F1)},
         {"key list", "no key list"},
         {}},
        {"Escape closes the key list first, then opens the menu",
         {press(SDLK_F1), press(SDLK_ESCAPE), press(SDLK_ESCAPE)},
         {"key list", "no key list", "release walk keys", "menu"},
         {"TRACE KEY: Escape", "TRACE KEY: Escape"}},
        {"opening the chat puts the key list away, which hides the chat",
         {press(SDLK_F1), press(SDLK_BACKQUOTE), typed(U'\x1b'), press(SDLK_F1), press(SDLK_SLASH)},
         {"key list", "no key list", "release walk keys", "key list", "no key list",
          "release walk keys"},
         {}},
        {"logo+Escape quits with the key list open",
         {press(SDLK_F1), press(SDLK_ESCAPE, kLogo), release(SDLK_ESCAPE, kLogo)},
         {"key list", "shutdown"},
         {"TRACE KEY: Escape"}},
        {"Alt+Enter toggles full screen once per press, keypad Enter too",
         {press(SDLK_RETURN, kAlt), key(SDLK_RETURN, true, kAlt, true), release(SDLK_RETURN, kAlt),
          press(SDLK_KP_ENTER, kAlt)},
         {"fullscreen", "fullscreen"},
         {}},
        {"other chords with Enter or F1 stay ignored",
         {press(SDLK_RETURN, {false, true, true, false}), press(SDLK_RETURN, kCtrl),
          press(SDLK_RETURN, {false, false, true, true}), press(SDLK_F1, kAlt),
          press(SDLK_RIGHTBRACKET, kCtrl), press(SDLK_RETURN)},
         {},
         {"TRACE KEY: Return", "TRACE KEY: Return", "TRACE KEY: Return", "TRACE KEY: F1",
          "TRACE KEY: RBracket", "TRACE KEY: Return"}},
    };
    // The case name goes into the failure message to show which row failed.
    for (const auto& c : cases) {
        const Outcome r = run(c.events);
        EXPECT_EQ(r.calls, c.calls) << c.name;
        EXPECT_EQ(r.logs, c.logs) << c.name;
    }
}

TEST(EventHandler, ARebindingTableMovesWalkingToOtherKeys) {
    ControlsConfig controls;
    controls.keys[qnr::client::KeyAction::WalkForward] = {SDLK_i};
    controls.keys[qnr::client::KeyAction::Screenshot] = {SDLK_F6, SDLK_KP_MEMADD};
    const Outcome r =
        run({press(SDLK_i), release(SDLK_i), press(SDLK_w), release(SDLK_w), press(SDLK_UP),
             press(SDLK_F6), press(SDLK_KP_MEMADD), press(SDLK_PRINTSCREEN),
             press(SDLK_ESCAPE, kLogo), release(SDLK_ESCAPE, kLogo)},
            controls);
    // A key without a virtual code serves once the table binds it.
    EXPECT_EQ(r.calls,
              (Calls{"set_key 0 down", "set_key 0 up", "screenshot", "screenshot", "shutdown"}));
    // The trace lines come in press order and leave out keys the table binds.
    EXPECT_EQ(r.logs,
              (Calls{"TRACE KEY: W", "TRACE KEY: Up", "TRACE KEY: Snapshot", "TRACE KEY: Escape"}));
}

// Trace: W walks; the right button captures; Escape ends looking (uncapture), releases walk keys
// and opens the menu. Then W, F1, Alt+Enter, motion and the button all go to the menu. Escape
// closes it through menu_press returning false, after which W walks again and logo+Escape quits.
TEST(EventHandler, TheMenuTakesEveryPressAndTheMouseWhileItIsOpen) {
    const Outcome r =
        run({press(SDLK_w), MouseButtonInput{MouseButton::Right, true, {}}, press(SDLK_ESCAPE),
             press(SDLK_w), press(SDLK_F1), press(SDLK_RETURN, kAlt), MouseMotion{3, 4, {}},
             MouseButtonInput{MouseButton::Right, true, {}}, press(SDLK_ESCAPE), press(SDLK_w),
             press(SDLK_ESCAPE, kLogo), release(SDLK_ESCAPE, kLogo)});
    EXPECT_EQ(r.calls, (Calls{"set_key 0 down", "capture", "uncapture", "release walk keys", "menu",
                              "menu key W", "menu key F1", "menu key Return", "menu motion",
                              "menu button", "menu key Escape", "set_key 0 down", "shutdown"}));
}

// The backquote enters text mode and releases walk keys, and its own '`' character is dropped. F1,
// Alt+Enter and ] then do nothing, and Return on the empty line leaves text mode with no chat
// call.
TEST(EventHandler, TextModeLeavesF1AndAltEnterAlone) {
    const Outcome r = run({press(SDLK_BACKQUOTE), typed(U'`'), press(SDLK_F1),
                           press(SDLK_RETURN, kAlt), press(SDLK_RIGHTBRACKET), typed(U'\r')});
    EXPECT_EQ(r.calls, (Calls{"release walk keys"}));
    EXPECT_EQ(r.text_mode, TextMode::Off);
}

// After leaving text mode by Return or Escape, no walk bit is still set, whether the key went up
// inside or stayed held. Only a later repeat event sets it again.
TEST(EventHandler, TextModeReleasesEveryWalkKeyAndShowsTheTypedLine) {
    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        std::uint8_t keys;
        std::optional<std::string> prompt;
        TextMode mode;
    } cases[] = {
        {"held before, left by Return",
         {press(SDLK_w), press(SDLK_a), press(SDLK_BACKQUOTE), typed(U'\r')},
         0,
         std::nullopt,
         TextMode::Off},
        {"held before, left by Escape",
         {press(SDLK_PAGEUP), press(SDLK_SLASH), typed(U'\x1b')},
         0,
         std::nullopt,
         TextMode::Off},
        {"released inside, left by Return",
         {press(SDLK_d), press(SDLK_BACKQUOTE), release(SDLK_d), typed(U'\r')},
         0,
         std::nullopt,
         TextMode::Off},
        {"released inside, left by Escape",
         {press(SDLK_s), press(SDLK_SLASH), release(SDLK_s), typed(U'\x1b')},
         0,
         std::nullopt,
         TextMode::Off},
        {"pressed inside walks nowhere",
         {press(SDLK_BACKQUOTE), press(SDLK_w), typed(U'w'), typed(U'\r'), release(SDLK_w)},
         0,
         std::nullopt,
         TextMode::Off},
        {"held across, the keyboard's repeat walks again after leaving",
         {press(SDLK_w), press(SDLK_BACKQUOTE), typed(U'\r'), key(SDLK_w, true, kNone, true)},
         1,
         std::nullopt,
         TextMode::Off},
        {"the typed line, without the key's own character, with backspace",
         {press(SDLK_BACKQUOTE), typed(U'`'), typed(U'h'), typed(U'\u00e9'), typed(U'\b'),
          typed(U'i'), typed(U'\t'), typed(U'`')},
         0,
         "hi`",
         TextMode::Grave},
        {"a fresh line each time text mode is entered",
         {press(SDLK_SLASH), typed(U'x'), typed(U'\x1b'), press(SDLK_SLASH)},
         0,
         "",
         TextMode::Slash},
    };
    // Each case checks key bits, prompt and mode together, naming the case on failure.
    for (const auto& c : cases) {
        const Outcome r = run(c.events);
        EXPECT_EQ(r.keys, c.keys) << c.name;
        EXPECT_EQ(r.prompt, c.prompt) << c.name;
        EXPECT_EQ(r.text_mode, c.mode) << c.name;
    }
}

// Inside text mode, W sends nothing and logo+Escape release does not quit. Each character logs at
// DEBUG with its code point in hex. Return sends the line prefixed "> ". After that, the stray 'b'
// is dropped and W walks again.
TEST(EventHandler, TextModeLogsCharactersAndKeepsTheBindingsOff) {
    const Outcome r = run({press(SDLK_BACKQUOTE), press(SDLK_w), typed(U'a'), typed(U'\u00e9'),
                           release(SDLK_ESCAPE, kLogo), typed(U'\r'), typed(U'b'), press(SDLK_w)});
    EXPECT_EQ(r.calls, (Calls{"release walk keys", "chat > a\u00e9", "set_key 0 down"}));
    EXPECT_EQ(r.logs, (Calls{"DEBUG Character: a = \\u{61}", "DEBUG Character: \u00e9 = \\u{e9}"}));
}

TEST(EventHandler, TextModeShowsTheSentLineAndPagesTheChat) {
    // Return shows a line that holds something; Escape and an empty line
    // show nothing. The page keys page the chat only while typing.
    const Outcome r =
        run({press(SDLK_PAGEUP), press(SDLK_SLASH), press(SDLK_PAGEUP), press(SDLK_PAGEUP),
             press(SDLK_PAGEDOWN), release(SDLK_PAGEUP), typed(U'h'), typed(U'i'), typed(U'\r'),
             press(SDLK_SLASH), typed(U'x'), typed(U'\x1b'), press(SDLK_SLASH), typed(U'\r')});
    // PageUp before the slash walks (bit 6). Inside, PageUp scrolls by +1 and PageDown by -1, and
    // PageUp's release makes no call. The second and third slash each release walk keys again; the
    // line given up by Escape and the empty line send no chat.
    EXPECT_EQ(r.calls, (Calls{"set_key 6 down", "release walk keys", "scroll 1", "scroll 1",
                              "scroll -1", "chat > hi", "release walk keys", "release walk keys"}));
}

// Sends ten more characters than the limit allows. Each 'x' is one byte, so the prompt holds
// exactly kMaxTypedBytes of them and the rest are dropped.
TEST(EventHandler, TheTypedLineStopsAtItsLimit) {
    std::vector<WindowEvent> events = {press(SDLK_BACKQUOTE)};
    for (std::size_t i = 0; i < kMaxTypedBytes + 10; ++i) events.push_back(typed(U'x'));
    const Outcome r = run(events);
    EXPECT_EQ(r.prompt, std::string(kMaxTypedBytes, 'x'));
}

// With sensitivity 0.5, motion before the right button and the left button do nothing. Motion (2,
// -4) gives yaw -2*0.5 = -1 and pitch 4*0.5 = 2. Motion (0, 0) makes no look call. After FocusLost
// uncaptures, later motion and the right release are ignored.
TEST(EventHandler, RightButtonLooksAndFocusLossLetsGo) {
    ControlsConfig controls;
    controls.mouse_sensitivity = 0.5f;
    const Outcome r =
        run({MouseMotion{4, 4}, MouseButtonInput{MouseButton::Left, true},
             MouseButtonInput{MouseButton::Right, true}, MouseMotion{2, -4}, MouseMotion{0, 0},
             MouseButtonInput{MouseButton::Right, false}, MouseMotion{2, 2},
             MouseButtonInput{MouseButton::Right, true}, FocusLost{}, MouseMotion{2, 2},
             MouseButtonInput{MouseButton::Right, false}},
            controls);
    // Right and up turn right (yaw falls) and tilt up (pitch rises).
    EXPECT_EQ(r.calls,
              (Calls{"capture", "look -1.000000 2.000000", "uncapture", "capture", "uncapture"}));
}

// The plain tilt is -dy times the sensitivity; inversion flips that sign. So for s = -0.5, motion
// (2, -4) gives look 1 and -(-4 * -0.5)... that is, turn 1.000000 and tilt 2.000000, matching -2*s
// and -4*s.
TEST(EventHandler, InvertedYTiltsTheOtherWayWhateverTheSensitivitysSign) {
    for (const float sensitivity : {0.5f, -0.5f}) {
        ControlsConfig controls;
        controls.mouse_sensitivity = sensitivity;
        controls.invert_mouse_y = true;
        const Outcome r =
            run({MouseButtonInput{MouseButton::Right, true}, MouseMotion{2, -4}}, controls);
        // The turn keeps the sensitivity's sign; the tilt is the other way.
        const float s = sensitivity;
        EXPECT_EQ(r.calls, (Calls{"capture",
                                  "look " + std::to_string(-2 * s) + " " + std::to_string(-4 * s)}))
            << sensitivity;
    }
}

// Toggle trace: the first press captures and posts the hint once, and the release keeps looking.
// Motion (2, 0) gives yaw -1 and a pitch of negative zero, printed "-0.000000". The second press
// uncaptures and the next motion is dropped. The third press captures with no hint, and Escape
// then uncaptures before opening the menu. FocusLost adds no call.
TEST(EventHandler, ToggleLookLastsFromOneRightClickToTheNextOrEscapeOrFocusLoss) {
    ControlsConfig controls;
    controls.mouse_sensitivity = 0.5f;
    controls.mouse_look = qnr::client::MouseLook::Toggle;
    const std::string hint = "chat " + std::string(kToggleLookHint);
    const Outcome r = run(
        {MouseButtonInput{MouseButton::Right, true}, MouseButtonInput{MouseButton::Right, false},
         MouseMotion{2, 0}, MouseButtonInput{MouseButton::Right, true},
         MouseButtonInput{MouseButton::Right, false}, MouseMotion{2, 0},
         MouseButtonInput{MouseButton::Right, true}, press(SDLK_ESCAPE), MouseMotion{2, 0},
         MouseButtonInput{MouseButton::Right, true}, FocusLost{}},
        controls);
    // The hint comes with the first capture only. Escape ends looking as
    // it opens the menu, which then has the mouse.
    EXPECT_EQ(r.calls,
              (Calls{"capture", hint, "look -1.000000 -0.000000", "uncapture", "capture",
                     "uncapture", "release walk keys", "menu", "menu motion", "menu button"}));
}

// Drives the handler directly to change settings between events. Keeping Hold leaves looking on,
// so motion (1, 1) at sensitivity 1, inverted, gives look -1 and 1. Switching to Toggle uncaptures
// and looking() turns false.
TEST(EventHandler, MouseSettingsChangeWhileRunningAndAChangedRuleEndsLooking) {
    Recorder target;
    EventHandler handler(target, ControlsConfig{});
    handler.handle(MouseButtonInput{MouseButton::Right, true});
    handler.set_mouse_settings(1.0f, true, qnr::client::MouseLook::Hold);
    handler.handle(MouseMotion{1, 1});
    handler.set_mouse_settings(1.0f, true, qnr::client::MouseLook::Toggle);
    EXPECT_FALSE(handler.looking());
    EXPECT_EQ(target.calls, (Calls{"capture", "look -1.000000 1.000000", "uncapture"}));
}

// F2 hides or shows the UI on a fresh press; its repeat and release make no call.
TEST(EventHandler, HideUiKeyTogglesOncePerPress) {
    const Outcome r =
        run({press(SDLK_F2), key(SDLK_F2, true, kNone, true), release(SDLK_F2), press(SDLK_F2)});
    EXPECT_EQ(r.calls, (Calls{"hide ui", "hide ui"}));
}

// key_name returns the enumerator's own spelling, the same names the TRACE log lines use.
TEST(VirtualKeys, NamesMatchTheEnumeration) {
    EXPECT_EQ(key_name(VirtualKey::Key1), "Key1");
    EXPECT_EQ(key_name(VirtualKey::LShift), "LShift");
    EXPECT_EQ(key_name(VirtualKey::PageUp), "PageUp");
    EXPECT_EQ(key_name(VirtualKey::Cut), "Cut");
}

}  // namespace
