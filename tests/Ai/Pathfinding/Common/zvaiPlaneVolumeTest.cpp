/*
 * Checks volumes bounded by planes, the triangle geometry of a box, and the carver that holds a
 * reference to a volume. Small helpers turn each question into a one-line expectation: build a
 * box, ask about one point, recognise an unbounded box. The first tests fix exact answers on the
 * unit box, plain and inverted, and on a hull extruded from a handful of points. The last test
 * moves random volumes rigidly and compares their answers with a plane-by-plane evaluation in the
 * unmoved space; its seed is fixed, so a failing round can be repeated.
 */
#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Common/Base/Math/zvMathTypes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // The minimum corner comes first, then the maximum; the fourth component of both corners is
    // zero.
    zvAabb box(zvReal x0, zvReal y0, zvReal z0, zvReal x1, zvReal y1, zvReal z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0, 0.0f), zvVector4f(x1, y1, z1, 0.0f));
    }

    // Puts a single point through the batch query. The bit field starts with its one bit at 0, so
    // a true answer means that calcPointsInside set the bit.
    bool inside(const zvaiVolume& volume, const zvVector4f& p)
    {
        zvBitField bits(1, 0);
        volume.calcPointsInside(&p, 1, bits);
        return bits.get(0) != 0;
    }

    // Samples two of the six bounds, the lowest x and the highest z, and compares them exactly
    // with the largest real.
    bool isWholeSpace(const zvaiVolume& volume)
    {
        zvAabb a;
        volume.getAabb(a);
        return a.m_min.getComponent<0>() == -ZV_REAL_MAX && a.m_max.getComponent<2>() == ZV_REAL_MAX;
    }

    // A rotation of at most 3 radians either way and a shift of at most 5 units per axis, without
    // scale, so distances to planes survive the move. The draws advance the caller's generator, so
    // adding or removing one changes every later shape and sample.
    zvTransformf randomRigid(std::mt19937& rng)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        zvVector4f axis(u(rng), u(rng), u(rng), 0.0f);
        axis.normalize<3>();
        zvQuaternionf q;
        q.setAxisAngle(axis, 3.0f * u(rng));
        zvTransformf t;
        t.set(q, zvVector4f(5.0f * u(rng), 5.0f * u(rng), 5.0f * u(rng), 0.0f));
        return t;
    }

    // Signed distance for a plane with a unit normal, negative on the inner side. For the plane
    // (1, 0, 0, -1) the point (0.25, 0, 0) gives 0.25 - 1 = -0.75.
    zvReal planeDistance(const zvVector4f& plane, const zvVector4f& p)
    {
        return plane.getComponent<0>() * p.getComponent<0>() + plane.getComponent<1>() * p.getComponent<1>() +
               plane.getComponent<2>() * p.getComponent<2>() + plane.getComponent<3>();
    }
} // namespace

