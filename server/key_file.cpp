/*
 * Loads the server's Ed25519 identity from a file holding its 32-byte seed, or creates that file
 * when it does not exist. load_or_create_identity opens the file read-only; an open file goes to
 * read_identity, which checks type, size and mode before reading, and only ENOENT leads to
 * create_identity, which generates a key and writes its seed exclusively. Both end in finish,
 * which derives the public key and records whether the file was new. Every seed copy is wiped with
 * OPENSSL_cleanse once the key is built or the write has ended.
 */
#include "server/key_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/log.hpp"
#include "common/unique_fd.hpp"

namespace qnr::server {

namespace {

constexpr const char* kTarget = "qnr_server::key_file";

using vessik::net::Ed25519SigningKey;
using vessik::net::Key32;

using Fd = qnr::UniqueFd;

// Public-key derivation is the last step that can fail, so a key file that exists but yields no
// public key is reported here.
Result<Identity> finish(Ed25519SigningKey key, bool created) {
    auto public_key = key.public_key();
    if (!public_key) return fail("Failed to derive the public key", public_key.error().to_error());
    return Identity{std::move(key), *public_key, created};
}

Result<Identity> read_identity(const std::filesystem::path& path, int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return fail("Failed to inspect the key file", os_error_from_errno(errno));
    if (!S_ISREG(st.st_mode))
        return fail(fmt::format("Key file {} is not a regular file", path.string()));
    // The size is checked before reading, so a truncated or padded file is an error and is never
    // partly used as a seed.
    if (st.st_size != 32) {
        return fail(fmt::format("Key file {} holds {} bytes, expected a 32-byte Ed25519 seed",
                                path.string(), static_cast<long long>(st.st_size)));
    }
    // Mask 077 covers the group and other bits; a wider mode such as 0644 only warns and the key
    // still loads.
    if ((st.st_mode & 077) != 0) {
        QNR_LOG_WARN(kTarget, "Key file {} can be read by others (mode {:o}); it should be 0600",
                     path.string(), st.st_mode & 0777);
    }
    Key32 seed{};
    std::size_t got = 0;
    // Reads until all 32 bytes arrive, retrying on EINTR and short reads; a zero return means the
    // file shrank after fstat.
    while (got < seed.size()) {
        const ssize_t n = ::read(fd, seed.data() + got, seed.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("Failed to read the key file", os_error_from_errno(errno));
        if (n == 0) return fail(fmt::format("Key file {} ended early", path.string()));
        got += static_cast<std::size_t>(n);
    }
    auto key = Ed25519SigningKey::from_seed(seed);
    // Wiped before the result is checked, so the seed is cleared on both the success and the
    // failure path.
    OPENSSL_cleanse(seed.data(), seed.size());
    if (!key) return fail("Key file does not hold a usable Ed25519 seed", key.error().to_error());
    return finish(std::move(*key), false);
}

Result<Identity> create_identity(const std::filesystem::path& path,
                                 vessik::net::RandomSource& random) {
    auto key = Ed25519SigningKey::generate(random);
    if (!key) return fail("Failed to generate a signing key", key.error().to_error());
    auto seed = key->seed();
    if (!seed) return fail("Failed to extract the signing key's seed", seed.error().to_error());

    // O_EXCL: a key that appears between our look and our write is never
    // overwritten; the mode is set again because umask could only narrow it.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        OPENSSL_cleanse(seed->data(), seed->size());
        return fail(fmt::format("Failed to create key file {}", path.string()),
                    os_error_from_errno(errno));
    }
    // Short-circuits at the first failing call, so errno still belongs to that call; it is saved
    // at once because cleanse and unlink may change it.
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 &&
        ::write(fd.get(), seed->data(), seed->size()) == static_cast<ssize_t>(seed->size()) &&
        ::fsync(fd.get()) == 0;
    const int saved = errno;
    OPENSSL_cleanse(seed->data(), seed->size());
    // Unlinking the half-written file matters: otherwise the next start would find a file of the
    // wrong size and refuse it instead of creating a new key.
    if (!written) {
        ::unlink(path.c_str());
        return fail(fmt::format("Failed to write key file {}", path.string()),
                    os_error_from_errno(saved));
    }
    return finish(std::move(*key), true);
}

}  // namespace

Result<Identity> load_or_create_identity(const std::filesystem::path& path,
                                         vessik::net::RandomSource& random) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) return read_identity(path, fd.get());
    // Any other open error, such as EACCES, is reported rather than creating a key, so an
    // unreadable existing file is never replaced.
    if (errno != ENOENT) {
        return fail(fmt::format("Failed to open key file {}", path.string()),
                    os_error_from_errno(errno));
    }
    return create_identity(path, random);
}

std::string public_key_line(const Key32& public_key) {
    return fmt::format("server_public_key = [{}]", fmt::join(public_key, ", "));
}

}  // namespace qnr::server
