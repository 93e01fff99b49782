/*
 * Checks how contact normals are welded at a triangle's edges: kept, snapped to an allowed
 * direction or rejected. Each case builds a triangle with packed edge codes; the fixture's weld
 * takes a tilted normal, a contact point and a second shape into world space, calls
 * weldContactPoint and hands back the ids and normal. SetUp fills the welding table before each
 * test.
 */
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    const float s_deg = 3.14159265f / 180.0f;

    // Packs one 5-bit code per edge, edge 0 lowest, so each argument must lie in 0 to 31 or it
    // spills into its neighbour. codes(20, 31, 31) gives 20 + 992 + 31744 = 32756.
    zvUint16 codes(int e0, int e1, int e2)
    {
        return zvUint16(e0 | (e1 << 5) | (e2 << 10));
    }

    struct WeldCase
    {
        const char* name;
        int type;
        zvUint16 info;
        // The ids choose the edge: 0 and 1 give edge 0, 1 and 2 edge 1, 2 and 0 in either order
        // edge 2, while the extruded 4 and 5 count as 1 and 2.
        std::vector<int> ids;
        /// Tilt of the contact normal from the face normal towards the outside of edge 0 (A to B).
        float tiltDeg;
        /// Centre of the other shape in the triangle's space.
        zvVector4f otherCentre;
        // 2 keeps the contact as it is, 1 replaces the normal and its distance, 0 rejects the
        // contact.
        int result;
        /// Expected normal when modified, in the triangle's space.
        zvVector4f normal;
        // The starting distance 0.5 times the cosine between the given normal and the face normal
        // (or its reverse), not the snapped one. A tilt of 80 degrees snapped to 60 gives 0.5 cos
        // 80 = 0.0868, not 0.5 cos 20 = 0.47.
        float distance;
    };

    class zvpTriangleWelding : public ::testing::Test
    {
    protected:
        void SetUp() override { zvpWeldingUtility::initWeldingTable(0.3f, 0.3f); }

        static zvpTriangleShape makeTriangle(int type, zvUint16 info)
        {
            zvpTriangleShape t(0.0f, info, zvpWeldingUtility::WeldingType(type));
            t.m_vertexA.set(0, 0, 0);
            t.m_vertexB.set(1, 0, 0);
            t.m_vertexC.set(0, 1, 0);
            return t;
        }

        /// A small triangle whose centre is c: the colliding shape.
        static zvpTriangleShape makeOther(const zvVector4f& c)
        {
            zvpTriangleShape o(0.0f);
            o.m_vertexA.setAdd(c, zvVector4f(-0.1f, -0.1f, 0));
            o.m_vertexB.setAdd(c, zvVector4f(0.2f, -0.1f, 0));
            o.m_vertexC.setAdd(c, zvVector4f(-0.1f, 0.2f, 0));
            return o;
        }

        // Takes at most three ids and overwrites them with those left after the call. normalInOut
        // is filled here first, so its incoming value is ignored.
        static int weld(const zvpTriangleShape& t, std::vector<int>& ids, float tiltDeg, const zvVector4f& otherCentre,
                        const zvTransformf& tr, zvVector4f& normalInOut, zvVector4f contact = zvVector4f(0.5f, 0, 0))
        {
            zvpVertexId fid[3] = {0, 0, 0};
            for (size_t i = 0; i < ids.size(); ++i)
                fid[i] = zvpVertexId(ids[i]);
            zvUint8 n = zvUint8(ids.size());
            // The triangle lies on the +y side of edge 0, so outside is -y: a tilt of 30 gives (0,
            // -0.5, 0.866), and more than 90 points behind the face.
            const zvVector4f local(0, -std::sin(tiltDeg * s_deg), std::cos(tiltDeg * s_deg), 0);
            zvVector4f world;
            world.setRotatedDir(tr.getRotation(), local);
            world.setW(zvSimdReal(0.5f));
            normalInOut = world;
            const zvpTriangleShape other = makeOther(zvVector4f(0, 0, 0));
            zvTransformf otherTr;
            otherTr.setIdentity();
            otherTr.m_translation.setTransformedPos(tr, otherCentre);
            zvVector4f contactWs;
            contactWs.setTransformedPos(tr, contact);
            const int r = t.weldContactPoint(fid, n, contactWs, &tr, &other, &otherTr, normalInOut);
            ids.assign(fid, fid + n);
            return r;
        }
    };

    const zvVector4f s_above(0.33f, 0.33f, 1), s_below(0.33f, 0.33f, -1);
    const int AC = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, CW = zvpWeldingUtility::WELDING_TYPE_CLOCKWISE,
              TWO = zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, NONE = zvpWeldingUtility::WELDING_TYPE_NONE;
    const float s_c60 = 0.5f, s_s60 = 0.8660254f;
} // namespace

