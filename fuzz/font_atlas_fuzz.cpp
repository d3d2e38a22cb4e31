// A font atlas record file as the text renderer and the UI load it.

#include <cstdint>
#include <span>

#include "client/data/data_file.hpp"
#include "client/data/font_atlas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto atlas = qnr::client::decode_data<qnr::client::FontAtlas>(
        std::span(data, size),
        [](vessik::record::Reader& r) { return qnr::client::FontAtlas::decode(r); });
    if (!atlas) return 0;
    std::vector<std::uint8_t> again;
    vessik::record::Writer w(again);
    atlas->encode(w);
    auto twice = qnr::client::decode_data<qnr::client::FontAtlas>(
        again, [](vessik::record::Reader& r) { return qnr::client::FontAtlas::decode(r); });
    if (!twice) __builtin_trap();
    return 0;
}
