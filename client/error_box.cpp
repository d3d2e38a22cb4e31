/*
 * Keeps each run's log file under the state folder, holds the first start-up failure that any
 * thread notes until it is taken, and shows it in an SDL message box. The failure slot is one
 * mutex-guarded optional in a leaked object, so noting and taking can happen on different threads
 * in any order; taking empties it.
 */
#include "client/error_box.hpp"

#include <SDL2/SDL_messagebox.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>

#include "common/log.hpp"
#include "common/xdg_dirs.hpp"

namespace qnr::client {

namespace {

constexpr const char* kBoxTitle = "The Quennar could not start";

struct NotedFailure {
    std::mutex mutex;
    std::optional<Error> error;
};

// Never destroyed: a thread abandoned by a failed start-up may still note
// its failure while the process runs its static destructors.
NotedFailure& noted() {
    static auto* n = new NotedFailure;
    return *n;
}

}  // namespace

std::filesystem::path run_log_path() {
    const std::filesystem::path dir = xdg_game_dir("XDG_STATE_HOME", ".local/state");
    // An empty folder means no home was found; it is returned as is so callers can test empty()
    // instead of getting a bare file name.
    return dir.empty() ? dir : dir / "client.log";
}

Result<std::filesystem::path> keep_run_log() {
    const std::filesystem::path path = run_log_path();
    if (path.empty()) return fail("Neither XDG_STATE_HOME nor HOME names a folder");
    if (auto kept = log::keep_log_file(path); !kept) return std::unexpected(kept.error());
    return path;
}

void note_startup_failure(const Error& error) {
    std::lock_guard lock(noted().mutex);
    if (!noted().error) noted().error = error;
}

std::optional<Error> take_startup_failure() {
    std::lock_guard lock(noted().mutex);
    // exchange hands back the held error and empties the slot under the same lock, so one failure
    // is never taken twice.
    return std::exchange(noted().error, std::nullopt);
}

std::string error_box_text(const Error& error, const std::filesystem::path& log_file) {
    std::string text = error.report();
    if (!log_file.empty()) text += "\n\nThe log of this run: " + log_file.string();
    return text;
}

bool error_box_wanted() {
    // Set but empty counts as unset: QNR_NO_ERROR_BOX= still allows the box.
    if (const char* no_box = std::getenv("QNR_NO_ERROR_BOX"); no_box != nullptr && *no_box != 0) {
        return false;
    }
    // isatty gives 1 only for a terminal, so a redirected or closed standard error gets the box.
    return ::isatty(STDERR_FILENO) == 0;
}

void show_error_box(const std::string& text) {
    // A nonzero result means SDL could not show the box; its reason goes only to the log file,
    // since standard error may be unread.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kBoxTitle, text.c_str(), nullptr) != 0) {
        log::write_log_file(std::string("No message box: ") + SDL_GetError() + "\n");
    }
}

}  // namespace qnr::client
