#include "client/overlay/screenshot/screenshot_gfx.hpp"

#include <cstdlib>

#include "common/log.hpp"

namespace qnr::client {
namespace {

namespace vr = vessik::render;

constexpr const char* kTarget = "qnr_client::screenshot";

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Adds the line to the log as it is and to the chat as the chat can hold
// it; from the graphics thread and the saver's alike.
void tell(const ChatLines& chat, const std::string& line, bool saved) {
    if (saved) {
        QNR_LOG_INFO(kTarget, "{}", line);
    } else {
        QNR_LOG_WARN(kTarget, "{}", line);
    }
    const char* home = std::getenv("HOME");
    chat.add(fit_chat_line(line, home == nullptr ? "" : home,
                           [&](std::string_view text) { return chat.fits(text); }));
}

}  // namespace

std::shared_ptr<ScreenshotGfx> ScreenshotGfx::create(vr::Services& services, ScreenshotView view) {
    return std::shared_ptr<ScreenshotGfx>(new ScreenshotGfx(services, std::move(view)));
}

ScreenshotGfx::ScreenshotGfx(vr::Services& services, ScreenshotView view)
    : services_(services),
      view_(std::move(view)),
      saver_(&screenshot_dir_from_environment,
             [chat = view_.chat()](std::string line, bool saved) { tell(chat, line, saved); }) {}

void ScreenshotGfx::report(std::string line) {
    tell(view_.chat(), line, false);
}

vr::RenderResult<bool> ScreenshotGfx::update(vr::RenderParams&, const vr::RenderStats&) {
    if (view_.take_request()) {
        if (!services_.can_capture()) {
            report(std::string(kScreenshotsUnavailableLine));
        } else if (services_.request_capture()) {
            pending_ = true;
            pressed_ = local_now();
        }
        // Otherwise a copy is under way already, and it serves this press too.
    }
    if (!pending_) return false;

    auto ready = services_.poll_capture();
    if (!ready) {
        pending_ = false;
        report(screenshot_failed_line(ready.error().text()));
    } else if (*ready) {
        pending_ = false;
        const vr::CapturedFrame& frame = **ready;
        // The renderer's buffer is reused by the next capture; the worker
        // gets a copy of its own.
        ScreenshotSaver::Job job;
        job.texels.assign(frame.pixels.begin(), frame.pixels.end());
        job.width = frame.width;
        job.height = frame.height;
        job.format = frame.format;
        job.local = pressed_;
        saver_.save(std::move(job));
    }
    return false;
}

}  // namespace qnr::client
