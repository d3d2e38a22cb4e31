/*
 * Converts the server's orbit checkpoint to and from state-file bytes (kStateFileTag followed by
 * the encoded checkpoint) and reads and writes that file. load_state tells an absent file (an
 * empty optional) apart from an unreadable or invalid one (an error). decode_state is the single
 * check on what a file may hold. save_state writes a ".tmp" sibling, syncs it and renames it over
 * the target.
 */
#include "server/sim_store.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "common/read_file.hpp"
#include "common/unique_fd.hpp"
#include "orbit/body.hpp"

namespace qnr::server {

namespace {

bool finite(const orbit::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::vector<std::uint8_t> encode_state(const orbit::OrbitsimCheckpoint& checkpoint) {
    std::vector<std::uint8_t> out(kStateFileTag.begin(), kStateFileTag.end());
    const std::vector<std::uint8_t> body = orbit::encode_checkpoint(checkpoint);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<orbit::OrbitsimCheckpoint> decode_state(std::span<const std::uint8_t> bytes) {
    // The length test runs first so std::equal never reads past a short input; a 5-byte input
    // fails here.
    if (bytes.size() < kStateFileTag.size() ||
        !std::equal(kStateFileTag.begin(), kStateFileTag.end(), bytes.begin())) {
        return fail("not a simulation state file (its tag is missing)");
    }
    auto checkpoint = orbit::decode_checkpoint(bytes.subspan(kStateFileTag.size()));
    if (!checkpoint) return fail("the checkpoint does not decode", checkpoint.error());
    if (checkpoint->position_meters.size() != orbit::kBodyCount ||
        checkpoint->velocity_mps.size() != orbit::kBodyCount) {
        return fail(fmt::format("{} positions and {} velocities, expected {} of each",
                                checkpoint->position_meters.size(), checkpoint->velocity_mps.size(),
                                orbit::kBodyCount));
    }
    // Each && short-circuits, so once one value is NaN or infinite the remaining finite() calls
    // are skipped and ok stays false.
    bool ok = std::isfinite(checkpoint->t0_albedna_rotation);
    for (const auto& v : checkpoint->position_meters) ok = ok && finite(v);
    for (const auto& v : checkpoint->velocity_mps) ok = ok && finite(v);
    if (!ok) return fail("a number that is not finite");
    return std::move(*checkpoint);
}

Result<std::optional<orbit::OrbitsimCheckpoint>> load_state(const std::filesystem::path& path) {
    std::error_code ec;
    // exists returns false with ec set when it cannot tell; only a clean "does not exist" means no
    // state, and other failures fall through to read_file, which reports them.
    if (!std::filesystem::exists(path, ec) && !ec)
        return std::optional<orbit::OrbitsimCheckpoint>{};
    // A real state is a few hundred bytes; never read a stray large file whole.
    const auto size = std::filesystem::file_size(path, ec);
    // If file_size fails, ec is set and the limit is skipped, leaving read_file to report the
    // failure.
    if (!ec && size > 4096) {
        return fail(fmt::format("Invalid simulation state in {}", path.string()),
                    Error(fmt::format("{} bytes is far too large", size)));
    }
    auto bytes = read_file(path);
    if (!bytes)
        return fail(fmt::format("Failed to read {}", path.string()), os_error(bytes.error()));
    auto state = decode_state(*bytes);
    if (!state)
        return fail(fmt::format("Invalid simulation state in {}", path.string()), state.error());
    return std::optional<orbit::OrbitsimCheckpoint>(std::move(*state));
}

Status save_state(const std::filesystem::path& path, const orbit::OrbitsimCheckpoint& checkpoint) {
    const std::vector<std::uint8_t> bytes = encode_state(checkpoint);
    std::filesystem::path temp = path;
    temp += ".tmp";
    // O_TRUNC discards a temp file left behind by an earlier failed save.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        return fail(fmt::format("Failed to create {}", temp.string()), os_error_from_errno(errno));
    std::size_t done = 0;
    int error = 0;
    // write may take fewer bytes than asked, so the loop resumes at done; EINTR is retried, and a
    // zero return counts as EIO so the loop cannot spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Syncing before the rename puts the new contents on disk before the name points at them.
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    fd.reset();
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    // On any failure the temp file is removed; the file at path is untouched, because the rename
    // either failed or was never tried.
    if (error != 0) {
        ::unlink(temp.c_str());
        return fail(fmt::format("Failed to write {}", path.string()), os_error_from_errno(error));
    }
    return {};
}

}  // namespace qnr::server
