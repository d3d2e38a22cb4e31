#pragma once
// Bit-level access to BC7 blocks (fields are packed from bit 0 of byte 0
// upwards) and the interpolation every BC7 mode shares.

#include <array>
#include <cstdint>

namespace qnr::assetgen::bc7 {

using Block = std::array<std::uint8_t, 16>;

inline int interpolate(int e0, int e1, int w) {
    return ((64 - w) * e0 + w * e1 + 32) >> 6;
}

class BitWriter {
  public:
    explicit BitWriter(Block& block) : block_(block) { block_.fill(0); }
    void put(unsigned value, int bits) {
        for (int k = 0; k < bits; ++k, ++pos_) {
            if ((value >> k) & 1u) block_[pos_ / 8] |= static_cast<std::uint8_t>(1u << (pos_ % 8));
        }
    }

  private:
    Block& block_;
    int pos_ = 0;
};

class BitReader {
  public:
    explicit BitReader(const Block& block) : block_(block) {}
    unsigned get(int bits) {
        unsigned v = 0;
        for (int k = 0; k < bits; ++k, ++pos_) v |= ((block_[pos_ / 8] >> (pos_ % 8)) & 1u) << k;
        return v;
    }

  private:
    const Block& block_;
    int pos_ = 0;
};

}  // namespace qnr::assetgen::bc7
