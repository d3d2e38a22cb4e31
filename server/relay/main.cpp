// qnr-relay: an impairing UDP relay between one client and the server, for
// runs over a bad network on one machine. Prints "Listening on ADDR:PORT" on
// standard output once it relays, and what it did to the datagrams when it
// stops (SIGINT or SIGTERM).

#include <csignal>
#include <cstdio>
#include <span>
#include <string>

#include "server/options.hpp"
#include "server/relay/options.hpp"
#include "server/relay/relay.hpp"

namespace {

qnr::relay::Relay* g_relay = nullptr;

extern "C" void on_signal(int) {
    if (g_relay) g_relay->stop();
}

int fail_with(const qnr::Error& error) {
    const std::string text = "Error: " + error.report() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = qnr::relay::parse_options(std::span<const char* const>(argv + 1, argv + argc));
    if (!options) {
        std::fputs(std::string(qnr::relay::kUsage).c_str(), stderr);
        return fail_with(options.error());
    }
    if (options->help) {
        std::fputs(std::string(qnr::relay::kUsage).c_str(), stdout);
        return 0;
    }
    auto relay =
        qnr::relay::Relay::create(options->listen, options->server,
                                  std::make_unique<qnr::relay::RandomPolicy>(options->impairment));
    if (!relay) return fail_with(relay.error());

    g_relay = relay->get();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const auto& imp = options->impairment;
    std::printf("Listening on %s\n",
                qnr::server::format_address((*relay)->local_address()).c_str());
    std::printf(
        "Relaying to %s: drop %.3f, duplicate %.3f, reorder %.3f, delay %lld ms +- %lld ms, seed "
        "%llu\n",
        options->server.c_str(), imp.drop, imp.duplicate, imp.reorder,
        static_cast<long long>(imp.delay.count()), static_cast<long long>(imp.jitter.count()),
        static_cast<unsigned long long>(imp.seed));
    std::fflush(stdout);

    const qnr::Status status = (*relay)->run();
    g_relay = nullptr;
    std::printf("%s\n", qnr::relay::format_counts((*relay)->counts()).c_str());
    std::fflush(stdout);
    if (!status) return fail_with(status.error());
    return 0;
}
