#pragma once
// Changes single values of a TOML file the way a person would with a text
// editor: only the value's own bytes change. Comments, blank lines, the order
// of keys and tables, tables the program does not know and the file's line
// ends stay as they were. A key the file lacks is added inside its table, and
// a table it lacks is added at the end.
//
// The menu saves through it, and always edits the file as it is on disk at
// that moment, so that an edit the player made while the game ran is kept.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace qnr::client {

struct TomlEdit {
    // The table's dotted path ("graphics.renderer"), empty for the top level.
    std::string table;
    // A bare key.
    std::string key;
    // The new value as TOML text: "0.75", "\"auto\"", "[\"W\", \"Up\"]".
    std::string value;
};

// The text with every edit made in order. The result is read back and must
// hold exactly what the original held plus the edits; anything else (a text
// that is not valid TOML, an edit the file's shape does not allow) is an
// error and no text is returned.
Result<std::string> edit_toml_text(std::string_view text, std::span<const TomlEdit> edits);

// The first line of a file the menu creates where none was read.
inline constexpr std::string_view kSavedFileHeader =
    "# The Quennar client's settings, saved by its menu (qnr-client --write-config "
    "lists every setting).\n";

// Reads the file at path now, makes the edits and puts the result in its
// place through a temporary file in the same folder and a rename, so that a
// crash leaves either the old file or the new one. Where there is no file,
// it is created (and its folder) with kSavedFileHeader. A link is followed
// and the file it names is replaced. A file without write permission (for
// anyone, so that a file a player made read-only stays untouched even for
// root), a folder, a pipe or a device in the file's place, a full disk: an
// error whose cause is the system's reason, and the file is left as it was.
Status save_toml_edits(const std::filesystem::path& path, std::span<const TomlEdit> edits);

}  // namespace qnr::client
