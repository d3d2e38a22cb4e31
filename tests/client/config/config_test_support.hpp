#pragma once
// Resolvers that keep configuration tests off the network and let them see
// whether a lookup happened.

#include <string>
#include <vector>

#include "client/config/config.hpp"

namespace qnr::test {

struct FakeResolver {
    std::vector<qnr::client::IpAddr> answer;
    int calls = 0;
    std::string last_host;

    qnr::client::HostResolver fn() {
        return [this](const std::string& host) {
            ++calls;
            last_host = host;
            return answer;
        };
    }
};

// Resolution fails, as it does for the official name on a machine without
// that server: the default address is 127.0.0.1:5555.
inline qnr::client::HostResolver no_server() {
    return [](const std::string&) { return std::vector<qnr::client::IpAddr>{}; };
}

}  // namespace qnr::test
