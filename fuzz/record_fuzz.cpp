// The record decoder's primitives, in an order the input chooses: every
// decoded value must encode back to exactly the bytes it was read from.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/record.hpp"

namespace {

using vessik::record::Reader;
using vessik::record::Writer;

// Reads one value of the kind op names and writes it again.
void round_trip(std::uint8_t op, Reader& r, Writer& w) {
    switch (op % 9) {
        case 0:
            w.u8(r.u8());
            break;
        case 1:
            w.u32(r.u32());
            break;
        case 2:
            w.u64(r.u64());
            break;
        case 3:
            w.f64(r.f64());
            break;
        case 4:
            w.string(r.string());
            break;
        case 5:
            w.character(r.character());
            break;
        case 6: {
            const bool present = r.option_tag();
            w.option_tag(present);
            if (present) w.u16(r.u16());
            break;
        }
        case 7: {
            auto strings = r.sequence<std::string>([](Reader& in) { return in.string(); });
            w.count(strings.size());
            for (const auto& s : strings) w.string(s);
            break;
        }
        case 8:
            w.variant(r.variant(14));
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first bytes (up to 8) choose the operations, the rest is the record.
    const std::size_t ops = std::min<std::size_t>(data[0] % 8 + 1, size - 1);
    const std::span<const std::uint8_t> program(data + 1, ops);
    const std::span<const std::uint8_t> record(data + 1 + ops, size - 1 - ops);

    Reader r(record);
    std::vector<std::uint8_t> again;
    Writer w(again);
    for (std::uint8_t op : program) {
        round_trip(op, r, w);
        if (!r.ok()) return 0;
    }
    if (!vessik::record::finish(r)) __builtin_trap();
    // Whatever decoded encodes back to what was consumed.
    if (again.size() != r.position() || !std::equal(again.begin(), again.end(), record.begin())) {
        // Floats are the exception: a NaN's payload is kept, so even they match.
        __builtin_trap();
    }
    return 0;
}
