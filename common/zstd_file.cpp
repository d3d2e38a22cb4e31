/*
 * Decodes zstd data from a file or a memory span, and compresses a span in one call. decode_file
 * opens the file and reads the first input-sized chunk to check the leading magic. It then pushes
 * that chunk, and each later one, through a StreamDecoder. The decoder owns the output buffer,
 * passes each decoded piece to the caller's sink and enforces max_size. read_file and decompress
 * use the same decoder with a sink that appends to a vector. finish must follow the last feed so
 * that a stream stopping mid-frame is rejected.
 */
#include "common/zstd_file.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/panic.hpp"
#include "common/unique_fd.hpp"

namespace qnr::zstd {

namespace {

constexpr std::uint32_t kFrameMagic = 0xFD2FB528;
// Skippable frames carry metadata and are valid at the start of a stream.
constexpr std::uint32_t kSkippableMask = 0xFFFFFFF0;
// The mask clears the low four bits, so any of the sixteen values sharing the upper bits counts as
// a skippable frame.
constexpr std::uint32_t kSkippableMagic = 0x184D2A50;

// Lets unique_ptr release the context with the library's own free function.
struct DctxFree {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
using Dctx = std::unique_ptr<ZSTD_DCtx, DctxFree>;

using Fd = qnr::UniqueFd;

// Reads up to n bytes, retrying short reads, so that a read shorter than n
// means the end of the file.
std::expected<std::size_t, std::error_code> read_full(int fd, std::uint8_t* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0) {
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::generic_category()));
        }
        // End of file: return what was gathered so far, which may be zero.
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool starts_like_zstd(std::span<const std::uint8_t> head) {
    // Fewer than four bytes cannot hold a magic, so empty and tiny inputs are rejected here.
    if (head.size() < 4) return false;
    std::uint32_t magic;
    // memcpy reads the four bytes without assuming the buffer is aligned for a 32-bit load.
    std::memcpy(&magic, head.data(), 4);
    return magic == kFrameMagic || (magic & kSkippableMask) == kSkippableMagic;
}

// Tells an empty input apart from one with a wrong start, so the message says which.
Error not_zstd(std::size_t have) {
    if (have == 0) return Error("the file is empty, not a zstd stream");
    return Error("the file does not start with a zstd frame");
}

// Feeds input chunks through one decoder context, checking the output limit
// and that the stream ends on a frame boundary.
class StreamDecoder {
  public:
    // sink is held by reference and dctx is not owned; both must outlive the decoder, as they do
    // in decode_file and decompress.
    StreamDecoder(ZSTD_DCtx* dctx, const Sink& sink, std::uint64_t max_size)
        : dctx_(dctx),
          sink_(sink),
          max_size_(max_size),
          out_size_(ZSTD_DStreamOutSize()),
          out_(std::make_unique_for_overwrite<std::uint8_t[]>(out_size_)) {}

    Status feed(std::span<const std::uint8_t> chunk) {
        ZSTD_inBuffer in{chunk.data(), chunk.size(), 0};
        // Keep draining even after the input is consumed: the decoder may still
        // hold output when the output buffer was filled exactly.
        while (in.pos < in.size || flushing_) {
            ZSTD_outBuffer out{out_.get(), out_size_, 0};
            std::size_t hint = ZSTD_decompressStream(dctx_, &out, &in);
            if (ZSTD_isError(hint)) {
                return fail(std::string("zstd: ") + ZSTD_getErrorName(hint));
            }
            // The library returns zero only once a frame is fully decoded and flushed, so any
            // other value means the stream has stopped inside a frame for now.
            frame_open_ = hint != 0;
            // A full output buffer may leave output pending, so the loop runs again even with no
            // input left; a call that leaves room clears this.
            flushing_ = out.pos == out.size;
            if (out.pos > 0) {
                // total_ never exceeds max_size_, so this subtraction cannot wrap. Example: limit
                // 100, 90 bytes already out, 20 new bytes; 20 > 10 fails before the sink sees
                // them.
                if (out.pos > max_size_ - total_) {
                    return fail("decoded data exceeds " + std::to_string(max_size_) + " bytes");
                }
                total_ += out.pos;
                // A sink error is returned unchanged and stops decoding.
                if (auto s = sink_({out_.get(), out.pos}); !s) return s;
            }
        }
        return {};
    }

