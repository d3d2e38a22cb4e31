#pragma once
// The screenshot worker: converts a captured frame, encodes the PNG and
// writes the file on a thread of its own, so the graphics thread only copies
// the pixels out, and says in one line how it went.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/overlay/screenshot/png_file.hpp"
#include "common/locked.hpp"
#include "render/renderer/vk.hpp"

namespace qnr::client {

// The lines the chat shows; their wording stays as it is (tests and players
// look for it).
std::string screenshot_saved_line(const std::filesystem::path& path);
std::string screenshot_failed_line(const SaveFailure& failure);
std::string screenshot_failed_line(std::string_view reason);
inline constexpr std::string_view kScreenshotsUnavailableLine =
    "Screenshots are not available on this display";

// A line as the chat can hold it: the home directory written "~", and, when
// the line is still wider than `fits` allows, its text after the first ": "
// shortened in the middle with "…", keeping more of the end (the file name)
// than of the start. The log keeps the line as it was.
std::string fit_chat_line(std::string_view line, std::string_view home,
                          const std::function<bool(std::string_view)>& fits);

class ScreenshotSaver {
  public:
    // A frame as the renderer copied it out, and when the key was pressed.
    struct Job {
        std::vector<std::byte> texels;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        VkFormat format = VK_FORMAT_UNDEFINED;
        std::tm local{};
    };
    // The chat line, and whether it says the picture was saved.
    using Report = std::function<void(std::string line, bool saved)>;
    // Where to save, asked afresh for every picture (the user may move the
    // pictures directory while the game runs); none: no home directory.
    using Directory = std::function<std::optional<std::filesystem::path>()>;

    // Starts the worker. `report` is called on the worker with each line.
    ScreenshotSaver(Directory directory, Report report);
    // Saves what is queued, then ends the worker.
    ~ScreenshotSaver();
    ScreenshotSaver(const ScreenshotSaver&) = delete;
    ScreenshotSaver& operator=(const ScreenshotSaver&) = delete;

    void save(Job job);

  private:
    struct Queue {
        std::deque<Job> jobs;
        bool stopping = false;
    };
    void run();
    void handle(const Job& job);

    Directory directory_;
    Report report_;
    Locked<Queue> queue_;
    std::condition_variable wake_;
    std::thread worker_;
};

// The desktop's screenshot directory for this user (screenshot_dir with the
// process's environment).
std::optional<std::filesystem::path> screenshot_dir_from_environment();

}  // namespace qnr::client
