#pragma once
// Start-up failures a player can see. Started from a desktop menu, the
// client's standard error goes nowhere: a failure before the game could be
// played is then also shown in a message box, and every run keeps its log
// in a file. Standard error and the exit status stay as they are.

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace qnr::client {

// $XDG_STATE_HOME/quennar/client.log, else ~/.local/state/quennar/client.log;
// empty when there is no home to start from.
std::filesystem::path run_log_path();

// Starts this run's log file (the previous one kept as client.log.1); the
// path on success.
Result<std::filesystem::path> keep_run_log();

// Records a failure that ends the client before it could be played: the
// graphics set-up or its frame loop, or a failed network system (a wrong server key is not
// one: the client names it in the chat and keeps trying). Any thread may
// call it. The first one counts, since later ones
// follow from it; client_main shows it once the threads have ended. Only
// the box: the caller still reports the error and decides the exit status.
void note_startup_failure(const Error& error);

// The failure noted so far, forgotten as it is taken.
std::optional<Error> take_startup_failure();

// The box's text: the error with its causes, and where the run's log is
// (left out when `log_file` is empty).
std::string error_box_text(const Error& error, const std::filesystem::path& log_file);

// Whether a failure gets the box: only when standard error is not a
// terminal (someone at a terminal reads it there), and never with
// QNR_NO_ERROR_BOX set to anything, which tests and scripts that read
// standard error set, since the box waits for a person.
bool error_box_wanted();

// SDL's simple message box, waiting until it is closed. Without a display
// it fails at once; that is written to the log file only.
void show_error_box(const std::string& text);

}  // namespace qnr::client