TEST_F(zvpTriangleWelding, Sectors)
{
    const zvVector4f unchanged(0, 0, 0, -1);
    // Code 20 allows tilts up to 60 degrees. One-sided, 30 is kept and 80 snaps back to 60.
    // Two-sided, 70 snaps to 60, 90 is rejected and 170 snaps to the reverse face normal. The edge
    // 2 cases give that edge 31 and the others 15, so picking a wrong edge would return 1, not 2.
    const WeldCase cases[] = {
        {"no welding", NONE, codes(15, 15, 15), {0, 1}, 30, s_above, 2, unchanged, 0},
        {"whole face", AC, codes(15, 15, 15), {0, 1, 2}, 30, s_above, 2, unchanged, 0},
        {"one-sided unwelded edge", AC, codes(31, 15, 15), {0, 1}, 30, s_above, 2, unchanged, 0},
        {"two-sided unwelded edge", TWO, codes(31, 15, 15), {0, 1}, 70, s_above, 2, unchanged, 0},
        {"flat edge snaps to the face", AC, codes(15, 31, 31), {0, 1}, 30, s_above, 1, zvVector4f(0, 0, 1), 0.4330127f},
        {"flat edge, other body behind the face", AC, codes(15, 31, 31), {0, 1}, 30, s_below, 0, unchanged, 0},
        {"convex edge inside its cone", AC, codes(20, 31, 31), {0, 1}, 30, s_above, 2, unchanged, 0},
        {"convex edge past its cone",
         AC,
         codes(20, 31, 31),
         {0, 1},
         80,
         s_above,
         1,
         zvVector4f(0, -s_s60, s_c60),
         0.0868241f},
        {"clockwise flat edge", CW, codes(15, 31, 31), {0, 1}, 150, s_below, 1, zvVector4f(0, 0, -1), 0.4330127f},
        {"two-sided accept", TWO, codes(20, 31, 31), {0, 1}, 30, s_above, 2, unchanged, 0},
        {"two-sided snap 0", TWO, codes(20, 31, 31), {0, 1}, 70, s_above, 1, zvVector4f(0, -s_s60, s_c60), 0.1710101f},
        {"two-sided snap 0 at a vertex", TWO, codes(20, 31, 31), {0}, 70, s_above, 0, unchanged, 0},
        {"two-sided reject", TWO, codes(20, 31, 31), {0, 1}, 90, s_above, 0, unchanged, 0},
        {"two-sided snap 1", TWO, codes(20, 31, 31), {0, 1}, 170, s_below, 1, zvVector4f(0, 0, -1), 0.4924039f},
        {"edge from ids 1, 2", AC, codes(31, 15, 31), {1, 2}, 30, s_above, 1, zvVector4f(0, 0, 1), 0.4330127f},
        {"edge from extruded ids 4, 5", AC, codes(31, 15, 31), {4, 5}, 30, s_above, 1, zvVector4f(0, 0, 1), 0.4330127f},
        {"ids 2, 0 name edge 2", AC, codes(15, 15, 31), {2, 0}, 30, s_above, 2, unchanged, 0},
        {"ids 0, 2 name edge 2", AC, codes(15, 15, 31), {0, 2}, 30, s_above, 2, unchanged, 0},
        {"three ids reduce to an edge",
         AC,
         codes(31, 15, 31),
         {1, 1, 2},
         30,
         s_above,
         1,
         zvVector4f(0, 0, 1),
         0.4330127f},
    };
    const zvTransformf identity = zvTransformf::getIdentity();
    // A quarter turn about x plus a shift, taking the face normal (0, 0, 1) to (0, -1, 0). The
    // same table must hold under it, with normals returned in world space.
    zvTransformf rotX;
    rotX.setIdentity();
    rotX.m_rotation.m_col1.set(0, 0, 1);
    rotX.m_rotation.m_col2.set(0, -1, 0);
    rotX.m_translation.set(1, 2, 3);
    for (const zvTransformf* tr : {&identity, static_cast<const zvTransformf*>(&rotX)})
    {
        for (const WeldCase& c : cases)
        {
            const zvpTriangleShape t = makeTriangle(c.type, c.info);
            std::vector<int> ids = c.ids;
            zvVector4f normal;
            const int r = weld(t, ids, c.tiltDeg, c.otherCentre, *tr, normal);
            EXPECT_EQ(r, c.result) << c.name;
            if (c.result == 1)
            {
                zvVector4f expected;
                expected.setRotatedDir(tr->getRotation(), c.normal);
                EXPECT_TRUE(normal.allEqual<3>(expected, 1e-4f)) << c.name;
                EXPECT_NEAR(normal.getComponent<3>(), c.distance, 1e-4f) << c.name;
                EXPECT_NEAR(normal.length<3>().getReal(), 1.0f, 1e-4f) << c.name;
            }
            else
            {
                EXPECT_NEAR(normal.getComponent<3>(), 0.5f, 1e-6f) << c.name;
            }
            // A modified contact drops the repeated id: {1, 1, 2} comes back as {1, 2}. The
            // whole-face case also has three ids but is kept, so it is left out.
            if (c.ids.size() == 3 && c.result != 2)
            {
                EXPECT_EQ(ids, (std::vector<int>{1, 2})) << c.name;
            }
        }
    }
}

