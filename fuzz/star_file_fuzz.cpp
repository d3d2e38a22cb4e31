// The star catalogue file as the stars plug-in loads it.

#include <cstdint>
#include <span>

#include "client/data/data_file.hpp"
#include "client/data/star_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto stars = qnr::client::decode_data<std::vector<qnr::client::StarVertex>>(
        std::span(data, size),
        [](vessik::record::Reader& r) { return qnr::client::decode_star_vertices(r); });
    if (!stars) return 0;
    std::vector<std::uint8_t> again;
    vessik::record::Writer w(again);
    qnr::client::encode_star_vertices(w, *stars);
    if (again.size() > size) __builtin_trap();  // never more than was read
    return 0;
}
