#include <cstdio>
#include <exception>
#include <string>

#include "client/app.hpp"
#include "common/panic.hpp"

int main(int argc, char** argv) {
    try {
        const qnr::Status status = qnr::client::run_client(argc, argv);
        if (status) return 0;
        const std::string text = "Error: " + status.error().report() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    } catch (const std::exception& e) {
        // A broken invariant on the main thread: report it like any other
        // thread's, and end with the status Rust-style tools expect of a panic.
        qnr::run_fatal_hook("main", e.what());
        return 101;
    }
}
