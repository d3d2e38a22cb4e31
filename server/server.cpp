/*
 * Runs qnr-server. create() gathers the pinned sky time, the identity key, the resumed simulation
 * and the descriptors. run() then loops on epoll until the stop event fires. A readable socket
 * drains every waiting datagram into the SessionTable, and a timer tick advances the simulation
 * and drives session heartbeats, checkpoints and expiry. While the simulation is behind the wall
 * clock, each pass ends with a catch_up_slice() sized to about kSliceBudget. current_ marks the
 * switch from catching up to keeping up, and the session table's checkpoint source reads it, so no
 * checkpoint is handed out before the simulation is current.
 */
#include "server/server.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "common/log.hpp"
#include "net/packets/frame.hpp"
#include "server/sim_store.hpp"

namespace qnr::server {

namespace {

constexpr const char* kTarget = "qnr_server::server";

// Tokens stored in each epoll registration's data; run() switches on them to tell which descriptor
// is ready.
constexpr std::uint64_t kSocketToken = 0;
constexpr std::uint64_t kTimerToken = 1;
constexpr std::uint64_t kStopToken = 2;
// Session deadlines are checked this often; heartbeats and checkpoints are
// therefore at most this late.
constexpr auto kTickPeriod = std::chrono::milliseconds(100);
// Each catch-up slice aims at this much work before the next poll.
constexpr auto kSliceBudget = std::chrono::milliseconds(10);
// Minimum spacing of periodic saves once current. It is checked on each tick, so a save can come
// up to one tick later.
constexpr auto kSaveEvery = std::chrono::seconds(60);

}  // namespace

// An Outbox that writes frames straight to the server's UDP socket without blocking. It holds the
// raw descriptor without owning it, so it must not outlive fds_.
class Server::SocketOutbox final : public Outbox {
  public:
    explicit SocketOutbox(int socket) : socket_(socket) {}
    void send(const vessik::net::PeerAddress& to, std::span<const std::uint8_t> frame) override {
        const ssize_t n = ::sendto(socket_, frame.data(), frame.size(), MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&to.storage), to.length);
        // UDP promises nothing; a full send buffer loses the frame like the
        // network would.
        if (n < 0) {
            QNR_LOG_DEBUG(kTarget, "Failed to send {} bytes to {}: errno {}", frame.size(),
                          format_address(to), errno);
        }
    }

  private:
    int socket_;
};

// Steps run in a fixed order: a malformed QNR_SKY_TIME fails before the key file is read, and the
// socket, timer and event descriptors are opened last.
Result<std::unique_ptr<Server>> Server::create(const Options& options) {
    // The result wraps an optional: empty means the wall clock is used.
    auto pinned = orbit::parse_pinned_time(std::getenv("QNR_SKY_TIME"), "QNR_SKY_TIME");
    if (!pinned) return std::unexpected(std::move(pinned.error()));
    auto random = vessik::net::system_random();
    auto identity = load_or_create_identity(options.key_file, *random);
    if (!identity) return fail("Failed to load the server key", identity.error());
    if (identity->created) {
        QNR_LOG_INFO(kTarget, "Created a new server key in {}", options.key_file.string());
    }
    // The simulation state lives in a file whose path is derived from the key file's path.
    Simulation simulation = Simulation::resume(state_file_for(options.key_file));
    if (*pinned) {
        QNR_LOG_INFO(kTarget, "Simulation clock pinned by QNR_SKY_TIME to {} s",
                     std::chrono::duration_cast<std::chrono::seconds>((*pinned)->time_since_epoch())
                         .count());
    }
    auto fds = Descriptors::open(options.listen);
    if (!fds) return std::unexpected(std::move(fds.error()));
    return std::unique_ptr<Server>(new Server(options,
                                              std::make_shared<Identity>(std::move(*identity)),
                                              std::move(simulation), *pinned, std::move(*fds)));
}

Server::Server(const Options& options, std::shared_ptr<Identity> identity, Simulation simulation,
               std::optional<orbit::WallTime> pinned_now, Descriptors fds)
    : options_(options),
      identity_holder_(std::move(identity)),
      simulation_(std::move(simulation)),
      fds_(std::move(fds)),
      pinned_now_(pinned_now) {
    // Aliasing constructor: the pointer shares ownership of the whole Identity but points only at
    // its key, so the session table keeps the identity alive.
    std::shared_ptr<const vessik::net::Ed25519SigningKey> key(identity_holder_,
                                                              &identity_holder_->key);
    sessions_ = std::make_unique<SessionTable>(
        SessionLimits::from(options_), std::move(key), vessik::net::system_random(),
        [this]() -> std::optional<messages::OrbitsimCheckpoint> {
            if (!current_.load()) return std::nullopt;
            return simulation_.checkpoint_message();
        });
    // Remembered so that the catch-up log can report how many steps were run and how far along it
    // is.
    catch_up_from_ = simulation_.sim().step_count();
    // Decides whether the resumed state already stands at the present. When it does not, run()
    // starts catching up.
    current_ = simulation_.current(wall_now());
}

