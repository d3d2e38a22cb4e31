// qnr-server: the development game server. Prints its public key line on
// standard output, logs to standard error, and stops cleanly on SIGINT or
// SIGTERM (saving its simulation state).

#include <csignal>
#include <cstdio>
#include <span>
#include <string>

#include "common/log.hpp"
#include "server/key_file.hpp"
#include "server/options.hpp"
#include "server/server.hpp"

namespace {

qnr::server::Server* g_server = nullptr;

extern "C" void on_signal(int) {
    if (g_server) g_server->stop();
}

int fail_with(const qnr::Error& error) {
    const std::string text = "Error: " + error.report() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = qnr::server::parse_options(std::span<const char* const>(argv + 1, argv + argc));
    if (!options) {
        std::fputs(std::string(qnr::server::kUsage).c_str(), stderr);
        fail_with(options.error());
        return qnr::server::kExitUsage;
    }
    if (options->help) {
        std::fputs(std::string(qnr::server::kHelp).c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::fputs(qnr::server::version_report().c_str(), stdout);
        return 0;
    }
    // The server's own lines at Info, marked with its name; the libraries'
    // warnings and errors still reach stderr as they are.
    const qnr::log::Program self{"qnr-server", "qnr_server", 3};
    if (auto ok = qnr::log::init(2, false, self); !ok) return fail_with(ok.error());

    auto server = qnr::server::Server::create(*options);
    if (!server) return fail_with(server.error());

    const std::string line = qnr::server::public_key_line((*server)->identity().public_key) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);

    g_server = server->get();
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const qnr::Status status = (*server)->run();
    g_server = nullptr;
    if (!status) return fail_with(status.error());
    return 0;
}
