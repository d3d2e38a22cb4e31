/*
 * Checks NetError's display text for every kind, how wrap adds an outer context in chained() and
 * report(), and how kinds convert to std::error_code in net_category. The case table is in enum
 * order, because the loop compares each kind's numeric value with its row index.
 */
#include "net/net_error.hpp"

#include <gtest/gtest.h>

namespace {

using vessik::net::NetError;
using Kind = NetError::Kind;

// Each row gives an error, its own text, and its text when chained under the context "outer".
TEST(NetError, DisplayTextsAndCauseChains) {
    struct Case {
        NetError error;
        const char* text;
        const char* chained;  // as the cause of "outer"
    };
    const Case cases[] = {
        {NetError::io(std::make_error_code(std::errc::connection_refused)),
         "I/O error: Connection refused", "outer: I/O error: Connection refused"},
        {NetError::crypto("X25519 key agreement failed"),
         "Crypto error: X25519 key agreement failed",
         "outer: Crypto error: X25519 key agreement failed"},
        {NetError::encoding("unexpected end of input"),
         "Record encoding error: unexpected end of input",
         "outer: Record encoding error: unexpected end of input"},
        {NetError::slice("could not convert slice to array"),
         "Slice error: could not convert slice to array",
         "outer: Slice error: could not convert slice to array"},
        {NetError::convert_infallible("never"), "Convert infallable error: never",
         "outer: Convert infallable error: never"},
        {NetError::general("Ephemeral private key already used."),
         "Ephemeral private key already used.", "outer: Ephemeral private key already used."},
        {NetError::of(Kind::InvalidPacket), "Invalid Packet", "outer: Invalid Packet"},
        {NetError::of(Kind::NotSynchronized), "Not Synchronized", "outer: Not Synchronized"},
        {NetError::of(Kind::PartialSend), "Packet not fully sent", "outer: Packet not fully sent"},
        {NetError::of(Kind::SendingFailed), "Packet sending failed",
         "outer: Packet sending failed"},
        {NetError::of(Kind::Shutdown), "Shutdown", "outer: Shutdown"},
        {NetError::upgrade_required(4), "Upgrade to version 4 required",
         "outer: Upgrade to version 4 required"},
        {NetError::of(Kind::RemoteFailedChallenge), "Remote failed challenge",
         "outer: Remote failed challenge"},
        {NetError::of(Kind::DecryptionFailed), "Decryption failed", "outer: Decryption failed"},
    };
    // Row i must hold kind value i, so a new kind needs a new row at its enum position.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<std::size_t>(c.error.kind()), i);
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(vessik::net::wrap("outer", c.error).chained(), c.chained);
        // The kind travels with the application error; an I/O failure's own
        // errno is the deeper code.
        const std::error_code code = vessik::net::wrap("outer", c.error).code();
        // A wrapped I/O error reports the inner system error code, while every other kind reports
        // the kind itself as the code.
        if (c.error.kind() == Kind::Io) {
            EXPECT_EQ(code, std::errc::connection_refused);
        } else {
            EXPECT_EQ(code, c.error.kind());
        }
    }
    // The inner error stays a cause of its own in the report.
    EXPECT_EQ(vessik::net::wrap("outer",
                                NetError::io(std::make_error_code(std::errc::connection_refused)))
                  .report(),
              "outer\n\nCaused by:\n    0: I/O error\n    1: Connection refused");
    // The accessors give back the stored system code and the version carried by upgrade_required.
    EXPECT_EQ(NetError::io(std::make_error_code(std::errc::connection_refused)).io_code(),
              std::make_error_code(std::errc::connection_refused));
    EXPECT_EQ(NetError::upgrade_required(7).version(), 7u);
}

// Kinds convert implicitly to error codes in net_category. Their messages are the bare kind names,
// so UpgradeRequired has no version in its message.
TEST(NetError, KindsAsErrorCodes) {
    struct Case {
        Kind kind;
        const char* message;
    };
    const Case cases[] = {
        {Kind::Io, "I/O error"},
        {Kind::Encoding, "Record encoding error"},
        {Kind::UpgradeRequired, "Upgrade required"},
        {Kind::DecryptionFailed, "Decryption failed"},
    };
    for (const Case& c : cases) {
        const std::error_code code = c.kind;
        EXPECT_TRUE(code.category() == vessik::net::net_category());
        EXPECT_EQ(code.message(), c.message);
    }
    // Codes compare by category as well as by value.
    const std::error_code shutdown = Kind::Shutdown;
    EXPECT_EQ(shutdown, std::error_code(Kind::Shutdown));
    EXPECT_NE(shutdown, Kind::InvalidPacket);
    // The same numeric value in the generic category is a different code.
    EXPECT_NE(shutdown, std::error_code(shutdown.value(), std::generic_category()));
}

}  // namespace
