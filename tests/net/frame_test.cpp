/*
 * Tests the datagram framing around Packet: the leading word that carries magic and version,
 * seal_packet's layout and counters, read_clear_part, and how open_packet handles damaged frames,
 * trailing bytes and clock sampling. A sealed frame is the 4-byte word, a 12-byte nonce made of
 * the sender's 4-byte prefix and an 8-byte little-endian counter, then a 16-byte header and the
 * body, then a 16-byte tag. open_packet returns the header and body to plaintext in place. Each
 * seal advances the sender's counter.
 */
#include <gtest/gtest.h>

#include "common/panic.hpp"
#include "net_fixtures.hpp"

namespace {

using namespace vessik::net;
using qnr::messages::Packet;
using qnr::test::Bytes;

// Gives w's bytes little-endian; for example, 0x9F38C003 becomes 03 C0 38 9F, the word every frame
// here begins with.
Bytes word(std::uint32_t w) {
    return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
}

TEST(CheckMagicAndVersion, Table) {
    struct Case {
        const char* name;
        Bytes datagram;
        std::optional<bool> result;  // nullopt: InvalidPacket
        const char* debug_line;      // nullptr: none
    };
    Bytes with_tail = word(0x9F38C003);
    with_tail.resize(60, 0xEE);
    // Fewer than 4 bytes is InvalidPacket and logs nothing. A word that differs in its low digit
    // yields false with a version line. A word that differs in its high digits, 0x12345003, is
    // InvalidPacket with a magic line. Bytes after the word do not change the result.
    const Case cases[] = {
        {"three bytes", {0x03, 0xC0, 0x38}, std::nullopt, nullptr},
        {"matching word", word(0x9F38C003), true, nullptr},
        {"matching word and more", with_tail, true, nullptr},
        {"other version", word(0x9F38C002), false, "Packet has wrong version"},
        {"other magic", word(0x12345003), std::nullopt, "Packet has wrong magic number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qnr::test::LogRecorder log;
        auto r = check_magic_and_version(PROTOCOL_MAGIC, PROTOCOL_VERSION, c.datagram);
        if (c.result) {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, *c.result);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), NetError::Kind::InvalidPacket);
        }
        auto lines = log.take();
        if (c.debug_line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, qnr::log::Level::Debug);
            EXPECT_EQ(lines[0].target, "vessik_net::packets");
            EXPECT_EQ(lines[0].message, c.debug_line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// A magic with bit 0 or bit 11 set, or a version of 0x1000, makes both seal_packet and
// check_magic_and_version throw qnr::Panic rather than return an error.
TEST(ProtocolConstants, OutOfRangeMagicOrVersionIsAProgrammingError) {
    Remote client = qnr::test::make_remote(Role::Client);
    const Packet heartbeat = HeartbeatPacket{};
    const Bytes datagram = word(0x9F38C003);
    EXPECT_THROW((void)seal_packet(client, heartbeat, PROTOCOL_MAGIC | 1, PROTOCOL_VERSION),
                 qnr::Panic);
    EXPECT_THROW((void)seal_packet(client, heartbeat, PROTOCOL_MAGIC, 0x1000), qnr::Panic);
    EXPECT_THROW((void)check_magic_and_version(PROTOCOL_MAGIC | 0x800, 3, datagram), qnr::Panic);
    EXPECT_THROW((void)check_magic_and_version(PROTOCOL_MAGIC, 0x1000, datagram), qnr::Panic);
}

TEST(SealPacket, FrameLayoutSizesCountersAndSequenceNumbers) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    auto init = client.create_init_packet();
    ASSERT_TRUE(init);

    const Bytes init_frame = qnr::test::seal(client, Packet(*init));
    const Bytes heartbeat_frame = qnr::test::seal(client, Packet(HeartbeatPacket{}));
    // 52 is 4 + 12 + 16 + 4 + 16 for a Heartbeat's 4-byte body, and 96 is the same with Init's 48
    // bytes.
    EXPECT_EQ(init_frame.size(), 96u);
    EXPECT_EQ(heartbeat_frame.size(), 52u);

    for (const Bytes* frame : {&init_frame, &heartbeat_frame}) {
        EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 4), (Bytes{0x03, 0xC0, 0x38, 0x9F}));
        EXPECT_TRUE(std::equal(client.nonce_prefix().begin(), client.nonce_prefix().end(),
                               frame->begin() + 4));
    }
    // Counter 0, then 1, little-endian in nonce bytes 4..12 (frame bytes 8..16).
    EXPECT_EQ(Bytes(init_frame.begin() + 8, init_frame.begin() + 16), Bytes(8, 0));
    EXPECT_EQ(Bytes(heartbeat_frame.begin() + 8, heartbeat_frame.begin() + 16),
              (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(client.nonce_counter(), 2u);

    // open_packet works in place, so each frame is copied first. Here counter 0 opened as sequence
    // number 1 and counter 1 as 2.
    Bytes first = init_frame, second = heartbeat_frame;
    auto opened_first = open_packet(server, first);
    ASSERT_TRUE(opened_first);
    EXPECT_EQ(opened_first->sequence_number, 1u);
    EXPECT_EQ(Packet::decode(opened_first->body), Packet(*init));
    auto opened_second = open_packet(server, second);
    ASSERT_TRUE(opened_second);
    EXPECT_EQ(opened_second->sequence_number, 2u);

    // The header as the client always writes it, read back from the plaintext.
    vessik::record::Reader r(std::span<const std::uint8_t>(second).subspan(16, 16));
    const Header h = Header::decode(r);
    EXPECT_EQ(h.sequence_number, 2u);
    EXPECT_EQ(h.in_reply_to, std::nullopt);
    EXPECT_EQ(h.recv_window_size, 1500);
    EXPECT_EQ(h.flags, 3);
    EXPECT_EQ(h.reserved, 0);
}

// What both ends read of a frame before it opens: the word, the sender's
// role and the counter, as seal_packet wrote them.
TEST(ReadClearPart, ReadsTheWordTheRoleAndTheCounterOfASealedFrame) {
    Remote server = qnr::test::make_remote(Role::Server);
    Remote client = qnr::test::make_remote(Role::Client);
    (void)qnr::test::seal(server, Packet(HeartbeatPacket{}));
    // The server seals once before, so the frame read here carries counter 1 rather than 0.
    const Bytes frame = qnr::test::seal(server, Packet(HeartbeatAckPacket{}));
    const auto clear = read_clear_part(frame);
    ASSERT_TRUE(clear);
    EXPECT_EQ(Bytes(clear->aad.begin(), clear->aad.end()), (Bytes{0x03, 0xC0, 0x38, 0x9F}));
    EXPECT_EQ(clear->sender(), Role::Server);
    EXPECT_EQ(clear->nonce_prefix(), server.nonce_prefix());
    EXPECT_EQ(clear->nonce_counter(), 1u);
    EXPECT_EQ(read_clear_part(qnr::test::seal(client, Packet(HeartbeatPacket{})))->sender(),
              Role::Client);

    // The clear part is the word plus the nonce, 16 bytes, so 15 bytes fail and 16 are enough.
    EXPECT_FALSE(read_clear_part(Bytes(frame.begin(), frame.begin() + 15)));
    EXPECT_TRUE(read_clear_part(Bytes(frame.begin(), frame.begin() + 16)));
}

TEST(SealPacket, ExhaustedNonceSequenceFailsWithoutMovingTheCounter) {
    Remote client = qnr::test::make_remote(Role::Client);
    // Counter UINT64_MAX - 1 still seals and becomes UINT64_MAX. The next seal fails with kind
    // Crypto and leaves the counter there, so UINT64_MAX never seals a frame.
    RemoteTestAccess::set_nonce_counter(client, UINT64_MAX - 1);
    EXPECT_EQ(qnr::test::seal(client, Packet(HeartbeatPacket{})).size(), 52u);
    EXPECT_EQ(client.nonce_counter(), UINT64_MAX);

    auto frame = seal_packet(client, Packet(HeartbeatPacket{}), PROTOCOL_MAGIC, PROTOCOL_VERSION);
    ASSERT_FALSE(frame);
    EXPECT_EQ(frame.error().kind(), NetError::Kind::Crypto);
    EXPECT_EQ(client.nonce_counter(), UINT64_MAX);
}

TEST(OpenPacket, DamagedFramesFailToAuthenticateAndLeaveTheRemoteUsable) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    const Bytes frame = qnr::test::seal(server, Packet(UpgradeRequiredPacket{4}));

    struct Case {
        const char* name;
        Bytes datagram;
    };
    auto flipped = [&](std::size_t byte, std::uint8_t mask) {
        Bytes b = frame;
        b[byte] ^= mask;
        return b;
    };
    Bytes twenty = frame;
    twenty.resize(20);
    // In this 56-byte frame, byte 4 starts the nonce prefix, byte 12 is in the counter, byte 16
    // starts the header, byte 35 is in the body, and the last byte is in the tag. Short and
    // damaged datagrams alike must give the same DecryptionFailed text.
    const Case cases[] = {
        {"20 bytes", twenty},
        {"31 bytes", Bytes(frame.begin(), frame.begin() + 31)},
        {"header bit", flipped(16, 0x01)},
        {"packet bit", flipped(35, 0x80)},
        {"tag bit", flipped(frame.size() - 1, 0x10)},
        {"first word bit", flipped(0, 0x01)},
        {"nonce counter bit", flipped(12, 0x04)},
        {"nonce role bit", flipped(4, 0x01)},
        {"truncated tag", Bytes(frame.begin(), frame.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes d = c.datagram;
        auto opened = open_packet(client, d);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().kind(), NetError::Kind::DecryptionFailed);
        EXPECT_EQ(opened.error().text(), "Decryption failed");
    }
    // Failed opens leave the replay window at its default, and the remote still opens the
    // undamaged frame.
    EXPECT_EQ(client.replay_window(), ReplayWindow{});
    EXPECT_EQ(qnr::test::open_copy(client, frame), Packet(UpgradeRequiredPacket{4}));
}

// A packet type whose encoding runs past the packet it contains.
struct HeartbeatWithTail {
    // The size 7 matches what encode writes: the Heartbeat index 3 as a u32, then three extra
    // bytes.
    std::uint64_t encoded_size() const { return 7; }
    void encode(vessik::record::Writer& w) const {
        w.u32(3);
        w.u8(0xAA);
        w.u8(0xBB);
        w.u8(0xCC);
    }
    bool expects_answer() const { return false; }
};

TEST(OpenPacket, BytesAfterThePacketAreIgnored) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);
    auto frame = seal_packet(server, HeartbeatWithTail{}, PROTOCOL_MAGIC, PROTOCOL_VERSION);
    ASSERT_TRUE(frame);
    // 55 is the 52-byte Heartbeat frame plus three bytes. The body opens with all 7 bytes, and
    // Packet::decode stops after the index.
    EXPECT_EQ(frame->size(), 55u);
    auto opened = open_packet(client, *frame);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->body.size(), 7u);
    EXPECT_EQ(Packet::decode(opened->body), Packet(HeartbeatPacket{}));
}