orbit::WallTime Server::wall_now() const {
    return pinned_now_ ? *pinned_now_ : std::chrono::system_clock::now();
}

Server::~Server() = default;

Result<Server::Descriptors> Server::Descriptors::open(const std::string& listen) {
    auto address = parse_socket_address(listen);
    if (!address) return fail("Invalid listen address", address.error());

    Descriptors fds;
    fds.socket.reset(
        ::socket(address->storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fds.socket.valid()) {
        return fail("Failed to create the UDP socket", os_error_from_errno(errno));
    }
    if (::bind(fds.socket.get(), reinterpret_cast<const sockaddr*>(&address->storage),
               address->length) != 0) {
        return fail("Failed to bind UDP socket to " + listen, os_error_from_errno(errno));
    }
    // Reading the bound address back gives the actual port when listen asked for port 0.
    fds.local.length = sizeof fds.local.storage;
    if (::getsockname(fds.socket.get(), reinterpret_cast<sockaddr*>(&fds.local.storage),
                      &fds.local.length) != 0) {
        return fail("Failed to read the socket's local address", os_error_from_errno(errno));
    }

    fds.epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!fds.epoll.valid()) return fail("Failed to create the poller", os_error_from_errno(errno));
    fds.timer.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!fds.timer.valid()) return fail("Failed to create the timer", os_error_from_errno(errno));
    fds.stop.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fds.stop.valid()) {
        return fail("Failed to create the stop event", os_error_from_errno(errno));
    }

    // Splits the 100 ms period into seconds and nanoseconds: 100,000,000 ns gives tv_sec 0 and
    // tv_nsec 100,000,000. Setting it_value to the interval makes the first expiry one period from
    // now; a zero it_value would leave the timer disarmed.
    const auto period_ns = std::chrono::nanoseconds(kTickPeriod).count();
    itimerspec spec{};
    spec.it_interval.tv_sec = period_ns / 1'000'000'000;
    spec.it_interval.tv_nsec = period_ns % 1'000'000'000;
    spec.it_value = spec.it_interval;
    if (::timerfd_settime(fds.timer.get(), 0, &spec, nullptr) != 0) {
        return fail("Failed to start the timer", os_error_from_errno(errno));
    }

    const std::pair<int, std::uint64_t> sources[] = {{fds.socket.get(), kSocketToken},
                                                     {fds.timer.get(), kTimerToken},
                                                     {fds.stop.get(), kStopToken}};
    for (const auto& [fd, token] : sources) {
        epoll_event event{};
        // Edge-triggered: readiness is reported once per change, so the handlers must take
        // everything that is waiting. drain_socket reads until EAGAIN, and on_tick reads the
        // timer's whole counter.
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = token;
        if (::epoll_ctl(fds.epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            return fail("Failed to register with the poller", os_error_from_errno(errno));
        }
    }
    return fds;
}

void Server::stop() {
    const std::uint64_t one = 1;
    // Nothing useful can be done about a failure inside a signal handler.
    (void)!::write(fds_.stop.get(), &one, sizeof one);
}

// catch_up_started_ is noted only when a catch-up is needed. last_save_ starts now, so the first
// periodic save comes a full interval later.
Status Server::run() {
    QNR_LOG_INFO(kTarget, "Listening on {}", format_address(fds_.local));
    if (!current_) {
        catch_up_started_ = Clock::now();
        QNR_LOG_INFO(kTarget, "Catching up the simulation from step {} to step {}",
                     simulation_.sim().step_count(), simulation_.target_step(wall_now()));
    }
    last_save_ = Clock::now();

    std::array<epoll_event, 64> events;
    bool stopping = false;
    while (!stopping) {
        // While catching up, poll without waiting and do a slice of work.
        const int timeout = current_ ? -1 : 0;
        const int n =
            ::epoll_wait(fds_.epoll.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("Failed to poll events", os_error_from_errno(errno));
        }
        // Every event of one epoll_wait is handled, even after the stop token, so a tick or
        // datagram in the same batch is still processed.
        for (int i = 0; i < n; ++i) {
            switch (events[static_cast<std::size_t>(i)].data.u64) {
                case kSocketToken:
                    drain_socket(Clock::now());
                    break;
                case kTimerToken:
                    on_tick();
                    break;
                case kStopToken:
                    stopping = true;
                    break;
            }
        }
        // One slice per pass while behind. The zero timeout above brings the loop back here at
        // once, with socket and timer events handled between slices.
        if (!current_ && !stopping) catch_up_slice();
    }
    // Reached on every orderly exit. An epoll failure returns earlier and skips this save.
    save("on shutdown");
    QNR_LOG_INFO(kTarget, "Stopped");
    return {};
}

