// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace camvex {
namespace {

// One field: its width, its value and the bytes a file holds for it.
struct LeField {
    // Width in bits, and the only thing the parameterised test dispatches on: 16, 32 and 64 each
    // run one check, and any other width runs none.
    int bits;
    // Held at 64 bits and narrowed to the tested width by ExpectFileBytes.
    std::uint64_t value;
    // The bytes as the file holds them, least significant first: 0x0102 is stored as 02 01.
    std::vector<std::uint8_t> bytes;
};

// gtest calls this to name a parameter in failure messages instead of printing the struct's raw
// bytes.
void PrintTo(const LeField& field, std::ostream* out) {
    *out << field.bits << "-bit 0x" << std::hex << field.value;
}

// One width through every entry point: building bytes, appending, writing into a buffer, reading back.
template <typename T>
void ExpectFileBytes(const LeField& field, T (LeReader::*read)()) {
    // The cast keeps the low sizeof(T) bytes. Each table value fits its width, so nothing is lost.
    const auto value = static_cast<T>(field.value);
    std::vector<std::uint8_t> appended;
    AppendLe(appended, value);
    EXPECT_EQ(appended, field.bytes);
    // One byte more than the field, so a write that starts before the given span would land on the
    // marker byte.
    std::array<std::uint8_t, 1 + sizeof(T)> placed{};
    placed.fill(0xAA);
    // subspan(1) gives PutLe exactly sizeof(T) bytes, starting right after the 0xAA marker.
    PutLe(std::span(placed).subspan(1), value);
    EXPECT_EQ(placed.front(), 0xAA) << "the byte before the field stays";
    EXPECT_EQ(std::vector(placed.begin() + 1, placed.end()), field.bytes);
    // GetLe reads from a bare pointer, so the vector must hold at least sizeof(T) bytes, which
    // every table row does.
    EXPECT_EQ(GetLe<T>(field.bytes.data()), value);
    LeReader reader(field.bytes);
    // read is a member pointer picked by the caller, so the same template drives U16, U32 or U64.
    EXPECT_EQ((reader.*read)(), value);
}

class LittleEndianField : public ::testing::TestWithParam<LeField> {};

TEST_P(LittleEndianField, WritesAndReadsTheFileBytes) {
    const LeField& field = GetParam();
    if (field.bits == 16) ExpectFileBytes<std::uint16_t>(field, &LeReader::U16);
    if (field.bits == 32) ExpectFileBytes<std::uint32_t>(field, &LeReader::U32);
    if (field.bits == 64) ExpectFileBytes<std::uint64_t>(field, &LeReader::U64);
}

// Each width gets one ordinary value and one with its highest byte set, so the top byte's position
// is checked as well.
INSTANTIATE_TEST_SUITE_P(
    Widths, LittleEndianField,
    ::testing::Values(LeField{16, 0x0102, {0x02, 0x01}}, LeField{16, 0xFFFE, {0xFE, 0xFF}},
                      LeField{32, 1000, {0xE8, 0x03, 0x00, 0x00}},
                      LeField{32, 0x80000000u, {0x00, 0x00, 0x00, 0x80}},
                      LeField{64, 0x40E295B0000C22E4ull, {0xE4, 0x22, 0x0C, 0x00, 0xB0, 0x95, 0xE2, 0x40}},
                      LeField{64, 0xFF00000000000001ull, {0x01, 0, 0, 0, 0, 0, 0, 0xFF}}));

TEST(LittleEndianRecord, WriterAndReaderWalkTheFieldsInOrder) {
    std::array<std::uint8_t, 14> record{};
    // 2 + 4 + 8 = 14 bytes, so the chained calls fill the record exactly, each one starting where
    // the last ended.
    LeWriter(record).U16(0x4D42).U32(0x11223344).U64(7);
    // The fields start at offsets 0, 2 and 6, and the low byte of each comes first.
    EXPECT_EQ(record[0], 0x42);
    EXPECT_EQ(record[2], 0x44);
    EXPECT_EQ(record[6], 7);
    LeReader reader(record);
    EXPECT_EQ(reader.U16(), 0x4D42);
    EXPECT_EQ(reader.U32(), 0x11223344u);
    EXPECT_EQ(reader.U64(), 7u);
    // Position counts the bytes consumed: 14 after the three reads.
    EXPECT_EQ(reader.Position(), record.size());
}

TEST(LittleEndianRecord, AFieldPastTheBufferThrowsAndTouchesNothing) {
    std::array<std::uint8_t, 6> buffer{};
    LeWriter writer(buffer);
    // Fills bytes 0 to 3 and leaves 2 of the 6 free.
    writer.U32(0xFFFFFFFFu);
    // A second U32 would need bytes 4 to 7, so the writer throws instead of writing the 2 bytes
    // that fit.
    EXPECT_THROW(writer.U32(1), Exception);
    EXPECT_THROW(PutLe64(buffer, 1), Exception);
    // Bytes 4 and 5 are still zero, so neither failed write stored part of a field.
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[5], 0);

    // The reader sees only 5 bytes. After the U32 one byte remains, which is too few for a U16.
    LeReader reader{std::span(buffer).first(5)};
    reader.U32();
    EXPECT_THROW(reader.U16(), Exception);
    // An empty span fails on the very first read.
    EXPECT_THROW(LeReader(std::span<const std::uint8_t>{}).U16(), Exception);
}

}  // namespace
}  // namespace camvex
