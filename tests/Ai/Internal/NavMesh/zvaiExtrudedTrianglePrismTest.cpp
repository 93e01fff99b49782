/*
 * Checks whether a triangle is kept apart from the prism swept out by raising another triangle
 * along a direction. The first two tests ask the prism's own planes, where the strict form does
 * not accept mere contact as separation. The last test asks the reverse, whether the candidate
 * triangle's plane has the whole prism on one side, and checks the helper that compares the sides
 * of a triangle and a point.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }
} // namespace

TEST(zvaiExtrudedTrianglePrismTest, SeparationOfCandidateTriangles)
{
    // The unit right triangle on z = 0 raised by 2 along +z; side V0-V1 is the plane y = 0.
    Utils::ExtrudedTrianglePrism prism;
    prism.set(v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), zvSimdReal(2.0f));
    // In the last row the triangle would lie above the top, at z 2.5, 2.5 and 3. Comparisons with
    // NaN are false, so a single NaN x must turn both answers to not separated.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A quarter of a millionth beyond y = 0 is enough to make the strict answer true, while
    // exactly on the plane it is false.
    const float out = -2.5e-7f;
    struct Case
    {
        const char* what;
        zvVector4f a, b, c;
        bool separated, separatedStrict;
    } cases[] = {
        {"on side V0-V1", v(0.2f, 0, 0.5f), v(0.8f, 0, 0.5f), v(0.5f, 0, 1.5f), true, false},
        {"moved out of side V0-V1", v(0.2f, out, 0.5f), v(0.8f, out, 0.5f), v(0.5f, out, 1.5f), true, true},
        {"crossing", v(-1, 0.2f, 1), v(2, 0.2f, 1), v(0.2f, 0.2f, 3), false, false},
        {"above the top", v(0, 0, 2.5f), v(1, 0, 2.5f), v(0, 1, 3), true, true},
        {"below the base", v(0, 0, -0.5f), v(1, 0, -0.5f), v(0, 1, -1), true, true},
        {"beyond the slanted side", v(1, 1, 1), v(2, 1, 1), v(1, 2, 1), true, true},
        {"a NaN coordinate", v(0, 0, 2.5f), v(1, 0, 2.5f), v(nan, 1, 3), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.separated, prism.separatesTriangle(c.a, c.b, c.c));
        EXPECT_EQ(c.separatedStrict, prism.separatesTriangleStrict(c.a, c.b, c.c));
    }
}

TEST(zvaiExtrudedTrianglePrismTest, PlanesAndTheirReferenceSides)
{
    // A clockwise triangle seen from the extrusion: the normals flip, the answers do not.
    Utils::ExtrudedTrianglePrism prism;
    prism.set(v(0, 0, 0), v(0, 1, 0), v(1, 0, 0), v(0, 0, 1), zvSimdReal(2.0f));
    EXPECT_TRUE(prism.separatesTriangle(v(0, 0, 2.5f), v(1, 0, 2.5f), v(0, 1, 3)));
    EXPECT_FALSE(prism.separatesTriangle(v(0.1f, 0.1f, 1), v(0.2f, 0.1f, 1), v(0.1f, 0.2f, 1)));
    // Plane 1 is the top at z = 2, so the points at z 0, 2, 3 and 2 are 2, 0, 1 and 0 away.
    // Absolute values are compared because the sign depends on the winding.
    const zvVector4f d = Utils::calcPlaneDistances(prism.m_planes[1], v(0, 0, 0), v(0, 0, 2), v(0, 0, 3), v(5, 5, 2));
    EXPECT_FLOAT_EQ(2.0f, std::abs(d.getComponent<0>()));
    EXPECT_FLOAT_EQ(0.0f, d.getComponent<1>());
    EXPECT_FLOAT_EQ(1.0f, std::abs(d.getComponent<2>()));
    EXPECT_FLOAT_EQ(0.0f, d.getComponent<3>());
    // A degenerate triangle has zero base and top normals instead of NaN.
    prism.set(v(0, 0, 0), v(1, 0, 0), v(2, 0, 0), v(0, 0, 1), zvSimdReal(2.0f));
    // The three points are collinear, so their cross product has length zero and cannot be
    // normalised by division. The plane's offset has to be zero as well.
    EXPECT_TRUE(prism.m_planes[0].allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
}

TEST(zvaiExtrudedTrianglePrismTest, TrianglePlanesAndOppositeSides)
{
    Utils::ExtrudedTrianglePrism prism;
    prism.set(v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), zvSimdReal(2.0f));
    EXPECT_TRUE(prism.isSeparatedByTrianglePlane(v(0, 0, 3), v(1, 0, 3), v(0, 1, 3))) << "above the top";
    // The plane z = 2 touches the prism, which spans z 0 to 2, and touching is not separation
    // here.
    EXPECT_FALSE(prism.isSeparatedByTrianglePlane(v(0, 0, 2), v(1, 0, 2), v(0, 1, 2))) << "in the top's plane";
    EXPECT_FALSE(prism.isSeparatedByTrianglePlane(v(0, 0, 1), v(1, 0, 1), v(0, 1, 1))) << "through the middle";
    EXPECT_TRUE(prism.isSeparatedByTrianglePlane(v(5, 0, 0), v(5, 1, 0), v(5, 0, 1))) << "a wall beside it";

    const zvVector4f plane(0, 0, 1, -1); // z = 1
    EXPECT_TRUE(Utils::isTriangleOppositeToPoint(plane, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0.5f), v(0, 0, 2)));
    // The second vertex lies on z = 1 itself, so the triangle is not wholly on the far side.
    EXPECT_FALSE(Utils::isTriangleOppositeToPoint(plane, v(0, 0, 0), v(1, 0, 1), v(0, 1, 0), v(0, 0, 2)));
    // Now the point is on the plane and has no side, so nothing can be opposite to it.
    EXPECT_FALSE(Utils::isTriangleOppositeToPoint(plane, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)));
}
