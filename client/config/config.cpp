#include "client/config/config.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/unique_fd.hpp"
#include "common/xdg_dirs.hpp"
#include "record/record.hpp"

namespace qnr::client {

// The official server's Ed25519 public key.
const std::array<std::uint8_t, 32> kBuiltinServerPublicKey = {
    169, 169, 44, 111, 172, 164, 61,  18, 6,   221, 76,  193, 109, 8,   52,  96,
    202, 221, 86, 5,   109, 162, 171, 14, 104, 119, 154, 126, 63,  164, 213, 199};

const std::array<std::uint8_t, 16> kDefaultHandshakeKey = {'q', 'n', 'r', '-', 'h', 'a', 'n', 'd',
                                                           's', 'h', 'a', 'k', 'e', '-', 'v', '3'};

std::string_view variant_name(CodeLogLevel level) {
    return kCodeLogLevelNames[static_cast<std::size_t>(level)];
}
std::string_view variant_name(StarPixelation pixelation) {
    return kStarPixelationNames[static_cast<std::size_t>(pixelation)];
}
std::string_view variant_name(ForceExposure exposure) {
    return kForceExposureNames[static_cast<std::size_t>(exposure)];
}
std::string_view variant_name(MouseLook look) {
    return kMouseLookNames[static_cast<std::size_t>(look)];
}

Result<std::vector<IpAddr>> lookup_host(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One entry per address rather than one per socket type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list); status != 0) {
        return fail(gai_strerror(status));
    }
    std::vector<IpAddr> out;
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        IpAddr ip;
        if (ai->ai_family == AF_INET) {
            const auto* sa = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            std::memcpy(ip.bytes.data(), &sa->sin_addr, 4);
        } else if (ai->ai_family == AF_INET6) {
            const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            ip.v6 = true;
            std::memcpy(ip.bytes.data(), &sa->sin6_addr, 16);
        } else {
            continue;
        }
        out.push_back(ip);
    }
    freeaddrinfo(list);
    if (out.empty()) return fail("no IPv4 or IPv6 address");
    return out;
}

std::vector<IpAddr> resolve_with_system(const std::string& host) {
    auto found = lookup_host(host);
    return found ? std::move(*found) : std::vector<IpAddr>{};
}

SocketAddr default_server_addr(const HostResolver& resolve) {
    const auto found = resolve(std::string(kGameServerHost));
    const IpAddr ip = found.empty() ? IpAddr::v4(127, 0, 0, 1) : found.front();
    return SocketAddr{ip, kGameServerPort};
}

Config default_config(const HostResolver& resolve) {
    Config config;
    config.network.server_socket_addr = default_server_addr(resolve);
    return config;
}

std::filesystem::path user_config_path() {
    const std::filesystem::path dir = qnr::xdg_game_dir("XDG_CONFIG_HOME", ".config");
    return dir.empty() ? dir : dir / "qnr.toml";
}

std::filesystem::path choose_config_path(int argc, const char* const* argv) {
    if (argc >= 2 && argv[1] != nullptr) return argv[1];
    if (const char* env = std::getenv("QNR_CONFIG_FILE");
        env != nullptr && vessik::record::valid_utf8(env)) {
        return env;
    }
    // Anything of that name here counts, even one that cannot be read: the
    // player put it there, and its error says more than the other file would.
    const std::filesystem::path here = "./qnr.toml";
    struct stat st {};
    if (::lstat(here.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return here;
    std::filesystem::path user = user_config_path();
    return user.empty() ? here : user;
}

namespace {

// A configuration file is a few kilobytes; anything this large is a wrong
// path (a device, a log), and reading it whole would only exhaust memory.
constexpr std::size_t kMaxConfigBytes = 4u << 20;

using Fd = qnr::UniqueFd;

Result<std::string> read_text(int fd) {
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("Failed to read config file", os_error_from_errno(errno));
        }
        if (n == 0) break;
        if (text.size() + static_cast<std::size_t>(n) > kMaxConfigBytes) {
            return fail("Failed to read config file", Error("the file is larger than 4 MiB"));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!vessik::record::valid_utf8(text)) {
        return fail("Failed to read config file", Error("stream did not contain valid UTF-8"));
    }
    return text;
}

Result<std::string> read_config_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail("Failed to open config file", os_error_from_errno(errno));
    // Linux opens directories for reading; a directory is still not a file
    // one can open as a configuration.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return fail("Failed to open config file", os_error_from_errno(errno));
    }
    if (S_ISDIR(st.st_mode)) return fail("Failed to open config file", os_error_from_errno(EISDIR));
    return read_text(fd.get());
}

}  // namespace

Result<Config> load_config_file(const std::filesystem::path& path, const HostResolver& resolve,
                                std::vector<std::string>* notes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return default_config(resolve);
    }
    // Any other stat failure (a parent without search permission) is left to
    // open, which reports it instead of silently using defaults.
    // The file's path sits between the two messages, so that a player with
    // files in several places knows which one to mend.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string named = (ec ? path : absolute).string();
    const auto text = read_config_file(path);
    if (!text) return fail("Failed to load config file", Error(named, text.error()));
    auto config = parse_config(*text, resolve, notes);
    if (!config) return fail("Failed to load config file", Error(named, std::move(config.error())));
    return config;
}

std::string missing_config_note(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return fmt::format("No config file found, using the defaults: {}",
                       (ec ? path : absolute).string());
}

Result<Config> load(int argc, const char* const* argv, const HostResolver& resolve,
                    std::vector<std::string>* notes, std::filesystem::path* chosen) {
    const std::filesystem::path path = choose_config_path(argc, argv);
    if (chosen != nullptr) *chosen = path;
    // A path the player gave that leads nowhere is a slip worth telling; the
    // places looked in by default may well hold nothing.
    const char* env = std::getenv("QNR_CONFIG_FILE");
    const bool named =
        (argc >= 2 && argv[1] != nullptr) || (env != nullptr && vessik::record::valid_utf8(env));
    struct stat st {};
    if (named && notes != nullptr && ::stat(path.c_str(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
        notes->push_back(missing_config_note(path));
    }
    return load_config_file(path, resolve, notes);
}

Status write_default_config(const std::filesystem::path& path) {
    const std::string text = default_config_text();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("Failed to make the configuration's folder", os_error(ec));
    // O_EXCL refuses an existing file, a dangling link included, in the same
    // step that creates the new one: nothing a player wrote is overwritten.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == EEXIST) {
            return fail("The file is already there; it is left as it is", os_error_from_errno(err));
        }
        return fail("Failed to create the file", os_error_from_errno(err));
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            // Half a file would be read as the whole of the settings later.
            ::unlink(path.c_str());
            return fail("Failed to write the file", os_error_from_errno(err));
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd.release()) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return fail("Failed to write the file", os_error_from_errno(err));
    }
    return {};
}

}  // namespace qnr::client
