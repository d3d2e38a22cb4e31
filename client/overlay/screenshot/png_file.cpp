/*
 * Writes RgbImages as PNG files. save_png makes the directory, claims an unused name for the local
 * time with O_EXCL and hands the descriptor to write_png. write_png encodes the whole image in
 * memory with libpng's simplified API, then writes and syncs it. Every error becomes readable
 * text, and a file that failed part-way is removed.
 */
#include "client/overlay/screenshot/png_file.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "client/overlay/screenshot/picture_dir.hpp"
#include "common/unique_fd.hpp"

namespace qnr::client {
namespace {

// Enough names for every press within one second.
constexpr unsigned kMaxSameSecond = 1000;

std::string errno_text(int code) {
    return std::error_code(code, std::system_category()).message();
}

}  // namespace

std::expected<void, std::string> write_png(int fd, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    // Checked before encoding, since libpng reads width * height * 3 bytes from the buffer.
    if (image.rgb.size() < std::size_t{image.width} * image.height * 3)
        return std::unexpected("the image is smaller than its size");
    // Encoded in memory, so that every failure of the file is a write's errno.
    std::vector<std::uint8_t> encoded(PNG_IMAGE_PNG_SIZE_MAX(png));
    // In: the buffer's capacity; out: the encoded length that libpng actually produced.
    png_alloc_size_t size = encoded.size();
    // A row stride of 0 means rows are packed at width * 3 bytes.
    if (!png_image_write_to_memory(&png, encoded.data(), &size, 0, image.rgb.data(), 0, nullptr)) {
        std::string reason = png.message;
        png_image_free(&png);
        return std::unexpected(std::move(reason));
    }
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset reached; EINTR
    // retries the same call.
    while (written < size) {
        const ssize_t n = ::write(fd, encoded.data() + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_text(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    // Blocks of a full disk may only be refused when they are written out.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return std::unexpected(errno_text(errno));
    return {};
}

std::expected<std::filesystem::path, SaveFailure> save_png(const std::filesystem::path& dir,
                                                           const std::tm& local,
                                                           const RgbImage& image) {
    std::error_code made;
    // An existing directory is not an error.
    std::filesystem::create_directories(dir, made);
    if (made) return std::unexpected(SaveFailure{made.message(), dir});

    for (unsigned counter = 1; counter <= kMaxSameSecond; ++counter) {
        const std::filesystem::path path = dir / screenshot_name(local, counter);
        // O_EXCL: a name is taken once, even by another client saving at
        // the same second.
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            return std::unexpected(SaveFailure{errno_text(errno), path});
        }
        auto written = write_png(fd.get(), image);
        // release hands the descriptor over so UniqueFd does not close it a second time; a failed
        // close counts as a failed write.
        if (written && ::close(fd.release()) != 0) written = std::unexpected(errno_text(errno));
        if (!written) {
            std::error_code ignored;
            // Removal errors are ignored so the reported reason stays the write's own.
            std::filesystem::remove(path, ignored);
            return std::unexpected(SaveFailure{written.error(), path});
        }
        return path;
    }
    // Reached only after all 1000 names for the second gave EEXIST.
    return std::unexpected(SaveFailure{"every name for this second is taken", dir});
}

}  // namespace qnr::client