TEST_F(zvpTriangleWelding, BadTypesAndExtrusion)
{
    {
        // A type past the six-float rows is reported and the point kept.
        const zvpTriangleShape t = makeTriangle(7, codes(15, 15, 15));
        std::vector<int> ids = {0, 1};
        zvVector4f normal;
        zvTest::MessageCapture cap;
        EXPECT_EQ(weld(t, ids, 30, s_above, zvTransformf::getIdentity(), normal), 2);
        EXPECT_TRUE(cap.hasId(0xF0233212));
        EXPECT_TRUE(cap.contains("zvTriangle::m_weldingType is not set, this will crash the engine"));
    }
    {
        // Extruded away from the face: the distance is clipped to the contact's depth below it.
        zvpTriangleShape t = makeTriangle(AC, codes(15, 31, 31));
        // Without the extrusion this contact is rejected, as in the table's case with the other
        // body behind the face. Now the normal snaps, and the distance becomes the contact's z of
        // -0.2 instead of the projected 0.433.
        t.setExtrusion(zvVector4f(0, 0, -1));
        std::vector<int> ids = {0, 1};
        zvVector4f normal;
        zvTest::MessageCapture cap;
        EXPECT_EQ(weld(t, ids, 30, s_below, zvTransformf::getIdentity(), normal, zvVector4f(0.5f, 0, -0.2f)), 1);
        EXPECT_FALSE(cap.hasId(0x509FEA65));
        EXPECT_NEAR(normal.getComponent<3>(), -0.2f, 1e-5f);
        EXPECT_TRUE(normal.allEqual<3>(zvVector4f(0, 0, 1), 1e-5f));

        // An extrusion along the face normal is reported. The same capture was checked above to
        // lack this id, so the message must come from this second weld.
        t.setExtrusion(zvVector4f(0, 0, 1));
        weld(t, ids, 30, s_below, zvTransformf::getIdentity(), normal);
        EXPECT_TRUE(cap.hasId(0x509FEA65));
    }
}
