// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>

#include "persisted/RemanentText.h"

namespace camvex {
namespace {

// Tests DecodeRemanentText, which turns a stored string of two-digit hexadecimal pairs back into
// text, and EncodeRemanentText, which produces that form. Worked example: "abc" is 0x61 0x62 0x63;
// taking the exclusive-or with the positions 1, 2, 3 gives 0x60 three times, which is "606060".
// The same rule fits "6f" giving 0x6e, and the position-256 byte showing unchanged.
struct DecodeCase {
    const char* label;
    std::string stored;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.label; }

class DecodeRemanent : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRemanent, GivesTheText) { EXPECT_EQ(DecodeRemanentText(GetParam().stored), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, DecodeRemanent,
                         ::testing::Values(DecodeCase{"abc", "606060", "abc"}, DecodeCase{"empty", "", ""},
                                           DecodeCase{"odd length drops the last character", "6060606",
                                                      "abc"},
                                           DecodeCase{"single character", "6", ""},
                                           DecodeCase{"lower-case digits", "6f", std::string(1, '\x6e')}));

TEST(EncodeRemanent, AbcIs606060) { EXPECT_EQ(EncodeRemanentText("abc"), "606060"); }

TEST(EncodeRemanent, PositionsWrapAt256AndEveryByteComesBack) {
    std::string text;
    // Six hundred bytes take the positions past 256 twice, and the pattern (i * 7) & 0xFF covers
    // many different byte values.
    for (int i = 0; i < 600; ++i) text += static_cast<char>((i * 7) & 0xFF);
    const std::string stored = EncodeRemanentText(text);
    // Every byte becomes exactly two digits.
    ASSERT_EQ(stored.size(), text.size() * 2);
    // Position 256 is exclusive-or'ed with 0: the byte shows as it is.
    EXPECT_EQ(stored.substr(255 * 2, 2), "F9");  // (255*7)&0xFF = 0xF9
    EXPECT_EQ(DecodeRemanentText(stored), text);
}

TEST(DecodeRemanent, APairThatIsNotHexadecimalRaises) {
    EXPECT_THROW((void)DecodeRemanentText("60zz60"), EConvertError);
    // A pair with a space in it is not hexadecimal, so it raises just as "zz" does.
    EXPECT_THROW((void)DecodeRemanentText("6 "), EConvertError);
}

}  // namespace
}  // namespace camvex
