/*
 * Holds the file helpers the generator uses: it replaces files through a temporary file, reads
 * whole files, compresses and decompresses zstd data in memory, and writes RGBA images as PNG.
 * Each helper creates any missing parent directories where it writes, and reports failures as
 * Status or Result values with the OS or library message attached.
 */
#include "tools/assetgen/files.hpp"

#include <png.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>

namespace qnr::assetgen {
namespace {

constexpr int kZstdLevel = 12;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The bytes first go to <path>.tmp, which is closed when its inner scope ends, and only then is it
// renamed over the target. The target is therefore replaced only after all bytes have been written
// and flushed.
Status write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create directory " + path.parent_path().string(), os_error(ec));
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(tmp.c_str(), "wb"));
        if (!f) return fail("cannot create " + tmp.string(), os_error_from_errno(errno));
        // An empty span skips fwrite and produces an empty file.
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            return fail("cannot write " + tmp.string(), os_error_from_errno(errno));
        }
        // fflush moves stdio's buffer to the OS, so buffered write errors surface here instead of
        // being lost at close.
        if (std::fflush(f.get()) != 0) {
            return fail("cannot write " + tmp.string(), os_error_from_errno(errno));
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) return fail("cannot move " + tmp.string() + " into place", os_error(ec));
    return {};
}

Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot open " + path.string(), os_error_from_errno(errno));
    std::vector<std::uint8_t> out((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (in.bad()) return fail("cannot read " + path.string());
    return out;
}

// The output buffer starts at zstd's worst-case size for the input and is shrunk to the compressed
// length.
Result<std::vector<std::uint8_t>> zstd_compress(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), kZstdLevel);
    if (ZSTD_isError(n))
        return fail(std::string("zstd compression failed: ") + ZSTD_getErrorName(n));
    out.resize(n);
    return out;
}

// The first loop feeds all the input. last holds zstd's hint, which is 0 once a frame is fully
// decoded and flushed. Starting it at 1 means that empty input, which decodes nothing, ends as
// "cut short".
Result<std::vector<std::uint8_t>> zstd_decompress(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> ds(ZSTD_createDStream(),
                                                                  &ZSTD_freeDStream);
    if (!ds) return fail("cannot create a zstd decoder");
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> chunk(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::size_t last = 1;
    while (in.pos < in.size) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        last = ZSTD_decompressStream(ds.get(), &o, &in);
        if (ZSTD_isError(last)) {
            return fail(std::string("zstd decoding failed: ") + ZSTD_getErrorName(last));
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(o.pos));
    }
    // Flush what the decoder still holds once the input is consumed.
    while (last != 0) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        last = ZSTD_decompressStream(ds.get(), &o, &in);
        if (ZSTD_isError(last)) {
            return fail(std::string("zstd decoding failed: ") + ZSTD_getErrorName(last));
        }
        // A call that produces no output and does not finish the frame cannot make progress, so
        // the loop stops here.
        if (o.pos == 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(o.pos));
    }
    if (last != 0) return fail("zstd stream cut short");
    return out;
}

// Writes through libpng's simplified API. A row stride of 0 means the rows are packed, so the call
// reads width * 4 bytes per row from the pixel array. On failure, the message is copied before
// png_image_free releases the image.
Status write_png(const std::filesystem::path& path, const Image& image) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create directory " + path.parent_path().string(), os_error(ec));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        return fail("cannot write " + path.string() + ": " + why);
    }
    return {};
}

}  // namespace qnr::assetgen
