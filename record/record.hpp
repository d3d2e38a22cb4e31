#pragma once
// The binary record encoding shared by packets and asset files: little-endian
// integers and IEEE floats, no padding, no field names, u64 counts in front of
// strings and growable sequences, u32 variant indices in front of enum fields.
//
// Writer appends to a byte vector, or only counts (so a packet's size is known
// before it is encoded). Reader keeps the first error and returns zeros after
// it, so a record decoder reads straight through and checks once at the end;
// nothing ever reads past the end of its input.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/panic.hpp"

namespace vessik::record {

static_assert(std::endian::native == std::endian::little,
              "the encoding assumes a little-endian host");

// Never reserve more elements ahead of decoding them than this.
inline constexpr std::uint64_t kMaxPreallocation = 4096;

class Writer {
  public:
    // Counts bytes only.
    Writer() = default;
    // Appends to out.
    explicit Writer(std::vector<std::uint8_t>& out) : out_(&out) {}
    // Fills a buffer sized beforehand; the hot path for frames, where the
    // encoded size is known and one insert per field would dominate.
    explicit Writer(std::span<std::uint8_t> dst) : dst_(dst) {}

    // Bytes written (or counted) so far.
    std::uint64_t size() const { return size_; }

    void bytes(const void* data, std::size_t n) {
        if (out_) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            out_->insert(out_->end(), p, p + n);
        } else if (!dst_.empty()) {
            QNR_ASSERT(n <= dst_.size() - size_, "record does not fit its buffer");
            // An empty field may come from an empty span whose data() is
            // null, and memcpy from null is undefined even for zero bytes.
            if (n != 0) std::memcpy(dst_.data() + size_, data, n);
        }
        size_ += n;
    }
    void u8(std::uint8_t v) { bytes(&v, 1); }
    void u16(std::uint16_t v) { bytes(&v, 2); }
    void u32(std::uint32_t v) { bytes(&v, 4); }
    void u64(std::uint64_t v) { bytes(&v, 8); }
    void i8(std::int8_t v) { bytes(&v, 1); }
    void i16(std::int16_t v) { bytes(&v, 2); }
    void i32(std::int32_t v) { bytes(&v, 4); }
    void i64(std::int64_t v) { bytes(&v, 8); }
    void f32(float v) { bytes(&v, 4); }
    void f64(double v) { bytes(&v, 8); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void string(std::string_view s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
    // Count in front of a growable sequence or map.
    void count(std::uint64_t n) { u64(n); }
    void variant(std::uint32_t index) { u32(index); }
    void option_tag(bool present) { u8(present ? 1 : 0); }
    void character(char32_t c);

  private:
    std::vector<std::uint8_t>* out_ = nullptr;
    std::span<std::uint8_t> dst_;
    std::uint64_t size_ = 0;
};

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> input) : in_(input) {}

    bool ok() const { return !error_; }
    // The first decoding error, if any.
    const std::optional<std::string>& error() const { return error_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }

    // Records a decoding error (the first one wins) and stops further reads.
    void fail(std::string message);

    bool bytes(void* out, std::size_t n);
    // A view of the next n bytes without copying; empty on error.
    std::span<const std::uint8_t> view(std::size_t n);

    std::uint8_t u8() { return scalar<std::uint8_t>(); }
    std::uint16_t u16() { return scalar<std::uint16_t>(); }
    std::uint32_t u32() { return scalar<std::uint32_t>(); }
    std::uint64_t u64() { return scalar<std::uint64_t>(); }
    std::int8_t i8() { return scalar<std::int8_t>(); }
    std::int16_t i16() { return scalar<std::int16_t>(); }
    std::int32_t i32() { return scalar<std::int32_t>(); }
    std::int64_t i64() { return scalar<std::int64_t>(); }
    float f32() { return scalar<float>(); }
    double f64() { return scalar<double>(); }
    bool boolean();
    std::string string();
    char32_t character();
    std::uint64_t count() { return u64(); }
    // Reads an option tag: false = absent, true = present; other tags are errors.
    bool option_tag();
    // Reads a u32 variant index and checks it against the number of variants.
    std::uint32_t variant(std::uint32_t variant_count);

    // How many elements to reserve for a decoded count.
    static std::size_t reservation(std::uint64_t count) {
        return static_cast<std::size_t>(count < kMaxPreallocation ? count : kMaxPreallocation);
    }

    // Decodes a growable sequence with elem(Reader&) -> T.
    template <class T, class F>
    std::vector<T> sequence(F&& elem) {
        std::uint64_t n = count();
        std::vector<T> out;
        if (!ok()) return out;
        out.reserve(reservation(n));
        for (std::uint64_t i = 0; i < n && ok(); ++i) out.push_back(elem(*this));
        if (!ok()) out.clear();
        return out;
    }

  private:
    template <class T>
    T scalar() {
        T v{};
        bytes(&v, sizeof(T));
        return v;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::optional<std::string> error_;
};

// Checks the reader after a whole record was decoded.
qnr::Status finish(const Reader& reader);

// True when s is valid UTF-8.
bool valid_utf8(std::string_view s);

}  // namespace vessik::record
