#include "client/overlay/screenshot/screenshot_saver.hpp"

#include <fmt/format.h>

#include <algorithm>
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

namespace {

// Moves a cut back to the start of a code point, so that no character is
// split.
std::size_t code_point_start(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

}  // namespace

std::string fit_chat_line(std::string_view line, std::string_view home,
                          const std::function<bool(std::string_view)>& fits) {
    std::string out;
    // "/" alone as home would turn every path into "~..."; a home with a
    // trailing slash is the same directory.
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    const bool use_home = home.size() > 1 && home.starts_with('/');
    for (std::size_t i = 0; i < line.size();) {
        const std::string_view rest = line.substr(i);
        const bool at_word = i == 0 || line[i - 1] == ' ' || line[i - 1] == '(';
        if (use_home && at_word && rest.starts_with(home) &&
            (rest.size() == home.size() || rest[home.size()] == '/')) {
            out += '~';
            i += home.size();
        } else {
            out += line[i++];
        }
    }
    if (fits(out)) return out;

    const std::size_t colon = out.find(": ");
    const std::size_t head_size = colon == std::string::npos ? 0 : colon + 2;
    const std::string_view head = std::string_view(out).substr(0, head_size);
    const std::string_view body = std::string_view(out).substr(head_size);
    static constexpr std::string_view kEllipsis = "\u2026";
    // Keeps `keep` bytes of `part`, `front` of them from its start, and the
    // rest from its end, around an ellipsis.
    const auto cut = [&](std::string_view part, std::size_t front_share, std::size_t keep,
                         std::string_view after) {
        const std::size_t front = code_point_start(part, front_share);
        const std::size_t back =
            std::max(front, code_point_start(part, part.size() - (keep - front_share)));
        std::string shortened(head);
        shortened.append(part.substr(0, front));
        shortened += kEllipsis;
        shortened.append(part.substr(back));
        shortened.append(after);
        return shortened;
    };
    // The file name is what the player looks for: the directories before it
    // give way first, from their middle.
    const std::size_t slash = body.rfind('/');
    if (slash != std::string_view::npos && slash > 0) {
        const std::string_view dirs = body.substr(0, slash);
        const std::string_view name = body.substr(slash);
        for (std::size_t keep = dirs.size(); keep-- > 0;) {
            std::string shortened = cut(dirs, keep / 2, keep, name);
            if (fits(shortened)) return shortened;
        }
    }
    // Not even the file name fits: a third of the room for its start, the
    // rest for its end; at worst only the ellipsis remains.
    for (std::size_t keep = body.size(); keep-- > 0;) {
        std::string shortened = cut(body, keep / 3, keep, {});
        if (fits(shortened) || keep == 0) return shortened;
    }
    return std::string(head) + std::string(kEllipsis);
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
