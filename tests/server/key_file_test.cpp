/*
 * Tests the server identity file: load_or_create_identity reads a 32-byte Ed25519 seed from a path
 * or, when the file is missing, creates one from the given random source, and reports which it
 * did. The fixture gives each test its own temporary directory, so the created files start absent.
 * A separate test checks public_key_line, which formats a public key as a settings line.
 */
#include "server/key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "net/remote/keys.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using qnr::server::load_or_create_identity;

class KeyFileTest : public ::testing::Test {
  protected:
    qnr::test::TempDir temp{"qnr-key-test"};
    const fs::path& dir = temp.path();
};

TEST_F(KeyFileTest, AMissingKeyIsCreatedPrivateAndReadBackTheSame) {
    const fs::path path = dir / "server.key";
    auto created = load_or_create_identity(path, *vessik::net::system_random());
    ASSERT_TRUE(created) << created.error().chained();
    EXPECT_TRUE(created->created);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Owner read and write only, and exactly 32 bytes: the seed alone, with no header or newline.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // A second call on the same path reads the file back instead of creating a new key.
    auto loaded = load_or_create_identity(path, *vessik::net::system_random());
    ASSERT_TRUE(loaded) << loaded.error().chained();
    EXPECT_FALSE(loaded->created);
    EXPECT_EQ(loaded->public_key, created->public_key);
    // The loaded key signs what the created key's public half verifies.
    const std::array<std::uint8_t, 12> challenge{1, 2, 3};
    auto signature = loaded->key.sign(challenge);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(vessik::net::ed25519_verify(created->public_key, challenge, *signature));
}

TEST_F(KeyFileTest, AKeyFileOfTheWrongShapeIsAnErrorAndIsKept) {
    const fs::path short_file = dir / "short.key";
    // Nine bytes of text; the error must name the size, and the check below shows the file is left
    // unchanged.
    std::ofstream(short_file) << "not a key";
    auto result = load_or_create_identity(short_file, *vessik::net::system_random());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().chained().find("holds 9 bytes, expected a 32-byte Ed25519 seed"),
              std::string::npos)
        << result.error().chained();
    EXPECT_EQ(fs::file_size(short_file), 9u);

    auto directory = load_or_create_identity(dir, *vessik::net::system_random());
    ASSERT_FALSE(directory);
    EXPECT_NE(directory.error().chained().find("not a regular file"), std::string::npos);

    // A missing parent directory makes creation fail rather than being created.
    auto unwritable =
        load_or_create_identity(dir / "missing" / "server.key", *vessik::net::system_random());
    ASSERT_FALSE(unwritable);
    EXPECT_NE(unwritable.error().chained().find("Failed to create key file"), std::string::npos);
}

TEST(PublicKeyLine, ListsTheBytesInDecimal) {
    vessik::net::Key32 key{};
    // i * 8 reaches 248 for the 32 bytes, so the cast never wraps.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 8);
    EXPECT_EQ(
        qnr::server::public_key_line(key),
        "server_public_key = [0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, "
        "120, 128, 136, 144, 152, 160, 168, 176, 184, 192, 200, 208, 216, 224, 232, 240, 248]");
}

}  // namespace
