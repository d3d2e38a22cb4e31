#include "client/overlay/screenshot/screenshot_saver.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "client/overlay/screenshot/frame_pixels.hpp"
#include "client/overlay/screenshot/picture_dir.hpp"
#include "common/panic.hpp"
#include "render/renderer/setup/names.hpp"

namespace qnr::client {

std::string screenshot_saved_line(const std::filesystem::path& path) {
    return fmt::format("Screenshot saved: {}", path.string());
}

std::string screenshot_failed_line(const SaveFailure& failure) {
    // The reason first: the chat is narrow, and a long path is cut at its end.
    return fmt::format("Screenshot failed: {} ({})", failure.reason, failure.path.string());
}

std::string screenshot_failed_line(std::string_view reason) {
    return fmt::format("Screenshot failed: {}", reason);
}

std::optional<std::filesystem::path> screenshot_dir_from_environment() {
    return screenshot_dir(std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"));
}

ScreenshotSaver::ScreenshotSaver(Directory directory, Report report)
    : directory_(std::move(directory)), report_(std::move(report)) {
    worker_ = spawn_thread("screenshot", [this] { run(); });
}

ScreenshotSaver::~ScreenshotSaver() {
    queue_.lock()->stopping = true;
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void ScreenshotSaver::save(Job job) {
    queue_.lock()->jobs.push_back(std::move(job));
    wake_.notify_one();
}

void ScreenshotSaver::run() {
    for (;;) {
        std::optional<Job> job;
        {
            auto queue = queue_.lock();
            while (queue->jobs.empty() && !queue->stopping) queue.wait(wake_);
            if (queue->jobs.empty()) return;
            job.emplace(std::move(queue->jobs.front()));
            queue->jobs.pop_front();
        }
        handle(*job);
    }
}

void ScreenshotSaver::handle(const Job& job) {
    const auto image = frame_to_rgb(job.texels, job.width, job.height, job.format);
    if (!image) {
        report_(screenshot_failed_line(fmt::format("frames of format {} cannot be saved",
                                                   static_cast<int>(job.format))),
                false);
        return;
    }
    const auto dir = directory_();
    if (!dir) {
        report_(screenshot_failed_line("no home directory to save in"), false);
        return;
    }
    auto saved = save_png(*dir, job.local, *image);
    if (saved) {
        report_(screenshot_saved_line(*saved), true);
    } else {
        report_(screenshot_failed_line(saved.error()), false);
    }
}

}  // namespace qnr::client
