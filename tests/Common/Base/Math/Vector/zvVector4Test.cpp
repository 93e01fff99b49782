#include <Common/Base/Math/Vector/zvVector4.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(zvVector4, StoreToCopiesAllSixteenBytes)
{
    zvVector4f v(1.0f, -2.0f, 3.5f, 0.0f);
    // An integer pattern in w (a vertex id) must survive the copy bit for bit.
    v.m_quad = _mm_castsi128_ps(_mm_insert_epi16(_mm_castps_si128(v.m_quad), 0x7FC0, 7));
    zvVector4f out;
    zvVector4::storeTo(v, out);
    EXPECT_EQ(std::memcmp(&out, &v, 16), 0);
    float raw[5] = {0, 0, 0, 0, 9};
    zvVector4::storeTo(v, raw + 1);
    EXPECT_EQ(std::memcmp(raw + 1, &v, 16), 0);
    EXPECT_EQ(raw[0], 0.0f);
}
