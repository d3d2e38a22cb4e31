// A DDS texture as the resource manager loads it: the reader, the choice of
// Vulkan format, and the slicing into layers and mip levels for the upload.

#include <cstdint>
#include <span>

#include "dds/dds.hpp"
#include "dds/format_match.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto dds = vessik::dds::Dds::decode(std::span(data, size));
    if (!dds) return 0;
    (void)vessik::dds::describe_format(*dds);
    (void)vessik::dds::match_format(*dds);
    (void)dds->storage();
    (void)dds->layer_size();
    // A format of unknown size decodes (the loader refuses it by its format);
    // for every other one decode promised that the data holds every layer and
    // level.
    if (!dds->storage()) return 0;
    const std::uint32_t layers = dds->layers();
    const std::uint32_t levels = dds->mip_levels();
    for (std::uint32_t layer = 0; layer < layers && layer < 64; ++layer) {
        for (std::uint32_t level = 0; level < levels && level < 32; ++level) {
            auto bytes = dds->level_data(layer, level);
            if (!bytes) __builtin_trap();
            if (!bytes->empty() &&
                (bytes->data() < dds->data.data() ||
                 bytes->data() + bytes->size() > dds->data.data() + dds->data.size())) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