// Every datagram of one drain shares the instant now, taken when the event was handled.
void Server::drain_socket(Clock::time_point now) {
    SocketOutbox out(fds_.socket.get());
    std::array<std::uint8_t, vessik::net::kReceiveBufferSize> buffer{};
    for (;;) {
        vessik::net::PeerAddress from;
        from.length = sizeof from.storage;
        // MSG_TRUNC makes the call report the datagram's real length.
        const ssize_t n = ::recvfrom(fds_.socket.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from.storage), &from.length);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            // An ICMP error from an earlier send surfaces here: not ours to fix.
            QNR_LOG_DEBUG(kTarget, "Receive failed: errno {}", errno);
            continue;
        }
        // With MSG_TRUNC, an n larger than the buffer means the datagram was longer than the
        // buffer and came in cut. Such a datagram is dropped, not passed on cut short.
        if (static_cast<std::size_t>(n) > buffer.size()) {
            QNR_LOG_DEBUG(kTarget, "Dropped an oversized datagram of {} bytes from {}", n,
                          format_address(from));
            continue;
        }
        // The span covers exactly the n received bytes and is mutable, because the table may
        // decrypt in place.
        sessions_->on_datagram(from, std::span(buffer).first(static_cast<std::size_t>(n)), now,
                               out);
    }
}

// Reading the expiration count clears the timer's readiness; several missed periods fold into one
// tick.
void Server::on_tick() {
    std::uint64_t expirations;
    (void)!::read(fds_.timer.get(), &expirations, sizeof expirations);
    if (current_) {
        // A few steps at most: 1.25 s of wall-clock time is one step.
        simulation_.advance(wall_now(), std::numeric_limits<std::uint64_t>::max());
        if (Clock::now() - last_save_ >= kSaveEvery) save("periodically");
    }
    SocketOutbox out(fds_.socket.get());
    // Sessions are ticked whether or not the simulation is current, so heartbeats and expiry go on
    // during catch-up.
    sessions_->on_tick(Clock::now(), out);
}

// Runs one bounded batch of steps and retunes the batch size from how long it took. When the
// target is reached, it switches to current, saves, and ticks the sessions so owed checkpoints go
// out.
void Server::catch_up_slice() {
    const auto started = Clock::now();
    const bool done = simulation_.advance(wall_now(), slice_steps_);
    const auto took = Clock::now() - started;
    // Aim each slice at the budget, whatever this machine's speed.
    if (took > std::chrono::microseconds(100)) {
        // Scales the step count by budget over measured time. The factor is limited to halving or
        // doubling per slice, and the result is kept within 1,000 to 10,000,000 steps. Example:
        // 20,000 steps taking 40 ms give a scale of 0.25, which is clamped to 0.5, so the next
        // slice is 10,000 steps.
        const double scale = std::chrono::duration<double>(kSliceBudget).count() /
                             std::chrono::duration<double>(took).count();
        slice_steps_ =
            std::clamp<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(slice_steps_) *
                                                                 std::clamp(scale, 0.5, 2.0)),
                                      1000, 10'000'000);
    }
    const std::uint64_t step = simulation_.sim().step_count();
    // advance returns true once it has reached the target step for the given wall time.
    if (done) {
        current_ = true;
        const double seconds =
            std::chrono::duration<double>(Clock::now() - catch_up_started_).count();
        QNR_LOG_INFO(kTarget, "Simulation caught up: {} steps in {:.1f} s, now at step {}",
                     step - catch_up_from_, seconds, step);
        save("after catching up");
        // Sessions that waited for a current checkpoint get it now.
        SocketOutbox out(fds_.socket.get());
        sessions_->on_tick(Clock::now(), out);
        return;
    }
    const std::uint64_t target = simulation_.target_step(wall_now());
    // Progress runs from catch_up_from_ to a target that moves on with the wall clock. A span of
    // zero reports 100%.
    const double span = static_cast<double>(target - catch_up_from_);
    const int percent =
        span > 0 ? static_cast<int>(100.0 * static_cast<double>(step - catch_up_from_) / span)
                 : 100;
    // Logs only when progress enters a new 5% band: 12% to 14% is silent, 14% to 15% logs.
    // last_percent_reported_ starts at −1, and −1 / 5 is 0 in C++, so 0% to 4% logs nothing.
    if (percent / 5 != last_percent_reported_ / 5) {
        last_percent_reported_ = percent;
        QNR_LOG_INFO(kTarget, "Catching up the simulation: {}% (step {} of {})", percent, step,
                     target);
    }
    // Saves every 30 s while catching up, twice as often as the 60 s used once current.
    if (Clock::now() - last_save_ >= std::chrono::seconds(30)) save("during catch-up");
}

// last_save_ is reset before the attempt, so a failing save is retried only after the next
// interval, not on every tick.
void Server::save(const char* why) {
    last_save_ = Clock::now();
    const auto path = state_file_for(options_.key_file);
    if (auto ok = save_state(path, simulation_.sim().checkpoint()); !ok) {
        QNR_LOG_ERROR(kTarget, "Failed to save the simulation state {}: {}", why,
                      ok.error().chained());
        return;
    }
    QNR_LOG_DEBUG(kTarget, "Saved the simulation state {} at step {}", why,
                  simulation_.sim().step_count());
}

}  // namespace qnr::server
