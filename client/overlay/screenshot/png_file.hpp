#pragma once
// Screenshots as PNG files (libpng), with a reason a player can read when
// one cannot be written.

#include <ctime>
#include <expected>
#include <filesystem>
#include <string>

#include "client/overlay/screenshot/frame_pixels.hpp"

namespace qnr::client {

struct SaveFailure {
    // The system's text for the failure ("Permission denied", "No space
    // left on device"), or the encoder's.
    std::string reason;
    // The file or directory that could not be written.
    std::filesystem::path path;
};

// Encodes the image and writes all of it to the open descriptor, synced to
// the disk, so a full disk shows here rather than later; the reason otherwise.
std::expected<void, std::string> write_png(int fd, const RgbImage& image);

// Saves the image in dir (made, with its parents, when missing) under the
// name of the local time, adding -2, -3, ... when that name is taken. The
// path written, or why nothing was; a partly written file is removed.
std::expected<std::filesystem::path, SaveFailure> save_png(const std::filesystem::path& dir,
                                                           const std::tm& local,
                                                           const RgbImage& image);

}  // namespace qnr::client
