/*
 * Runs a blocking host-name lookup on a detached thread and hands its answer back through an
 * eventfd. HostLookup and each thread it spawns share one Shared record through shared_ptr. The
 * thread stores the result under the lock and then bumps the eventfd. The owner polls
 * readiness_fd() and calls take(), which empties both and lets start() run again.
 */
#include "client/network/host_lookup.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "common/locked.hpp"
#include "common/panic.hpp"
#include "common/unique_fd.hpp"

namespace qnr::client {

struct HostLookup::Shared {
    UniqueFd ready;
    Locked<std::optional<Result<std::vector<IpAddr>>>> answer;
};

Result<std::unique_ptr<HostLookup>> HostLookup::create(HostLookupFn lookup) {
    UniqueFd fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!fd.valid())
        return fail("Failed to create the host lookup's event", os_error_from_errno(errno));
    auto shared = std::make_shared<Shared>();
    shared->ready = std::move(fd);
    return std::unique_ptr<HostLookup>(new HostLookup(std::move(lookup), std::move(shared)));
}

HostLookup::HostLookup(HostLookupFn lookup, std::shared_ptr<Shared> shared)
    : lookup_(std::move(lookup)), shared_(std::move(shared)) {}

HostLookup::~HostLookup() = default;

void HostLookup::start(const std::string& host) {
    if (running_) return;
    running_ = true;
    // Detached: joining would make the destructor wait on the resolver,
    // which is what this class exists to avoid.
    spawn_thread("host lookup", [shared = shared_, lookup = lookup_, host] {
        Result<std::vector<IpAddr>> found = lookup(host);
        *shared->answer.lock() = std::move(found);
        // The answer is stored before the eventfd write, so a poller woken by the write finds it
        // under the lock.
        const std::uint64_t one = 1;
        // A full counter cannot happen with one writer at a time.
        [[maybe_unused]] const ssize_t n = ::write(shared->ready.get(), &one, sizeof one);
    }).detach();
}

int HostLookup::readiness_fd() const {
    return shared_->ready.get();
}

std::optional<Result<std::vector<IpAddr>>> HostLookup::take() {
    std::uint64_t count = 0;
    // Reading the non-blocking eventfd resets its counter to zero, so the next write raises a new
    // edge; when nothing was written the read just fails and the answer check decides.
    [[maybe_unused]] const ssize_t n = ::read(shared_->ready.get(), &count, sizeof count);
    auto answer = shared_->answer.lock();
    if (!answer->has_value()) return std::nullopt;
    running_ = false;
    std::optional<Result<std::vector<IpAddr>>> out = std::move(*answer);
    answer->reset();
    return out;
}

SocketAddr pick_server_address(const std::vector<IpAddr>& found, std::uint16_t port) {
    for (const IpAddr& ip : found) {
        if (!ip.v6) return SocketAddr{ip, port};
    }
    return SocketAddr{found.front(), port};
}

}  // namespace qnr::client
