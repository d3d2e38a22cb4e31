#include "client/config/config_edit.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "client/config/toml_depth.hpp"
#include "common/unique_fd.hpp"
#include "record/record.hpp"

namespace qnr::client {
namespace {

using Path = std::vector<std::string>;

// Where the scanner stopped understanding the text. toml++ has accepted the
// text by then, so this means a form the scanner does not know.
struct ScanError {
    std::size_t at;
};

std::size_t byte_order_mark_size(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::string key_text(std::string_view part) {
    bool bare = !part.empty();
    for (char c : part) bare = bare && is_bare_key_char(c);
    if (bare) return std::string(part);
    std::string out = "\"";
    for (char c : part) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

std::string dotted(const Path& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += '.';
        out += key_text(parts[i]);
    }
    return out;
}

bool starts_with(const Path& whole, const Path& prefix) {
    if (prefix.size() > whole.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (whole[i] != prefix[i]) return false;
    }
    return true;
}

Path concat(const Path& a, const Path& b) {
    Path out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// One `key = value` of a table or an inline table.
struct KeyValue {
    Path key;  // as written, relative to its table
    std::size_t value_begin = 0;
    std::size_t value_end = 0;  // the value's last byte + 1, before spaces and comment
    std::size_t line_end = 0;   // after the line's newline (or the text's end)
};

// A [table] or [[array]] header.
struct Header {
    Path path;
    bool array = false;
    std::size_t begin = 0;     // the line's first byte
    std::size_t line_end = 0;  // after its newline
};

struct Statement {
    std::optional<KeyValue> key_value;
    std::optional<Header> header;
};

class Scanner {
  public:
    explicit Scanner(std::string_view text) : t_(text) {}

    std::vector<Statement> statements() {
        std::vector<Statement> out;
        // A byte order mark, as some editors write it, is no statement.
        i_ = byte_order_mark_size(t_);
        for (;;) {
            skip_blank_lines();
            if (i_ >= t_.size()) break;
            if (t_[i_] == '[') {
                Header h;
                h.begin = line_start(i_);
                ++i_;
                if (peek() == '[') {
                    h.array = true;
                    ++i_;
                }
                h.path = key_path();
                expect(']');
                if (h.array) expect(']');
                h.line_end = rest_of_line();
                out.push_back({std::nullopt, std::move(h)});
            } else {
                KeyValue kv = key_value();
                kv.line_end = rest_of_line();
                out.push_back({std::move(kv), std::nullopt});
            }
        }
        return out;
    }

    // The pairs of the inline table whose `{` is at `open`, and the position of
    // its `}`.
    std::vector<KeyValue> inline_table(std::size_t open, std::size_t& close) {
        i_ = open + 1;
        std::vector<KeyValue> out;
        skip_spaces();
        if (peek() == '}') {
            close = i_;
            return out;
        }
        for (;;) {
            skip_spaces();
            out.push_back(key_value());
            skip_spaces();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() != '}') throw ScanError{i_};
            close = i_;
            return out;
        }
    }

  private:
    char peek(std::size_t ahead = 0) const {
        return i_ + ahead < t_.size() ? t_[i_ + ahead] : '\0';
    }
    bool at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }
    void expect(char c) {
        skip_spaces();
        if (peek() != c) throw ScanError{i_};
        ++i_;
    }

    std::size_t line_start(std::size_t pos) const {
        while (pos > 0 && t_[pos - 1] != '\n') --pos;
        return pos;
    }

    void skip_spaces() {
        while (peek() == ' ' || peek() == '\t') ++i_;
    }
    void skip_comment() {
        if (peek() != '#') return;
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
    }
    // Spaces, comments and line ends: between statements and inside arrays.
    void skip_blank_lines() {
        for (;;) {
            skip_spaces();
            skip_comment();
            if (peek() == '\r' && peek(1) == '\n') {
                i_ += 2;
            } else if (peek() == '\n') {
                ++i_;
            } else {
                return;
            }
        }
    }
    std::size_t rest_of_line() {
        skip_spaces();
        skip_comment();
        if (peek() == '\r' && peek(1) == '\n') {
            i_ += 2;
        } else if (peek() == '\n') {
            ++i_;
        } else if (i_ < t_.size()) {
            throw ScanError{i_};
        }
        return i_;
    }

    std::string quoted(char quote) {
        ++i_;
        std::string out;
        while (i_ < t_.size() && t_[i_] != quote) {
            if (quote == '"' && t_[i_] == '\\' && i_ + 1 < t_.size()) {
                // Only the escapes a key of ours could need; others are kept
                // as written, which only matters for keys we never look for.
                const char next = t_[i_ + 1];
                if (next == '"' || next == '\\') {
                    out += next;
                    i_ += 2;
                    continue;
                }
            }
            out += t_[i_++];
        }
        if (i_ >= t_.size()) throw ScanError{i_};
        ++i_;
        return out;
    }

    Path key_path() {
        Path out;
        for (;;) {
            skip_spaces();
            if (peek() == '"' || peek() == '\'') {
                out.push_back(quoted(peek()));
            } else {
                const std::size_t begin = i_;
                while (i_ < t_.size() && is_bare_key_char(t_[i_])) ++i_;
                if (i_ == begin) throw ScanError{i_};
                out.emplace_back(t_.substr(begin, i_ - begin));
            }
            skip_spaces();
            if (peek() != '.') return out;
            ++i_;
        }
    }

    KeyValue key_value() {
        KeyValue kv;
        kv.key = key_path();
        expect('=');
        skip_spaces();
        kv.value_begin = i_;
        value();
        kv.value_end = i_;
        return kv;
    }

    void multi_line_string(std::string_view quotes, bool escapes) {
        i_ += 3;
        for (;;) {
            if (i_ >= t_.size()) throw ScanError{i_};
            if (escapes && t_[i_] == '\\') {
                i_ += 2;
                continue;
            }
            if (at(quotes)) {
                i_ += 3;
                // Up to two quotes may end the content right before the
                // closing three.
                for (int extra = 0; extra < 2 && peek() == quotes[0]; ++extra) ++i_;
                return;
            }
            ++i_;
        }
    }

    void value() {
        if (at("\"\"\"")) return multi_line_string("\"\"\"", true);
        if (at("'''")) return multi_line_string("'''", false);
        if (peek() == '"' || peek() == '\'') {
            const char quote = peek();
            ++i_;
            while (i_ < t_.size() && t_[i_] != quote && t_[i_] != '\n') {
                if (quote == '"' && t_[i_] == '\\') ++i_;
                ++i_;
            }
            if (peek() != quote) throw ScanError{i_};
            ++i_;
            return;
        }
        if (peek() == '[') {
            ++i_;
            for (;;) {
                skip_blank_lines();
                if (peek() == ']') {
                    ++i_;
                    return;
                }
                value();
                skip_blank_lines();
                if (peek() == ',') {
                    ++i_;
                } else if (peek() != ']') {
                    throw ScanError{i_};
                }
            }
        }
        if (peek() == '{') {
            std::size_t close = 0;
            Scanner inner(t_);
            inner.inline_table(i_, close);
            i_ = close + 1;
            return;
        }
        // Numbers, booleans and dates (which may hold one space).
        const std::size_t begin = i_;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '\n' || c == '\r' || c == '#' || c == ',' || c == ']' || c == '}') break;
            ++i_;
        }
        while (i_ > begin && (t_[i_ - 1] == ' ' || t_[i_ - 1] == '\t')) --i_;
        if (i_ == begin) throw ScanError{i_};
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

std::string_view line_end_of(std::string_view text) {
    const std::size_t nl = text.find('\n');
    return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

bool ends_with_newline(std::string_view text, std::size_t pos) {
    return pos > 0 && text[pos - 1] == '\n';
}

// Sets target inside the inline table whose `{` is at open and whose path
// is `path`: in place where it is, inside a nested inline table on its way,
// or as a new dotted pair before the closing brace.
void edit_inline_table(std::string& text, std::size_t open, const Path& path, const Path& target,
                       std::string_view value) {
    std::size_t close = 0;
    Scanner inner(text);
    const std::vector<KeyValue> pairs = inner.inline_table(open, close);
    for (const KeyValue& p : pairs) {
        const Path full = concat(path, p.key);
        if (full == target) {
            text.replace(p.value_begin, p.value_end - p.value_begin, value);
            return;
        }
        if (starts_with(target, full) && text[p.value_begin] == '{') {
            return edit_inline_table(text, p.value_begin, full, target, value);
        }
    }
    const std::string pair = dotted(target, path.size()) + " = " + std::string(value);
    if (pairs.empty()) {
        text.replace(open, close + 1 - open, "{ " + pair + " }");
    } else {
        text.insert(pairs.back().value_end, ", " + pair);
    }
}

// Makes one edit; throws ScanError where the scanner cannot follow.
std::string apply_edit(std::string text, const TomlEdit& edit) {
    const std::string_view nl = line_end_of(text);
    Path table;
    if (!edit.table.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t dot = edit.table.find('.', start);
            table.emplace_back(edit.table.substr(start, dot - start));
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
    }
    const Path target = concat(table, {edit.key});

    Scanner scanner(text);
    const std::vector<Statement> statements = scanner.statements();

    // Where the key would go when it is missing, best first: inside its
    // table's [header] section; beside keys that define the table by dotted
    // names; before the first header, for a top-level key.
    std::optional<std::size_t> header_insert;
    std::optional<std::pair<std::size_t, Path>> dotted_insert;
    std::optional<std::size_t> first_header;

    Path section;
    bool section_is_array = false;
    bool in_target_section = table.empty();
    std::optional<std::size_t> last_in_section;
    for (const Statement& s : statements) {
        if (s.header) {
            if (in_target_section) header_insert = last_in_section;
            if (!first_header) first_header = s.header->begin;
            section = s.header->path;
            section_is_array = s.header->array;
            in_target_section = !section_is_array && !table.empty() && section == table;
            last_in_section = s.header->line_end;
            continue;
        }
        const KeyValue& kv = *s.key_value;
        const Path full = concat(section, kv.key);
        last_in_section = kv.line_end;
        if (full == target) {
            text.replace(kv.value_begin, kv.value_end - kv.value_begin, edit.value);
            return text;
        }
        if (starts_with(target, full) && text[kv.value_begin] == '{') {
            edit_inline_table(text, kv.value_begin, full, target, edit.value);
            return text;
        }
        // `renderer.fps_cap = 60` under [graphics] makes graphics.renderer a
        // table of dotted keys, which a [graphics.renderer] header may not
        // reopen: a missing key of it goes beside them, named the same way.
        if (!section_is_array && table.size() > section.size() && starts_with(table, section) &&
            full.size() > table.size() && starts_with(full, table)) {
            dotted_insert = {
                kv.line_end,
                Path(table.begin() + static_cast<std::ptrdiff_t>(section.size()), table.end())};
        }
    }
    if (in_target_section) header_insert = last_in_section;

    const std::string line = key_text(edit.key) + " = " + edit.value + std::string(nl);
    const auto insert_line = [&](std::size_t pos, std::string_view what) {
        std::string piece(what);
        if (!ends_with_newline(text, pos) && pos > 0) piece = std::string(nl) + piece;
        text.insert(pos, piece);
    };
    if (header_insert) {
        insert_line(*header_insert, line);
        return text;
    }
    if (table.empty()) {
        // A top-level key: after the last one, or above the first header
        // and the comment lines that belong to it.
        std::optional<std::size_t> after_top;
        for (const Statement& s : statements) {
            if (s.header) break;
            after_top = s.key_value->line_end;
        }
        if (after_top) {
            insert_line(*after_top, line);
        } else if (first_header) {
            // Never before a byte order mark, which only the start may hold.
            const std::size_t start = byte_order_mark_size(text);
            std::size_t pos = std::max(*first_header, start);
            while (pos > start) {
                std::size_t prev = pos - 1;
                while (prev > 0 && text[prev - 1] != '\n') --prev;
                std::size_t first = prev;
                while (text[first] == ' ' || text[first] == '\t') ++first;
                if (text[first] != '#') break;
                pos = prev;
            }
            text.insert(pos, line + std::string(nl));
        } else {
            insert_line(text.size(), line);
        }
        return text;
    }
    if (dotted_insert) {
        insert_line(dotted_insert->first, dotted(concat(dotted_insert->second, {edit.key})) +
                                              " = " + edit.value + std::string(nl));
        return text;
    }
    std::string block = "[" + dotted(table) + "]" + std::string(nl) + line;
    if (!text.empty()) {
        if (!ends_with_newline(text, text.size())) text += nl;
        block = std::string(nl) + block;
    }
    text += block;
    return text;
}

Result<toml::table> parse_toml(std::string_view text) {
    // As the loader does: the file on disk now may hold what it refused.
    constexpr std::size_t kMaxKeyDots = 64;
    if (const auto line = find_deep_dotted_key(text, kMaxKeyDots)) {
        return fail(
            fmt::format("key with more than {} dotted parts (line {})", kMaxKeyDots + 1, *line));
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        return fail(fmt::format("{} (line {}, column {})", e.description(), e.source().begin.line,
                                e.source().begin.column));
    }
}

// What the edit should leave in the document: the value at its path, tables
// made on the way as needed.
Status expect_edit(toml::table& document, const TomlEdit& edit) {
    auto parsed = parse_toml("v = " + edit.value);
    if (!parsed) return fail(fmt::format("`{}` is not a TOML value", edit.value), parsed.error());
    toml::table* table = &document;
    std::size_t start = 0;
    while (!edit.table.empty()) {
        const std::size_t dot = edit.table.find('.', start);
        const std::string part = edit.table.substr(start, dot - start);
        toml::node* next = table->get(part);
        if (next == nullptr) next = &table->insert_or_assign(part, toml::table{}).first->second;
        table = next->as_table();
        if (table == nullptr) return fail(fmt::format("`{}` is not a table", part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    parsed->get("v")->visit([&](auto& node) { table->insert_or_assign(edit.key, node); });
    return {};
}

}  // namespace

Result<std::string> edit_toml_text(std::string_view text, std::span<const TomlEdit> edits) {
    auto expected = parse_toml(text);
    if (!expected) return fail("The file is not valid TOML", expected.error());
    std::string out(text);
    for (const TomlEdit& edit : edits) {
        if (auto ok = expect_edit(*expected, edit); !ok) {
            return fail(
                "Couldn't change " + (edit.table.empty() ? "" : edit.table + ".") + edit.key,
                ok.error());
        }
        try {
            out = apply_edit(std::move(out), edit);
        } catch (const ScanError& e) {
            return fail(
                fmt::format("The file's form at byte {} is one the editor cannot follow", e.at));
        }
    }
    auto result = parse_toml(out);
    if (!result) {
        return fail("The change would not leave valid TOML in this file", result.error());
    }
    if (*result != *expected) {
        return fail("The change cannot be made in this file's layout without changing more");
    }
    return out;
}

namespace {

constexpr std::size_t kMaxFileBytes = 4u << 20;

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(os_error_from_errno(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::string> read_all(int fd) {
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(os_error_from_errno(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxFileBytes) return fail("the file is larger than 4 MiB");
    }
    if (!vessik::record::valid_utf8(text)) return fail("the file is not valid UTF-8");
    return text;
}

// The mode a new file gets, as any program's would: what the umask leaves
// of 0666. The umask is read rather than set and put back, which would race
// with the other threads' files.
mode_t new_file_mode() {
    UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return 0644;
    auto status = read_all(fd.get());
    if (!status) return 0644;
    const std::size_t at = status->find("\nUmask:");
    if (at == std::string::npos) return 0644;
    const auto mask = std::strtoul(status->c_str() + at + 7, nullptr, 8);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

Status save_toml_edits(const std::filesystem::path& path, std::span<const TomlEdit> edits) {
    namespace fs = std::filesystem;
    // A link stays a link: the file it names is the one replaced.
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        target = fs::weakly_canonical(path, ec);
        if (ec) return fail("Couldn't follow the link", os_error(ec));
    }

    std::string text;
    mode_t mode = 0;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return fail("Couldn't look at the file", os_error_from_errno(errno));
    }
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            return fail("There is a folder where the file should be", os_error_from_errno(EISDIR));
        }
        // A pipe would hang the read, and a rename would put a plain file
        // in place of a device (/dev/null for a run without settings).
        if (!S_ISREG(st.st_mode)) {
            return fail("The settings are not read from a plain file", os_error_from_errno(EINVAL));
        }
        // Write permission for someone is what makes a file writable to the
        // player, root or not: a file made read-only stays as it is.
        if ((st.st_mode & 0222) == 0) {
            return fail("The file is read-only", os_error_from_errno(EACCES));
        }
        if (::access(target.c_str(), W_OK) != 0) {
            return fail("The file cannot be written", os_error_from_errno(errno));
        }
        mode = st.st_mode & 07777;
        UniqueFd fd(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0) return fail("Couldn't read the file", os_error_from_errno(errno));
        auto read = read_all(fd.get());
        if (!read) return fail("Couldn't read the file", read.error());
        text = std::move(*read);
    } else {
        mode = new_file_mode();
        text = kSavedFileHeader;
        if (target.has_parent_path()) {
            fs::create_directories(target.parent_path(), ec);
            if (ec) return fail("Couldn't make the file's folder", os_error(ec));
        }
    }

    auto edited = edit_toml_text(text, edits);
    if (!edited) return std::unexpected(edited.error());

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkstemp(temp.data()));
    if (fd.get() < 0) {
        return fail("Couldn't write a new file beside it", os_error_from_errno(errno));
    }
    const auto abandon = [&](std::string message, Error cause) {
        ::unlink(temp.c_str());
        return fail(std::move(message), std::move(cause));
    };
    if (::fchmod(fd.get(), mode) != 0) {
        return abandon("Couldn't write a new file beside it", os_error_from_errno(errno));
    }
    if (exists) {
        // Keeps a file that root saves for a player the player's own; a
        // refusal leaves root's, which the player can still read.
        (void)::fchown(fd.get(), st.st_uid, st.st_gid);
    }
    if (auto written = write_all(fd.get(), *edited); !written) {
        return abandon("Couldn't write a new file beside it", written.error());
    }
    if (::fsync(fd.get()) != 0) {
        return abandon("Couldn't write a new file beside it", os_error_from_errno(errno));
    }
    if (::close(fd.release()) != 0) {
        return abandon("Couldn't write a new file beside it", os_error_from_errno(errno));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        return abandon("Couldn't put the new file in place", os_error_from_errno(errno));
    }
    // The rename itself reaches the disk with the folder.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return {};
}

}  // namespace qnr::client
