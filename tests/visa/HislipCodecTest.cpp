// The header codec against byte vectors written out by hand from the
// protocol's header layout: "HS", type, control, parameter (u32), payload
// length (u64), all big-endian.

#include "toolkit/hislip/HislipCodec.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tollmark::Varnock::Toolkit::Hislip;

namespace
{

// Each row is checked in both directions: the header must encode to these bytes, and these bytes
// must decode to this header. Because the bytes are written by hand, a byte-order mistake made
// alike in the encoder and the decoder still shows.
struct Vector
{
    const char* name;
    Header header;
    std::vector<std::uint8_t> bytes;
};

// Header values stand in the order type, control, parameter, payload length. In the second row the
// parameter 0x0100002A holds version 0x0100 in its upper half and session 0x002A in its lower
// half, giving the bytes 01 00 00 2A.
const Vector kVectors[] = {
    {"Initialize, version 1.0, vendor VK, 7-byte sub-address",
     {0, 0, 0x0100564B, 7},
     {0x48, 0x53, 0x00, 0x00, 0x01, 0x00, 0x56, 0x4B, 0, 0, 0, 0, 0, 0, 0, 0x07}},
    {"InitializeResponse, overlapped, version 1.0, session 0x002A",
     {1, 1, 0x0100002A, 0},
     {0x48, 0x53, 0x01, 0x01, 0x01, 0x00, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"DataEnd, RMT delivered, first message id, 6 bytes",
     {7, 1, 0xFFFFFF00, 6},
     {0x48, 0x53, 0x07, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x06}},
    {"Data with a payload length using all eight bytes",
     {6, 0, 0x00000002, 0x0102030405060708ull},
     {0x48, 0x53, 0x06, 0x00, 0, 0, 0, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    {"AsyncMaximumMessageSize with its 8-byte payload",
     {15, 0, 0, 8},
     {0x48, 0x53, 0x0F, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08}},
    {"FatalError, too many clients",
     {2, 4, 0, 0},
     {0x48, 0x53, 0x02, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"AsyncStatusResponse with status byte 0x50 (MAV and RQS)",
     {22, 0x50, 0, 0},
     {0x48, 0x53, 0x16, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(HislipCodec, EncodesAndDecodesHandWrittenHeaders)
{
    for (const Vector& v : kVectors)
    {
        SCOPED_TRACE(v.name);
        HeaderBytes encoded = EncodeHeader(v.header);
        EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), v.bytes);
        Header decoded;
        // A refused header ends the test here, since the field comparisons below would then say
        // nothing about the decoder.
        ASSERT_TRUE(DecodeHeader(v.bytes.data(), decoded));
        EXPECT_EQ(decoded.type, v.header.type);
        EXPECT_EQ(decoded.control, v.header.control);
        EXPECT_EQ(decoded.parameter, v.header.parameter);
        EXPECT_EQ(decoded.payloadLength, v.header.payloadLength);
    }
}

TEST(HislipCodec, RefusesAMissingPrologueAndKeepsUnknownTypes)
{
    // The elements not listed are zero, so the array is a full 16-byte header whose only flaw is
    // the second letter, 0x54 in place of 0x53.
    const std::uint8_t wrong[16] = {0x48, 0x54, 0x06};
    Header header;
    EXPECT_FALSE(DecodeHeader(wrong, header));
    // With the prologue intact, an unknown type is no decoding failure: the number is kept for the
    // caller, and only its name falls back to "Unknown".
    const std::uint8_t unknown[16] = {0x48, 0x53, 0x80};
    ASSERT_TRUE(DecodeHeader(unknown, header));
    EXPECT_EQ(header.type, 0x80);
    EXPECT_EQ(MessageTypeName(header.type), "Unknown");
    EXPECT_EQ(MessageTypeName(18), "AsyncInitializeResponse");
    EXPECT_EQ(MessageTypeName(25), "AsyncLockInfoResponse");
}

TEST(HislipCodec, FieldsOfTheOpening)
{
    // The version fills the upper 16 bits and the two vendor letters the lower 16: 'V' is 0x56 and
    // 'K' is 0x4B, hence 0x564B.
    EXPECT_EQ(InitializeParameter(0x0100, 'V', 'K'), 0x0100564Bu);
    EXPECT_EQ(ServerVersion(0x0100002Au), 0x0100);
    EXPECT_EQ(SessionId(0x0100002Au), 0x002A);
    // The 0x10 has two bytes after it, so it counts 0x10 shifted left by 16 bits, which is
    // 0x100000.
    const std::uint8_t size[8] = {0, 0, 0, 0, 0, 0x10, 0, 0};
    EXPECT_EQ(DecodeU64(size), 0x100000u);
    auto bytes = EncodeU64(0x0000000000010110ull);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0x01, 0x01, 0x10}));
    // The expected text needs its explicit length of 23, 16 header bytes plus the 7 of "hislip0",
    // because the literal would otherwise end at its first zero byte.
    std::string message = EncodeMessage(MessageType::Initialize, 0, 0x0100564B, "hislip0");
    EXPECT_EQ(message,
              std::string("HS\x00\x00\x01\x00VK\x00\x00\x00\x00\x00\x00\x00\x07hislip0", 23));
}

TEST(HislipCodec, MessageIdsAdvanceByTwoAndWrapAt32Bits)
{
    EXPECT_EQ(kInitialMessageId, 0xFFFFFF00u);
    EXPECT_EQ(NextMessageId(0xFFFFFF00u), 0xFFFFFF02u);
    EXPECT_EQ(NextMessageId(0xFFFFFFFEu), 0u);
    std::uint32_t id = kInitialMessageId;
    // The first id lies 0x100, or 256, below 2^32, so 128 steps of two land exactly on zero.
    for (int i = 0; i < 128; ++i)
    {
        id = NextMessageId(id);
    }
    EXPECT_EQ(id, 0u);
}

} // namespace
