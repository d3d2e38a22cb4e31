#pragma once
// qnr-server's event loop: one thread, one epoll over the UDP socket, a
// periodic timerfd and a stop eventfd. Between polls it advances its own
// simulation in slices of about 10 ms, so that a cold start that has to
// integrate years of simulated time never keeps a handshake or a heartbeat
// waiting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/error.hpp"
#include "common/unique_fd.hpp"
#include "net/remote/remote.hpp"
#include "orbit/orbitsim/dates.hpp"
#include "server/key_file.hpp"
#include "server/options.hpp"
#include "server/session_table.hpp"
#include "server/simulation.hpp"

namespace qnr::server {

class Server {
  public:
    // Loads or creates the identity, binds the socket, resumes the
    // simulation. Nothing is sent until run().
    static Result<std::unique_ptr<Server>> create(const Options& options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until stop(); saves the simulation state on the way out.
    Status run();
    // Safe from any thread and from a signal handler.
    void stop();

    const vessik::net::PeerAddress& local_address() const { return fds_.local; }
    const Identity& identity() const { return *identity_holder_; }
    // True once the simulation stands at the present (read from any thread).
    bool simulation_current() const { return current_.load(); }

  private:
    class SocketOutbox;

    // The event loop's descriptors: the bound UDP socket (and the address it
    // got), the poller, the tick timer and the stop event, all registered.
    struct Descriptors {
        UniqueFd socket;
        UniqueFd epoll;
        UniqueFd timer;
        UniqueFd stop;
        vessik::net::PeerAddress local{};

        static Result<Descriptors> open(const std::string& listen);
    };

    Server(const Options& options, std::shared_ptr<Identity> identity, Simulation simulation,
           std::optional<orbit::WallTime> pinned_now, Descriptors fds);
    // The instant the simulation is kept up to: the wall clock, or the one
    // QNR_SKY_TIME pins for tests that need the same sky on every run.
    orbit::WallTime wall_now() const;
    void drain_socket(Clock::time_point now);
    void on_tick();
    void catch_up_slice();
    void save(const char* why);

    Options options_;
    std::shared_ptr<Identity> identity_holder_;
    Simulation simulation_;
    std::unique_ptr<SessionTable> sessions_;
    Descriptors fds_;
    std::atomic<bool> current_{false};
    const std::optional<orbit::WallTime> pinned_now_;

    // Catch-up bookkeeping.
    std::uint64_t catch_up_from_ = 0;
    std::uint64_t slice_steps_ = 20000;
    int last_percent_reported_ = -1;
    Clock::time_point catch_up_started_{};
    Clock::time_point last_save_{};
};

}  // namespace qnr::server
