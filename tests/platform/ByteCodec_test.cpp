/*
 * Checks that ByteWriter lays its fields out low byte first and that ByteReader gets the same
 * values back. A reader walks one buffer from the front, and the first step past the end puts it
 * into a failed state that later reads and seeks do not clear. A caller can therefore read a run
 * of fields and test failed() once at the end.
 */
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace orvalin::platform;

TEST(ByteCodec, RoundTripsFieldsLittleEndian) {
    ByteWriter w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.i16(-2);
    // Three characters in a field of five leave two zero bytes, and the reader hands back all
    // five, padding included.
    w.fixed("HWX", 5);
    w.u64(0x0102030405060708ULL);
    const std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF,
                                           'H',  'W',  'X',  0,    0,    8,    7,    6,    5,
                                           4,    3,    2,    1};
    ASSERT_EQ(w.data(), expected);

    ByteReader r(w.data());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.fixed(5), std::string("HWX\0\0", 5));
    EXPECT_EQ(r.u64(), 0x0102030405060708ULL);
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteCodec, ReadingPastTheEndFailsWithoutOverrunAndSaysWhere) {
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u);  // only one byte left
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.failedAt(), 3u);
    EXPECT_EQ(r.u8(), 0);  // stays failed
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteCodec, EveryWayPastTheEndFailsAtTheEnd) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        void (*step)(ByteReader&);
    } cases[] = {
        {"skip", [](ByteReader& r) { r.skip(3); }},
        {"skip huge", [](ByteReader& r) { r.skip(SIZE_MAX); }},
        {"seek", [](ByteReader& r) { r.seek(5); }},
        {"fixed", [](ByteReader& r) { EXPECT_EQ(r.fixed(3), ""); }},
        {"bytes", [](ByteReader& r) {
             uint8_t out[3] = {9, 9, 9};
             r.bytes(out, sizeof out);
             EXPECT_EQ(out[0] | out[1] | out[2], 0);  // zero-filled, not left as it was
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(bytes, sizeof bytes);
        // With two of the four bytes consumed, each step asks for more than is left. The huge skip
        // is there for overflow: 2 + SIZE_MAX wraps round to 1, which a bounds check that adds
        // first would accept.
        r.u16();
        c.step(r);
        EXPECT_TRUE(r.failed());
        EXPECT_EQ(r.offset(), 2u);  // where the failed field began
        EXPECT_EQ(r.failedAt(), 4u);
        EXPECT_EQ(r.u8(), 0);       // stays failed
        r.seek(0);
        EXPECT_TRUE(r.failed());
    }
}

TEST(ByteCodec, FixedFieldCutsOrPads) {
    ByteWriter w;
    w.fixed("ABCDEFG", 4);
    w.fixed("", 2, ' ');
    EXPECT_EQ(std::string(w.data().begin(), w.data().end()), "ABCD  ");
}
