#pragma once
// Looks a server's host name up on a short-lived thread of its own. The
// system resolver blocks for as long as its name servers take (seconds when
// they are unreachable), and the network thread must keep serving its queue
// meanwhile: a Shutdown among it ends the game, and a player who quits must
// not wait on DNS. The answer is announced on an eventfd that the network
// thread polls with the socket.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/config/socket_addr.hpp"
#include "common/error.hpp"

namespace qnr::client {

// Finds the addresses of a host name, or says why there are none.
using HostLookupFn = std::function<Result<std::vector<IpAddr>>(const std::string& host)>;

class HostLookup {
  public:
    static Result<std::unique_ptr<HostLookup>> create(HostLookupFn lookup);
    // A lookup still under way is left to finish on its own; it touches
    // nothing but what it shares with this object.
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Starts looking `host` up, unless a lookup is under way already.
    void start(const std::string& host);
    bool running() const { return running_; }
    // Readable once an answer is waiting.
    int readiness_fd() const;
    // The answer of the lookup that finished, if one has; clears the
    // readiness.
    std::optional<Result<std::vector<IpAddr>>> take();

  private:
    struct Shared;
    explicit HostLookup(HostLookupFn lookup, std::shared_ptr<Shared> shared);

    HostLookupFn lookup_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
};

// The address to use among those a name resolves to: the first IPv4 one, else
// the first. Servers listen on IPv4 far more often than on IPv6, and a
// resolver that lists ::1 first for localhost would otherwise send us where
// nobody listens.
SocketAddr pick_server_address(const std::vector<IpAddr>& found, std::uint16_t port);

}  // namespace qnr::client
