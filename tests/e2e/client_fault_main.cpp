// qnr-client with a fatal error injected on the main thread once the network
// and graphics threads run and the sky is synchronised: the way the process
// ends then is what the end-to-end test looks at.

#include <chrono>
#include <thread>

#include "client/app.hpp"
#include "common/panic.hpp"

int main(int argc, char** argv) {
    qnr::client::MainThreadProbe probe;
    probe.before_input_loop = [](qnr::client::State& state) {
        // Waits for the session, so the server has someone to say goodbye to.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!state.sky.read()->orbit_synced && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        qnr::panic("injected fault on the main thread");
    };
    return qnr::client::client_main(argc, argv, probe);
}
