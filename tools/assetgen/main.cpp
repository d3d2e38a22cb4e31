// assetgen: builds every file the client loads from its asset directory.
//
//   assetgen OUT_DIR [--preview DIR] [--only NAME[,NAME...]]
//   assetgen --lawn-means FILE
//   assetgen --icons HICOLOR_DIR NAME
//
// Prints one progress line per asset and fails with a message naming what is
// missing (a font package, say).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tools/assetgen/catalogue.hpp"
#include "tools/assetgen/icon.hpp"

namespace {

// Returns 2, the code main uses for bad arguments; an --only that matches nothing also returns it.
int usage() {
    std::fprintf(stderr,
                 "usage: assetgen OUT_DIR [--preview DIR] [--only NAME[,NAME...]]\n"
                 "       assetgen --lawn-means FILE\n"
                 "       assetgen --icons HICOLOR_DIR NAME\n");
    return 2;
}

std::string human_size(std::uint64_t bytes) {
    char buf[32];
    if (bytes >= 1024 * 1024) {
        std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    } else {
        std::snprintf(buf, sizeof buf, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    }
    return buf;
}

}  // namespace

// The horizon shader includes FILE; it is written whole under a temporary
// name first, so that a build stopped halfway never compiles half of it.
int write_lawn_means(const std::filesystem::path& file) {
    const std::string text = qnr::assetgen::lawn_means_glsl();
    std::filesystem::path temporary = file;
    // The temporary sits beside the target, so the rename stays within one directory.
    temporary += ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
        return 1;
    }
    // The write result is held rather than returned at once, so fclose still runs. A failing
    // fclose counts too, since buffered data is flushed there.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", temporary.c_str());
        return 1;
    }
    std::error_code ec;
    // The error_code overload reports a failed rename here instead of throwing.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", file.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    using namespace qnr::assetgen;
    // These modes match only at their exact argument counts. Any other count falls through to
    // normal parsing, where a leading dash leads to usage.
    if (argc == 3 && std::string_view(argv[1]) == "--lawn-means") return write_lawn_means(argv[2]);
    if (argc == 4 && std::string_view(argv[1]) == "--icons") {
        if (auto ok = write_icons(argv[2], argv[3]); !ok) {
            std::fprintf(stderr, "assetgen: icons failed: %s\n", ok.error().chained().c_str());
            return 1;
        }
        return 0;
    }
    std::optional<std::filesystem::path> out_dir, preview_dir;
    std::optional<std::set<std::string>> only;
    // The first argument without a dash becomes OUT_DIR. A second one, an unknown flag, or a flag
    // missing its value ends in usage.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--preview" && i + 1 < argc) {
            preview_dir = argv[++i];
        } else if (arg == "--only" && i + 1 < argc) {
            // emplace replaces any earlier set, so only the last --only counts.
            only.emplace();
            std::string_view list = argv[++i];
            // Splits on commas: "a,b" gives {"a", "b"}. "a,,b" also inserts an empty name.
            while (!list.empty()) {
                auto comma = list.find(',');
                only->insert(std::string(list.substr(0, comma)));
                list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
            }
        } else if (!arg.starts_with("-") && !out_dir) {
            out_dir = argv[i];
        } else {
            return usage();
        }
    }
    if (!out_dir) return usage();

    auto jobs = asset_jobs();
    if (only) {
        // Filters in place and keeps catalogue order. Unknown names are ignored unless nothing
        // matches.
        std::erase_if(jobs, [&](const AssetJob& j) { return !only->contains(j.name); });
        if (jobs.empty()) {
            std::fprintf(stderr, "assetgen: no asset matches --only\n");
            return 2;
        }
    }
    // One Output serves every job and its written() list only grows, so per-job figures are taken
    // as differences from before.
    Output out(*out_dir, preview_dir);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t before = out.written().size();
        std::printf("assetgen: [%zu/%zu] %s ...\n", i + 1, jobs.size(), jobs[i].name.c_str());
        // Flushing makes the start line appear before a long build even when stdout is piped.
        std::fflush(stdout);
        // The first failing job ends the run; files already written stay on disk.
        if (auto ok = jobs[i].build(out); !ok) {
            std::fprintf(stderr, "assetgen: %s failed: %s\n", jobs[i].name.c_str(),
                         ok.error().chained().c_str());
            return 1;
        }
        std::uint64_t bytes = 0;
        // Sums only the entries this job appended.
        for (std::size_t k = before; k < out.written().size(); ++k) bytes += out.written()[k].bytes;
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("assetgen: [%zu/%zu] %s done: %zu files, %s, %.2f s\n", i + 1, jobs.size(),
                    jobs[i].name.c_str(), out.written().size() - before, human_size(bytes).c_str(),
                    secs);
        std::fflush(stdout);
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("assetgen: %zu files written to %s in %.2f s\n", out.written().size(),
                out_dir->c_str(), total);
    return 0;
}