TEST(OpenPacket, OnlyAnswersToRecentRequestsSampleTheClock) {
    Remote client = qnr::test::make_remote(Role::Client);
    Remote server = qnr::test::make_remote(Role::Server);

    // Unwritten slots hold sequence number 0, which a header without an
    // answer also carries on the wire.
    ASSERT_EQ(client.request_slots()[0].sequence_number, 0u);
    // Neither a reply with no in_reply_to nor one naming 0 may sample the clock, since an
    // unwritten slot also holds 0.
    EXPECT_TRUE(
        qnr::test::open_copy(client, qnr::test::seal(server, Packet(HeartbeatAckPacket{}))));
    EXPECT_TRUE(
        qnr::test::open_copy(client, qnr::test::seal(server, Packet(HeartbeatAckPacket{}), 0)));
    EXPECT_EQ(client.clock_window(), std::nullopt);

    // Four requests: 1, 2, 3 fill slots 0..2, then 4 overwrites slot 0.
    for (int i = 0; i < 4; ++i) qnr::test::seal(client, Packet(HeartbeatPacket{}));
    EXPECT_EQ(client.request_slots()[0].sequence_number, 4u);
    EXPECT_EQ(client.request_slots()[1].sequence_number, 2u);
    EXPECT_EQ(client.request_slots()[2].sequence_number, 3u);
    // Packets that expect no answer take no slot.
    qnr::test::seal(client, Packet(HeartbeatAckPacket{}));
    EXPECT_EQ(client.request_slots()[1].sequence_number, 2u);

    // Slot 0 now holds 4, so the reply naming 1 matches no request. Slot 1 still holds 2, so the
    // reply naming 2 opens the clock window.
    EXPECT_TRUE(
        qnr::test::open_copy(client, qnr::test::seal(server, Packet(HeartbeatAckPacket{}), 1)));
    EXPECT_EQ(client.clock_window(), std::nullopt);
    EXPECT_TRUE(
        qnr::test::open_copy(client, qnr::test::seal(server, Packet(HeartbeatAckPacket{}), 2)));
    auto window = client.clock_window();
    ASSERT_TRUE(window);
    // Both ends share the process clock, so the offset is within a few ms of 0.
    EXPECT_LE(window->low, 0);
    EXPECT_GE(window->high, 0);
}

}  // namespace
