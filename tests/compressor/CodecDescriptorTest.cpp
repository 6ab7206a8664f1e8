// SPDX-License-Identifier: GPL-3.0-or-later
// The codec families are found by name, not by their place in the user order.

#include "codec/CodecDescriptor.h"

#include <gtest/gtest.h>

namespace {

TEST(CodecDescriptorLookup, FamiliesAreFoundByName) {
    const camvex::CodecDescriptor& uncompressed = camvex::UncompressedDescriptor();
    EXPECT_EQ(uncompressed.family, "Uncompressed");
    EXPECT_EQ(uncompressed.codecId, AV_CODEC_ID_NONE);
    EXPECT_EQ(uncompressed.pixelFormat, AV_PIX_FMT_BGR24);
    EXPECT_EQ(camvex::FamilyRank(AV_CODEC_ID_NONE), static_cast<int>(camvex::CodecDescriptors().size()) - 1);

    const camvex::CodecDescriptor* mjpeg = camvex::FindDescriptor("MJPEG");
    ASSERT_NE(mjpeg, nullptr);
    EXPECT_EQ(mjpeg->codecId, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(&camvex::DescriptorFor(AV_CODEC_ID_MJPEG), mjpeg);
    EXPECT_EQ(camvex::FindDescriptor("HuffYUV")->codecId, AV_CODEC_ID_HUFFYUV) << "the first of a family";
    EXPECT_EQ(camvex::FindDescriptor("nothing"), nullptr);
}

}  // namespace
