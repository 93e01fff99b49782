/*
 * Checks how zvpWeldingUtility turns a signed edge angle into a sector code, fills its sin/cos
 * table and rescales packed codes. The tests share the static table s_sinCosTable, so both tests
 * that read it first call initWeldingTable with zero thresholds. The scaling test recomputes each
 * angle in double with V3 and scaledAngle, passes it through calcWeldingInfo and compares sectors
 * rather than angles.
 */
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const float s_pi = 3.14159265358979f;
}

TEST(zvpWeldingUtility, CalcWeldingInfoSectors)
{
    // Codes run from 0 at -pi through 15 at flat to 30 at pi. Angles of ±1e-4 stay in 15, while
    // ±0.21 reaches the neighbouring sector.
    const struct
    {
        float angle;
        int sector;
    } cases[] = {{0.0f, 15}, {-s_pi, 0}, {s_pi, 30}, {1e-4f, 15}, {-1e-4f, 15}, {0.21f, 16}, {-0.21f, 14}, {3.0f, 29}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(c.angle), c.sector) << c.angle;
    }
    // Capture begins after the valid angles, so the count covers just the two calls below. Both
    // 4.0, which exceeds pi, and NaN yield 30.
    zvTest::MessageCapture cap;
    EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(4.0f), 30);
    EXPECT_EQ(zvpWeldingUtility::calcWeldingInfo(std::nanf("")), 30);
    EXPECT_EQ(cap.countId(0xAF730364), 2);
}

TEST(zvpWeldingUtility, TableWithZeroThresholds)
{
    zvpWeldingUtility::initWeldingTable(0.0f, 0.0f);
    for (int i = 15; i < 30; ++i)
    {
        const zvpWeldingUtility::SinCosTableEntry& e = zvpWeldingUtility::s_sinCosTable[i];
        const float theta = zvpWeldingUtility::getSectorAngle(i);
        EXPECT_NEAR(e.m_cosAccept0, std::cos(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_sinAccept0, std::sin(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_cosSnap0, std::cos(theta), 1e-5f) << i;
        EXPECT_NEAR(e.m_cosSnap1, -1.0f, 1e-5f) << i;
        EXPECT_EQ(e.m_cosAccept1, -1.0f) << i;
        EXPECT_EQ(e.m_sinAccept1, 0.0f) << i;
    }
    const zvpWeldingUtility::SinCosTableEntry& flat = zvpWeldingUtility::s_sinCosTable[15];
    EXPECT_EQ(zvpWeldingUtility::getSectorAngle(15), 0.0f);
    EXPECT_NEAR(flat.m_cosAccept0, 1.0f, 1e-6f);
    EXPECT_NEAR(flat.m_cosSnap0, 1.0f, 1e-6f);
    // A concave neighbour: accept-0 is the face itself, accept-1 the folded-back direction.
    const zvpWeldingUtility::SinCosTableEntry& concave = zvpWeldingUtility::s_sinCosTable[10];
    // The folded-back direction lies pi minus the size of the bend away from the face, hence the
    // fabs on a negative sector angle.
    const float t = s_pi - std::fabs(zvpWeldingUtility::getSectorAngle(10));
    EXPECT_EQ(concave.m_cosAccept0, 1.0f);
    EXPECT_NEAR(concave.m_cosAccept1, std::cos(t), 1e-5f);
    EXPECT_NEAR(concave.m_sinAccept1, std::sin(t), 1e-5f);
    // Rows end at 30, so 31, although it fits in five bits, has no entry.
    EXPECT_EQ(zvpWeldingUtility::getEntry(31), nullptr);
    EXPECT_EQ(zvpWeldingUtility::getEntry(-1), nullptr);
}

namespace
{
    struct V3
    {
        double x, y, z;
        V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
        V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
        V3 operator*(double s) const { return {x * s, y * s, z * s}; }
        V3 mul(const V3& o) const { return {x * o.x, y * o.y, z * o.z}; }
        double dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
        V3 cross(const V3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
        V3 unit() const { return *this * (1.0 / std::sqrt(dot(*this))); }
    };

    /// The scaled neighbour angle of edge k, recomputed in double from the row's accept-0 pair.
    double scaledAngle(const V3* v, int k, double cosA, double sinA, const V3& scale)
    {
        // The modulo closes the loop: edge 2 runs from v[2] back to v[0].
        const V3 e = v[(k + 1) % 3] - v[k];
        const V3 n = (v[1] - v[0]).cross(v[2] - v[1]).unit();
        const V3 inv{1 / scale.x, 1 / scale.y, 1 / scale.z};
        // Normals scale by the inverse, edges by the scale itself. With n = z, edge = x, cosA =
        // 0.5, sinA = 0.866 and scale (1, 2, 3), d is proportional to (0, 0.433, 0.167), so 60
        // degrees becomes about 69.
        const V3 d = (n * cosA + n.cross(e).unit() * sinA).mul(inv).unit();
        const V3 n2 = n.mul(inv).unit();
        const V3 p2 = n2.cross(e.mul(scale)).unit();
        return std::atan2(d.dot(p2), d.dot(n2));
    }
} // namespace

TEST(zvpWeldingUtility, ScaledWeldingInfo)
{
    zvpWeldingUtility::initWeldingTable(0.0f, 0.0f);
    const V3 triangles[][3] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0.3, -0.2, 0.5}, {2, 0.4, -0.1}, {-0.5, 1.5, 0.7}},
        {{1, 1, 1}, {1, 3, 1.5}, {0, 2, 4}},
    };
    auto vec = [](const V3& v) { return zvVector4f(zvReal(v.x), zvReal(v.y), zvReal(v.z)); };
    for (const auto& t : triangles)
        for (int code = 0; code < 31; ++code)
        {
            // Five bits per edge, edge 0 lowest. Code 20 packs 20, 10 and 31 into 32084; the 31
            // must also survive unchanged.
            const zvUint16 info = zvUint16(code | ((30 - code) << 5) | (31 << 10));
            // Uniform scaling keeps angles, so the word must come back bit for bit.
            for (zvReal s : {1.0f, 2.5f})
                EXPECT_EQ(info, zvpWeldingUtility::calcScaledWeldingInfo(vec(t[0]), vec(t[1]), vec(t[2]), info, 0,
                                                                         zvVector4f(s, s, s, s)))
                    << code << " scale " << s;
        }
    // The accept-0 pair holds the neighbour's direction for the flat and convex codes.
    const V3 scales[] = {{1, 2, 3}, {0.5, 1, 4}, {3, 0.25, 1}};
    for (const auto& t : triangles)
        for (const V3& s : scales)
            for (int code = 15; code < 30; ++code) // 30 (pi) may come back as its twin -pi
            {
                const zvUint16 info = zvUint16(code | (code << 5) | (code << 10));
                const zvUint16 got = zvpWeldingUtility::calcScaledWeldingInfo(
                    vec(t[0]), vec(t[1]), vec(t[2]), info, 0, zvVector4f(zvReal(s.x), zvReal(s.y), zvReal(s.z), 1));
                const zvpWeldingUtility::SinCosTableEntry& row = zvpWeldingUtility::s_sinCosTable[code];
                for (int k = 0; k < 3; ++k)
                {
                    const int expected = zvpWeldingUtility::calcWeldingInfo(
                        zvReal(scaledAngle(t, k, row.m_cosAccept0, row.m_sinAccept0, s)));
                    // One sector of slack absorbs float against double rounding at a sector
                    // border.
                    EXPECT_LE(std::abs(((got >> (5 * k)) & 31) - expected), 1) << code << " edge " << k;
                }
            }
}
