#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/input/handler.hpp"
#include "common/log.hpp"

namespace {

using namespace qnr::client::input;

class Recorder : public InputTarget {
  public:
    std::vector<std::string> calls;
    void set_key(std::uint8_t bit, bool down) override {
        calls.push_back("set_key " + std::to_string(bit) + (down ? " down" : " up"));
    }
    void zoom(float delta) override { calls.push_back(delta > 0 ? "zoom +" : "zoom -"); }
    void adjust_blur(bool up) override { calls.push_back(up ? "blur up" : "blur down"); }
    void adjust_bloom_strength(bool up) override {
        calls.push_back(up ? "strength up" : "strength down");
    }
    void adjust_bloom_cliff(bool up) override { calls.push_back(up ? "cliff up" : "cliff down"); }
    void request_shutdown() override { calls.push_back("shutdown"); }
    void mark_resized() override { calls.push_back("resized"); }
};

constexpr Modifiers kNone{};
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kAlt{false, false, true, false};
constexpr Modifiers kLogo{false, false, false, true};

WindowEvent press(VirtualKey k, Modifiers m = kNone) {
    return KeyboardInput{k, true, m};
}
WindowEvent release(VirtualKey k, Modifiers m = kNone) {
    return KeyboardInput{k, false, m};
}
WindowEvent typed(char32_t c) {
    return ReceivedCharacter{c};
}

struct Outcome {
    std::vector<std::string> calls;
    std::vector<std::string> logs;  // "LEVEL message" under qnr_client::input
    std::uint8_t text_mode;
};

Outcome run(const std::vector<WindowEvent>& events) {
    Recorder target;
    EventHandler handler(target);
    std::vector<std::string> logs;
    qnr::log::ScopedCapture capture([&](const qnr::log::Record& r) {
        if (r.target == "qnr_client::input") {
            logs.push_back(std::string(qnr::log::level_name(r.level)) + " " +
                           std::string(r.message));
        }
    });
    for (const auto& e : events) handler.handle(e);
    return {target.calls, logs, handler.text_mode()};
}

using V = VirtualKey;
using Calls = std::vector<std::string>;

TEST(EventHandler, BindingsAndModifiers) {
    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        Calls calls;
        Calls logs;
    } cases[] = {
        {"logo+Escape release quits",
         {press(V::Escape, kLogo), release(V::Escape, kLogo)},
         {"shutdown"},
         {"TRACE KEY: Escape"}},
        {"Escape alone only logs its press",
         {press(V::Escape), release(V::Escape)},
         {},
         {"TRACE KEY: Escape"}},
        {"Shift+W walks", {press(V::W, kShift)}, {"set_key 0 down"}, {}},
        {"Ctrl+W only logs", {press(V::W, kCtrl)}, {}, {"TRACE KEY: W"}},
        {"W released under Ctrl stays held",
         {press(V::W), release(V::W, kCtrl), release(V::W, kAlt), release(V::W, kLogo)},
         {"set_key 0 down"},
         {}},
        {"walk keys and their aliases",
         {press(V::Up), release(V::Up), press(V::Down), press(V::Left), press(V::Right),
          press(V::A), press(V::D), press(V::S), press(V::Q), press(V::E), press(V::PageUp),
          press(V::PageDown), release(V::PageDown)},
         {"set_key 0 down", "set_key 0 up", "set_key 1 down", "set_key 2 down", "set_key 3 down",
          "set_key 2 down", "set_key 3 down", "set_key 1 down", "set_key 4 down", "set_key 5 down",
          "set_key 6 down", "set_key 7 down", "set_key 7 up"},
         {}},
        {"function keys",
         {press(V::F3), press(V::F4), press(V::F7), press(V::F8), press(V::F9), press(V::F10),
          press(V::F11), press(V::F12), release(V::F12)},
         {"zoom +", "zoom -", "blur down", "blur up", "strength down", "strength up", "cliff down",
          "cliff up"},
         {}},
        {"unbound keys log their names",
         {press(V::Key1), press(V::LShift), press(V::F5)},
         {},
         {"TRACE KEY: Key1", "TRACE KEY: LShift", "TRACE KEY: F5"}},
        {"keys without a virtual code are ignored",
         {KeyboardInput{std::nullopt, true, kNone}},
         {},
         {}},
        {"window events",
         {Resized{800, 600}, Resized{640, 480}, CloseRequested{}, Ignored{}},
         {"resized", "resized", "shutdown"},
         {}},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.events);
        EXPECT_EQ(r.calls, c.calls) << c.name;
        EXPECT_EQ(r.logs, c.logs) << c.name;
    }
}

TEST(EventHandler, TextModes) {
    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        Calls calls;
        Calls logs;
        std::uint8_t mode;
    } cases[] = {
        {"Grave enters mode 1, keys unbound, characters logged",
         {press(V::Grave), press(V::W), typed(U'a'), typed(U'\u00e9')},
         {},
         {"DEBUG Character: a = \\u{61}", "DEBUG Character: \u00e9 = \\u{e9}"},
         1},
        {"Enter leaves text mode",
         {press(V::Slash), typed(U'\r'), press(V::W)},
         {"set_key 0 down"},
         {},
         0},
        {"escape character leaves text mode", {press(V::Grave), typed(U'\x1b')}, {}, {}, 0},
        {"characters outside text mode are not logged", {typed(U'a')}, {}, {}, 0},
        {"releases in text mode are lost",
         {press(V::W), press(V::Grave), release(V::W), typed(U'\r'), release(V::Escape, kLogo)},
         {"set_key 0 down", "shutdown"},
         {},
         0},
        {"logo+Escape is lost in text mode",
         {press(V::Slash), release(V::Escape, kLogo)},
         {},
         {},
         2},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.events);
        EXPECT_EQ(r.calls, c.calls) << c.name;
        EXPECT_EQ(r.logs, c.logs) << c.name;
        EXPECT_EQ(r.text_mode, c.mode) << c.name;
    }
}

TEST(VirtualKeys, NamesMatchTheEnumeration) {
    EXPECT_EQ(key_name(V::Key1), "Key1");
    EXPECT_EQ(key_name(V::LShift), "LShift");
    EXPECT_EQ(key_name(V::PageUp), "PageUp");
    EXPECT_EQ(key_name(V::Cut), "Cut");
}

}  // namespace
