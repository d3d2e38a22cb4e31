#pragma once
// The server's long-term Ed25519 identity, kept as its 32-byte seed in a file
// only the owner may read (mode 0600). A missing file means a new identity.

#include <filesystem>
#include <string>

#include "common/error.hpp"
#include "net/remote/keys.hpp"

namespace qnr::server {

struct Identity {
    vessik::net::Ed25519SigningKey key;
    vessik::net::Key32 public_key;
    bool created = false;  // the file did not exist and was written now
};

// Reads the seed at path, or creates a new key there (mode 0600, never
// replacing a file that appeared meanwhile). A file of any other size than 32
// bytes is an error, not something to overwrite.
Result<Identity> load_or_create_identity(const std::filesystem::path& path,
                                         vessik::net::RandomSource& random);

// "server_public_key = [b0, b1, ..., b31]", ready for the network table of
// the client's configuration.
std::string public_key_line(const vessik::net::Key32& public_key);

}  // namespace qnr::server