// One box answers the same kinds of question before and after m_isInverted is flipped. The flag is
// written directly, with no rebuild, so the queries have to read it each time.
TEST(zvaiPlaneVolumeTest, BoxVolumeAnswersWithItsBoundsAndSwapsWhenInverted)
{
    zvaiPlaneVolume volume;
    volume.setFromAabb(box(0, 0, 0, 1, 1, 1));
    ASSERT_EQ(6, volume.m_planes.getSize());
    // The offset sits in the fourth component with its sign turned: an outward plane on a face at
    // coordinate 1 stores -1, while a face through the origin would store 0.
    EXPECT_EQ(-1.0f, volume.m_planes[0].getComponent<3>());
    // This corner lies on three planes at once, so the point test counts the boundary as inside.
    EXPECT_TRUE(inside(volume, zvVector4f(1, 1, 1)));
    EXPECT_FALSE(inside(volume, zvVector4f(1.0001f, 0.5f, 0.5f)));
    // Box containment is stricter than the point test: a box equal to the bounds is refused, one a
    // quarter unit further in is accepted.
    EXPECT_FALSE(volume.containsAabb(box(0, 0, 0, 1, 1, 1)));
    EXPECT_TRUE(volume.containsAabb(box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f)));
    EXPECT_TRUE(volume.mayOverlapAabb(box(0.5f, 0.5f, 0.5f, 3, 3, 3)));
    EXPECT_FALSE(volume.mayOverlapAabb(box(2, 2, 2, 3, 3, 3)));
    EXPECT_TRUE(volume.containsTriangle(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 1)));
    EXPECT_FALSE(volume.containsTriangle(zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(0, 1, 1)));

    volume.m_isInverted = true;
    EXPECT_FALSE(inside(volume, zvVector4f(1, 1, 1)));
    EXPECT_TRUE(inside(volume, zvVector4f(1.0001f, 0.5f, 0.5f)));
    // The outside of a box has no finite bound, so the inverted volume must not answer with the
    // box it stores.
    EXPECT_TRUE(isWholeSpace(volume));
    EXPECT_TRUE(volume.containsAabb(box(2, 2, 2, 3, 3, 3)));
    EXPECT_FALSE(volume.containsAabb(box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f)));
    EXPECT_TRUE(volume.containsTriangle(zvVector4f(5, 5, 5), zvVector4f(6, 5, 5), zvVector4f(5, 6, 5)));
    EXPECT_FALSE(volume.containsTriangle(zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(6, 5, 5), zvVector4f(5, 6, 5)));
    // The box from 0.5 to 3 sticks out of the unit box and so reaches the inverted volume; the one
    // from 0.25 to 0.75 lies wholly in the part cut out.
    EXPECT_TRUE(volume.mayOverlapAabb(box(0.5f, 0.5f, 0.5f, 3, 3, 3)));
    EXPECT_FALSE(volume.mayOverlapAabb(box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f)));

    // Without planes, a search for a plane that rejects the query finds none, which on its own
    // would accept everything. The empty volume has to answer no to all four queries.
    zvaiPlaneVolume empty;
    EXPECT_FALSE(inside(empty, zvVector4f(0, 0, 0)));
    EXPECT_FALSE(empty.containsTriangle(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)));
    EXPECT_FALSE(empty.containsAabb(box(0, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(empty.mayOverlapAabb(box(0, 0, 0, 1, 1, 1)));
}

TEST(zvaiPlaneVolumeTest, BoxGeometryHasItsCornersByBitsAndFacesOutward)
{
    zvGeometry geometry;
    ASSERT_TRUE(zvaiBuildBoxGeometry(box(0, 0, 0, 1, 1, 1), geometry).isSuccess());
    ASSERT_EQ(8, geometry.m_vertices.getSize());
    ASSERT_EQ(12, geometry.m_triangles.getSize());
    // 5 is 101 in binary: bits 0 and 2 are set and bit 1 is clear, matching x and z at their
    // maximum and y at its minimum.
    const zvVector4f& v5 = geometry.m_vertices[5];
    EXPECT_EQ(1.0f, v5.getComponent<0>());
    EXPECT_EQ(0.0f, v5.getComponent<1>());
    EXPECT_EQ(1.0f, v5.getComponent<2>());
    for (int t = 0; t < 12; ++t)
    {
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        zvVector4f e1, e2, n, centre;
        e1.setSub(geometry.m_vertices[tri.m_b], geometry.m_vertices[tri.m_a]);
        e2.setSub(geometry.m_vertices[tri.m_c], geometry.m_vertices[tri.m_a]);
        // The winding gives the normal, and the vector from the box's centre to a corner of the
        // face must point the same way. On the unit box the cross product has length 1 and the
        // corner is 0.5 out along it, so an outward triangle gives 0.5 and one wound the other way
        // -0.5.
        n.setCross(e1, e2);
        centre.setSub(geometry.m_vertices[tri.m_a], zvVector4f(0.5f, 0.5f, 0.5f, 0.0f));
        EXPECT_GT(n.dot<3>(centre).getReal(), 0.0f) << t;
        EXPECT_EQ(0, tri.m_material);
    }
    const zvGeometry::Triangle& first = geometry.m_triangles[0];
    EXPECT_EQ(1, first.m_a);
    EXPECT_EQ(3, first.m_b);
    EXPECT_EQ(7, first.m_c);
}

TEST(zvaiPlaneVolumeTest, InvertedBoxVolumeIsTheOutsideOfItsBox)
{
    zvaiInvertedAabbVolume* volume = new zvaiInvertedAabbVolume(box(0, 0, 0, 1, 1, 1));
    EXPECT_TRUE(inside(*volume, zvVector4f(2, 0, 0)));
    EXPECT_FALSE(inside(*volume, zvVector4f(0.5f, 0.5f, 0.5f)));
    // The boundary belongs to the box and not to its outside, as with the inverted plane volume.
    EXPECT_FALSE(inside(*volume, zvVector4f(1, 1, 1)));
    EXPECT_TRUE(isWholeSpace(*volume));
    EXPECT_TRUE(volume->containsTriangle(zvVector4f(5, 5, 5), zvVector4f(6, 5, 5), zvVector4f(5, 6, 5)));
    EXPECT_FALSE(volume->containsTriangle(zvVector4f(0.5f, 0.5f, 0.5f), zvVector4f(6, 5, 5), zvVector4f(5, 6, 5)));
    EXPECT_TRUE(volume->containsAabb(box(5, 5, 5, 6, 6, 6)));
    EXPECT_FALSE(volume->mayOverlapAabb(box(5, 5, 5, 6, 6, 6)));
    EXPECT_TRUE(volume->mayOverlapAabb(box(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f)));
    zvGeometry geometry;
    // A vertex left over from earlier use: the count of 8 below shows that getGeometry replaces
    // the contents, since appending would give 9.
    geometry.m_vertices.pushBack(zvVector4f(9, 9, 9));
    ASSERT_TRUE(volume->getGeometry(geometry).isSuccess());
    EXPECT_EQ(8, geometry.m_vertices.getSize());
    EXPECT_EQ(12, geometry.m_triangles.getSize());
    volume->removeReference();
}

TEST(zvaiPlaneVolumeTest, CarverErodeFlagSetsTheWholeWordOrClearsItsBit)
{
    zvaiPlaneVolume* volume = new zvaiPlaneVolume;
    zvaiCarver* carver = new zvaiCarver(volume);
    // One reference comes from creating the volume and one from the carver. Releasing the carver
    // gives its own back, and the test's remains to be released at the end.
    EXPECT_EQ(2, volume->getReferenceCount());
    EXPECT_EQ(1u, carver->m_flags);
    carver->setErodeEdges(false);
    EXPECT_EQ(0u, carver->m_flags);
    // Starting from 3 tells writing the word from setting a bit: the result is 1, where setting
    // the bit would have left 3.
    carver->m_flags = 3;
    carver->setErodeEdges(true);
    EXPECT_EQ(1u, carver->m_flags);
    carver->removeReference();
    EXPECT_EQ(1, volume->getReferenceCount());
    volume->removeReference();
}

TEST(zvaiPlaneVolumeTest, ExtrudedHullTakesItsOutlineFromTheLowPointsAndReachesOneUnitBeyond)
{
    // The high points lie outside the low square: the outline must ignore them.
    const zvVector4f points[] = {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(2, 2, 0), zvVector4f(0, 2, 0),
                                 zvVector4f(1, 1, 0), zvVector4f(5, 5, 5), zvVector4f(-3, 1, 5)};
    zvaiPlaneVolume volume;
    // Set beforehand to show that building the hull leaves the flag alone, and cleared again
    // afterwards so that the point queries below ask about the hull itself.
    volume.m_isInverted = true;
    ASSERT_TRUE(
        zvaiPlaneVolume::createExtrudedConvexHull(points, 7, zvVector4f(0, 0, 1), 0.5f, 0.0f, volume).isSuccess());
    EXPECT_TRUE(volume.m_isInverted);
    volume.m_isInverted = false;
    // The points span z from 0 to 5, and the bounds go one unit further at either end: 0 - 1 = -1
    // and 5 + 1 = 6. In x they keep to the low square's 0 to 2, although the high points reach
    // from -3 to 5.
    EXPECT_NEAR(-1.0f, volume.m_aabb.m_min.getComponent<2>(), 1e-5f);
    EXPECT_NEAR(6.0f, volume.m_aabb.m_max.getComponent<2>(), 1e-5f);
    EXPECT_NEAR(0.0f, volume.m_aabb.m_min.getComponent<0>(), 1e-5f);
    EXPECT_NEAR(2.0f, volume.m_aabb.m_max.getComponent<0>(), 1e-5f);
    EXPECT_TRUE(inside(volume, zvVector4f(1, 1, 5.5f)));
    EXPECT_TRUE(inside(volume, zvVector4f(1, 1, -0.5f)));
    EXPECT_FALSE(inside(volume, zvVector4f(1, 1, 6.5f)));
    // An input point that still lies outside: it raises the top, but it stands beyond the outline.
    EXPECT_FALSE(inside(volume, zvVector4f(5, 5, 5)));
    EXPECT_GT(volume.m_planes.getSize(), 0);

    zvaiPlaneVolume untouched;
    EXPECT_TRUE(
        zvaiPlaneVolume::createExtrudedConvexHull(points, 0, zvVector4f(0, 0, 1), 0.5f, 0.0f, untouched).isFailure());
    EXPECT_EQ(0, untouched.m_planes.getSize());
}

TEST(zvaiPlaneVolumeTest, MovedVolumesAnswerLikeHalfSpacesOfTheUnmovedOnes)
{
    std::mt19937 rng(0x5EED1u);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    int compared = 0;
    for (int round = 0; round < 20; ++round)
    {
        zvaiPlaneVolume original;
        // Even rounds take a box and odd ones a hull, and the last two of every four rounds are
        // inverted, so both shapes are tried in both forms.
        if (round % 2 == 0)
        {
            original.setFromAabb(box(-1, -2, -0.5f, 1.5f, 1, 2));
        }
        else
        {
            zvVector4f cloud[16];
            for (zvVector4f& p : cloud)
            {
                p.set(u(rng), u(rng), 0.3f * u(rng), 0.0f);
            }
            ASSERT_TRUE(zvaiPlaneVolume::createExtrudedConvexHull(cloud, 16, zvVector4f(0, 0, 1), 0.5f, 0.0f, original)
                            .isSuccess());
        }
        original.m_isInverted = (round % 4) >= 2;
        const zvTransformf t = randomRigid(rng);
        zvaiPlaneVolume* moved = original.createTransformedCopy(t);
        ASSERT_NE(ZV_NULL, moved);
        EXPECT_EQ(original.m_isInverted, moved->m_isInverted);
        for (int i = 0; i < 500; ++i)
        {
            const zvVector4f local(u(rng), u(rng), u(rng), 0.0f);
            bool nearPlane = false;
            bool in = true;
            for (int k = 0; k < original.m_planes.getSize(); ++k)
            {
                const zvReal d = planeDistance(original.m_planes[k], local);
                // A sample within 1e-5 of a plane is skipped, because rounding in the move could
                // put it on either side.
                nearPlane = nearPlane || std::fabs(d) < 1e-5f;
                in = in && d <= 0.0f;
            }
            if (nearPlane)
            {
                continue;
            }
            zvVector4f world;
            world.setTransformedPos(t, local);
            // The plane test decides inside the box; the moved box is only a bound, so compare where it holds.
            EXPECT_EQ(in != bool(original.m_isInverted), inside(*moved, world)) << round << " " << i;
            ++compared;
        }
        moved->removeReference();
    }
    // 20 rounds of 500 samples give at most 10000 comparisons. More than half must survive the
    // skip, or the test could pass having compared next to nothing.
    EXPECT_GT(compared, 5000);
}