    Result<std::uint64_t> finish() {
        // Only meaningful after the last feed; a stream of complete frames leaves this false.
        if (frame_open_) return qnr::fail("zstd: the stream ends inside a frame (truncated file)");
        return total_;
    }

  private:
    ZSTD_DCtx* dctx_;
    const Sink& sink_;
    std::uint64_t max_size_;
    // Written by the decoder before it is read: no need to zero it first.
    std::size_t out_size_;
    std::unique_ptr<std::uint8_t[]> out_;
    std::uint64_t total_ = 0;
    bool frame_open_ = false;
    bool flushing_ = false;
};

}  // namespace

std::expected<std::uint64_t, FileError> decode_file(const std::filesystem::path& path,
                                                    const Sink& sink, std::uint64_t max_size) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(FileError{Stage::Open, os_error_from_errno(errno)});

    // Filled by read before it is looked at: no need to zero it first.
    const std::size_t in_size = ZSTD_DStreamInSize();
    const auto in_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(in_size);
    const std::span<std::uint8_t> in(in_buffer.get(), in_size);
    // This first read also serves as the magic check; its bytes are fed to the decoder below, not
    // read again.
    auto head = read_full(fd.get(), in.data(), in.size());
    if (!head) return std::unexpected(FileError{Stage::Setup, os_error(head.error())});
    if (!starts_like_zstd({in.data(), *head})) {
        return std::unexpected(FileError{Stage::Setup, not_zstd(*head)});
    }
    Dctx dctx(ZSTD_createDCtx());
    if (!dctx) return std::unexpected(FileError{Stage::Setup, Error("zstd: out of memory")});

    StreamDecoder decoder(dctx.get(), sink, max_size);
    std::size_t have = *head;
    for (;;) {
        // Errors from the decoder, the size limit and the sink all surface as stage Read.
        if (auto s = decoder.feed({in.data(), have}); !s) {
            return std::unexpected(FileError{Stage::Read, s.error()});
        }
        // read_full comes back short only at end of file, so a partial chunk means no further read
        // is needed.
        if (have < in.size()) break;  // that was the last, short chunk
        auto got = read_full(fd.get(), in.data(), in.size());
        if (!got) return std::unexpected(FileError{Stage::Read, os_error(got.error())});
        have = *got;
        // A file whose size is an exact multiple of the buffer ends with an empty read.
        if (have == 0) break;
    }
    auto total = decoder.finish();
    if (!total) return std::unexpected(FileError{Stage::Read, total.error()});
    return *total;
}

std::expected<std::vector<std::uint8_t>, FileError> read_file(const std::filesystem::path& path,
                                                              std::uint64_t max_size) {
    std::vector<std::uint8_t> out;
    auto total = decode_file(
        path,
        [&](std::span<const std::uint8_t> piece) -> Status {
            out.insert(out.end(), piece.begin(), piece.end());
            return {};
        },
        max_size);
    if (!total) return std::unexpected(total.error());
    return out;
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input, int level) {
    // The bound is the largest compressed size for this input length, so the single call has room.
    std::vector<std::uint8_t> out(ZSTD_compressBound(input.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), input.data(), input.size(), level);
    QNR_ASSERT(!ZSTD_isError(n), std::string("zstd compression failed: ") + ZSTD_getErrorName(n));
    // Shrinks the vector from the bound to the bytes actually written.
    out.resize(n);
    return out;
}

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input,
                                             std::uint64_t max_size) {
    if (!starts_like_zstd(input)) return std::unexpected(not_zstd(input.size()));
    Dctx dctx(ZSTD_createDCtx());
    if (!dctx) return qnr::fail("zstd: out of memory");
    std::vector<std::uint8_t> out;
    Sink sink = [&](std::span<const std::uint8_t> piece) -> Status {
        out.insert(out.end(), piece.begin(), piece.end());
        return {};
    };
    StreamDecoder decoder(dctx.get(), sink, max_size);
    // The whole span goes in one feed; finish then rejects input that stops inside a frame.
    if (auto s = decoder.feed(input); !s) return std::unexpected(s.error());
    if (auto t = decoder.finish(); !t) return std::unexpected(t.error());
    return out;
}

}  // namespace qnr::zstd
