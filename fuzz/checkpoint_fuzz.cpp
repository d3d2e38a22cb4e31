// An orbit checkpoint as the server sends it: decoded, applied to a running
// simulation (which judges it), and stepped on.

#include <cstdint>
#include <span>

#include "orbit/orbitsim/checkpoint.hpp"
#include "orbit/orbitsim/orbit_sim.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto checkpoint = qnr::orbit::decode_checkpoint(std::span(data, size));
    if (!checkpoint) return 0;
    static const qnr::orbit::OrbitSim start = qnr::orbit::OrbitSim::with_default_checkpoint();
    qnr::orbit::OrbitSim sim = start;
    const auto before = sim.checkpoint();
    if (auto applied = sim.apply_checkpoint(*checkpoint); !applied) {
        // A refused checkpoint leaves the simulation as it was.
        if (!(sim.checkpoint() == before)) __builtin_trap();
        return 0;
    }
    for (int i = 0; i < 3; ++i) sim.step();
    (void)sim.checkpoint();
    return 0;
}
