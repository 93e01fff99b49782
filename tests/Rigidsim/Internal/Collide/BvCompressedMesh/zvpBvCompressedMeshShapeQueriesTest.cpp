/*
 * Checks the ray casts, box queries, box sweeps, child shapes and geometry conversion of a
 * compressed mesh shape against slower answers worked out in place. EncodedShape gives a small
 * shape whose records are known and can be patched in memory, while BuiltShape builds a mesh from
 * grid, soup and convex counts with a seed. Results are compared through shape keys, which pack
 * the section from bit 8 up, the primitive in bits 1 to 7 and the triangle in bit 0. The helpers
 * cast single primitives or read the stored leaf boxes, so a walk's result can be compared as a
 * set and, for box queries, in order. Tests that overwrite tree data either restore it or work on
 * a shape of their own.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeGc.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshTestShapes.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShape_Internals.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshRayCapsule.h>
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpDefaultBvCompressedMeshShapeCinfo.h>
#include <Rigidsim/Internal/Collide/Reflection/zvpInternalCollideReflection.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Geometry/Internal/DataStructures/StaticMeshTree/zvcdStaticMeshTreeTestEncoder.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Filter/zvpRayShapeCollectionFilter.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Support/zvTestAllocators.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
    typedef zvpBvCompressedMeshShape Shape;
    typedef zvpBvCompressedMeshShape_Internals Internals;
    typedef zvcdStaticMeshTreeBase Base;
    namespace enc = zvcdStaticMeshTreeTest;
    using zvTest::allKeys;
    using zvTest::boxAround;
    using zvTest::BuiltShape;
    using zvTest::EncodedShape;

    /// Lets exactly one key through, or all but one.
    class KeyFilter : public zvpRayShapeCollectionFilter
    {
    public:
        KeyFilter(zvUint32 key, bool only) : m_key(key), m_only(only) {}
        bool isCollisionEnabled(const zvpShapeRayCastInput&, const zvpShapeContainer&, zvpShapeKey key) const override
        {
            // Comparing the two booleans covers both modes. With m_key 5 and m_only false, key 5
            // gives true == false and is refused, while key 6 gives false == false and passes.
            return (key == m_key) == m_only;
        }
        zvUint32 m_key;
        bool m_only;
    };

    // One reported intersection. The brute-force helper leaves the normal unset in its entries, so
    // comparisons against its list must use the keys or fractions.
    struct Hit
    {
        zvUint32 key;
        zvReal fraction;
        zvVector4f normal;
    };

    // Records what a ray cast reports without touching the early-out fraction, so a hit does not
    // shorten the rest of the cast. Set m_root before casting, because the parent count compares
    // against that pointer.
    class AllHits : public zvpRayHitCollector
    {
    public:
        void addRayHit(const zvpCdBody& body, const zvpShapeRayCastCollectorOutput& hit) override
        {
            m_hits.push_back({body.getShapeKey(), hit.m_hitFraction, hit.m_normal});
            m_extraInfos.insert(hit.m_extraInfo);
            // The comparison adds 0 or 1, so after a cast this counter equals the number of hits
            // exactly when each hit came with a child shape. The parent counter below works the
            // same way.
            m_childShapesSet += body.getShape() != nullptr;
            m_parentIsRoot += body.getParent() == m_root;
        }
        std::vector<Hit> m_hits;
        std::set<int> m_extraInfos;
        int m_childShapesSet = 0;
        int m_parentIsRoot = 0;
        const zvpCdBody* m_root = nullptr;
    };

    // Gathers the keys a box sweep delivers, in delivery order. It can also ask the sweep to end
    // after its first key by pulling the early-out fraction down to 0.
    class KeyCollector : public zvpAabbCastCollector
    {
    public:
        void addLeaf(zvpShapeKey key) override
        {
            m_keys.push_back(key);
            if (m_stopAfterFirst)
                m_earlyOutFraction.setAll(0.0f);
        }
        std::vector<zvUint32> m_keys;
        bool m_stopAfterFirst = false;
    };

    /// The closest hit of one key alone, through the shape with a filter that lets only that key through.
    bool castOneKey(const Shape& s, const zvVector4f& from, const zvVector4f& to, zvUint32 key, zvReal& fraction)
    {
        // The filter lives on the stack and the input holds just a pointer to it, so it has to
        // outlive the cast below. On a miss the caller's fraction is left as it was.
        KeyFilter only(key, true);
        zvpShapeRayCastInput input;
        input.m_from = from;
        input.m_to = to;
        input.m_rayShapeCollectionFilter = &only;
        zvpShapeRayCastOutput out;
        if (!s.castRay(input, out))
            return false;
        fraction = out.m_hitFraction;
        return true;
    }

    /// The closest of every triangle cast on its own (decoded from its key) and every custom primitive cast
    /// on its own: the reference answer of a closest-hit cast.
    bool bruteForceRay(const Shape& s, const zvVector4f& from, const zvVector4f& to, zvReal& bestFraction,
                       std::vector<zvUint32>& bestKeys, std::vector<Hit>* allHits = nullptr)
    {
        // Triangles are decoded and intersected directly, independent of the shape's walk. Custom
        // primitives still go through castRay with a one-key filter, so for them this reference
        // checks the choice among primitives and not the ray arithmetic of a single one.
        zvcdRay ray;
        ray.setEndPoints(from, to);
        bestFraction = 1.0f;
        bestKeys.clear();
        for (zvUint32 key : allKeys(s))
        {
            zvReal f = 1.0f;
            bool hit;
            if (s.m_tree.getPrimitiveType(key) == Base::Primitive::CUSTOM)
            {
                hit = castOneKey(s, from, to, key, f);
            }
            else
            {
                zvVector4f v[3];
                s.m_tree.getTriangleVertices(key, v);
                zvVector4f fraction, normal;
                // The limit starts at the ray's end again for each triangle, so an earlier, nearer
                // hit cannot hide a later one. That is what lets allHits receive the complete set.
                fraction.setAll(1.0f);
                hit = zvcdIntersectRayTriangle(ray, v[0], v[1], v[2], 0, fraction, normal) != 0;
                f = fraction.getComponent<0>();
            }
            if (!hit)
                continue;
            // Recorded before the comparison with the best fraction, so farther hits are listed
            // too.
            if (allHits)
                allHits->push_back({key, f, zvVector4f()});
            // A ray through a shared edge or vertex can hit several primitives at nearly the same
            // fraction, and the shape may report whichever it likes. With a best of 0.4, a hit at
            // 0.3999 replaces the list, one at 0.400005 joins it and one at 0.41 is dropped.
            if (f < bestFraction - 1e-5f)
            {
                bestFraction = f;
                bestKeys.assign(1, key);
            }
            else if (f <= bestFraction + 1e-5f)
            {
                // A joining hit may be slightly nearer, so the best fraction follows it down while
                // the keys gathered so far stay acceptable.
                bestFraction = std::min(bestFraction, f);
                bestKeys.push_back(key);
            }
        }
        return !bestKeys.empty();
    }

    /// The box of the section-tree leaf that holds the key's primitive.
    zvAabb leafBox(const Shape& s, zvUint32 key)
    {
        // The key is taken apart by shifts: 0x20B is section 2, primitive 5, triangle 1. Both
        // triangles of a quad share one leaf, so bit 0 plays no part here.
        const Base::Section& sec = s.m_tree.m_sections[int(key >> 8)];
        const int leaf = zvpBvCompressedMeshShapeTree::findSectionLeafOfPrimitive(sec, int((key >> 1) & 0x7F));
        zvAabb box;
        EXPECT_TRUE(zvpBvCompressedMeshShapeTree::computeSectionNodeAabb(sec, leaf, box));
        return box;
    }

    /// Every key in the order of the stored leaves, top tree then section tree: both are stored depth first,
    /// left subtree first, the order a walk meets them in.
    std::vector<zvUint32> keysInStoredOrder(const Shape& s)
    {
        // A top-tree leaf holds a section index and a section-tree leaf holds a primitive index.
        // Both triangle keys are produced for each leaf, even where the primitive has one
        // triangle, so callers must drop the keys that do not exist by looking them up in a set of
        // real ones.
        std::vector<zvUint32> keys;
        const auto& top = s.m_tree.m_nodes;
        for (int i = 0; i < top.getSize(); ++i)
        {
            if (top[i].isInternal())
                continue;
            const zvUint32 section = top[i].getLeafData();
            const auto& nodes = s.m_tree.m_sections[int(section)].m_nodes;
            for (int j = 0; j < nodes.getSize(); ++j)
                if (!nodes[j].isInternal())
                    for (zvUint32 triangle : {0u, 1u})
                        keys.push_back(Base::makeKey(section, nodes[j].getLeafData(), triangle));
        }
        return keys;
    }

    // Closed-interval overlap on x, y and z: boxes that share just a face, edge or corner count as
    // touching. The w lanes are not read.
    bool touches(const zvAabb& a, const zvAabb& b)
    {
        for (int k = 0; k < 3; ++k)
            if (a.m_min.getComponent(k) > b.m_max.getComponent(k) || b.m_min.getComponent(k) > a.m_max.getComponent(k))
                return false;
        return true;
    }
} // namespace

TEST(zvpBvCompressedMeshShapeQueries, KeysSkipInvalidPrimitivesAndCountEveryKey)
{
    EncodedShape e;
    const Shape& s = *e;
    // Section 2 ends with an invalid primitive: counted as a key, never iterated.
    const std::vector<zvUint32> keys = allKeys(s);
    // The invalid primitive makes the shape's own count one higher than the number of keys
    // iteration yields. Code that sizes a buffer from getNumChildShapes therefore gets an upper
    // bound, not the exact number.
    EXPECT_EQ(int(keys.size()) + 1, s.getNumChildShapes());
    EXPECT_EQ(0u, keys.front());
    EXPECT_EQ(1u, keys[1]);
    EXPECT_EQ(keys.end(), std::find(keys.begin(), keys.end(), (2u << 8) | (5u << 1)));

    // A first primitive that is invalid is skipped; a shape without sections has no first key.
    Base::Primitive& first = e.m_shape->m_tree.m_primitives[0];
    const Base::Primitive kept = first;
    first = enc::primitive(0xDE, 0xAD, 0xDE, 0xAD);
    // With primitive 0 invalid, keys 0 and 1 are both passed over, and the next candidate is
    // primitive 1, triangle 0, which is key 2.
    EXPECT_EQ(2u, s.getFirstKey());
    zvpShapeBufferStorage buffer;
    // Asking directly for the invalid primitive's key yields no child, so a caller that makes up
    // keys without iterating has to check for null.
    EXPECT_EQ(nullptr, s.getChildShape(0, buffer));
    // The kept primitive goes back so that the shape is whole again before the fixture is
    // destroyed.
    first = kept;
    EncodedShape none(1);
    none.m_shape->m_tree.clear();
    EXPECT_EQ(ZV_INVALID_SHAPE_KEY, none.m_shape->getFirstKey());
}

TEST(zvpBvCompressedMeshShapeQueries, ChildShapesOfTrianglesAndQuads)
{
    EncodedShape e;
    Shape& s = *e;
    s.m_convexRadius = 0.125f;
    s.m_weldingType = zvpWeldingUtility::WELDING_TYPE_TWO_SIDED;
    zvVector4f quad[4];
    // The return value is the number of triangles, 2 for a quad, while four vertices are written,
    // so the array needs room for four.
    ASSERT_EQ(2, s.m_tree.getPrimitiveVertices(0, quad));
    for (int sub = 0; sub < 2; ++sub)
    {
        zvpShapeBufferStorage buffer;
        const zvpShape* child = s.getChildShape(zvUint32(sub), buffer);
        ASSERT_NE(nullptr, child);
        ASSERT_EQ(zvcdShapeType::TRIANGLE, child->getType());
        const zvpTriangleShape* t = static_cast<const zvpTriangleShape*>(child);
        EXPECT_TRUE(t->getVertex(0).allExactlyEqual<3>(quad[0]));
        // A quad is split as a fan around vertex 0: triangle 0 uses vertices 0, 1, 2 and triangle
        // 1 uses 0, 2, 3. The winding of both halves follows from this order.
        EXPECT_TRUE(t->getVertex(1).allExactlyEqual<3>(quad[1 + sub]));
        EXPECT_TRUE(t->getVertex(2).allExactlyEqual<3>(quad[2 + sub]));
        // Run value 0x00010211: welding word 1.
        EXPECT_EQ(1, t->getWeldingInfo());
        EXPECT_EQ(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, t->getWeldingType());
        EXPECT_EQ(0.125f, t->getRadius());
        // Per-primitive user data has not been switched on for this shape, so the child carries 0
        // although its run value has a user byte.
        EXPECT_EQ(0u, child->getUserData());
    }
}

TEST(zvpBvCompressedMeshShapeQueries, ChildDataAndVerticesMatchTheTreesOwnDecoding)
{
    // A grid alone keeps one data value per section, the soup gives sections of several runs (whether any of
    // its sections keeps one run depends on the soup).
    for (const int soup : {0, 40})
    {
        SCOPED_TRACE(soup);
        BuiltShape built(24, soup, 0, 5);
        const Shape& s = *built.m_shape;
        int singleRun = 0, manyRuns = 0;
        // The conditional picks which of the two counters is incremented. A section with exactly
        // one data run shares a single value among its primitives.
        for (const Base::Section& section : s.m_tree.m_sections)
            (section.m_dataRuns.getCount() == 1 ? singleRun : manyRuns) += 1;
        // Without soup there must be sections of one run and none with several; with soup there
        // must be some with several. If the builder changed its sectioning, these two checks would
        // show that the cases below no longer cover both layouts.
        EXPECT_TRUE(soup > 0 || singleRun > 0);
        EXPECT_EQ(soup > 0, manyRuns > 0);

        // A keys-only context makes the shared vertices' parameters when a section is selected in full.
        zvArray<zvpShapeKey> unused;
        // Two query contexts decode the same tree side by side. The keys-only one is built for box
        // queries and the full one for reading data and vertices, and they must agree bit for bit
        // on vertex positions.
        Internals::AabbOverlaps keysOnly(&s.m_tree, &unused);
        Internals::BaseQuery full(&s.m_tree);
        int numShared = 0;
        for (zvUint32 key : allKeys(s))
        {
            const int section = int(key >> 8), p = int((key >> 1) & 0x7F);
            // Both contexts have to be switched to the key's section before decoding, since vertex
            // indices and data runs are relative to the selected section.
            keysOnly.selectSection(section);
            full.selectSection(section);
            zvpShapeBufferStorage buffer;
            const zvpShape* child = s.getChildShape(key, buffer);
            ASSERT_NE(nullptr, child);
            EXPECT_EQ(s.getPrimitiveUserData(key), child->getUserData()) << key;
            // The upper 16 bits of the data value are the welding word: 0x00010211 >> 16 is 1. The
            // lower bytes hold the filter and user values, so they must be shifted away.
            EXPECT_EQ(full.getDataValue(p) >> 16, static_cast<const zvpTriangleShape*>(child)->getWeldingInfo());
            for (int k = 0; k < 4; ++k)
            {
                const int v = full.getPrimitive(p).m_indices[k];
                // Indices from m_numPackedVertices on refer to vertices shared between sections,
                // and lower ones to the section's own packed vertices. The total is checked after
                // the loop so the comparison cannot pass without meeting a shared vertex.
                numShared += v >= full.m_numPackedVertices;
                EXPECT_TRUE(keysOnly.decodeVertex(v).allExactlyEqual<3>(full.decodeVertex(v))) << key;
            }
        }
        EXPECT_GT(numShared, 0);
    }
}

TEST(zvpBvCompressedMeshShapeQueries, PerPrimitiveDataThroughPalettes)
{
    EncodedShape e;
    Shape& s = *e;
    // Run 0 covers the quad with 0x00010211: filter byte 0x11, user byte 0x02.
    EXPECT_EQ(0u, s.getCollisionFilterInfo(0));
    EXPECT_EQ(0u, s.getPrimitiveUserData(0));
    EXPECT_EQ(nullptr, s.getPrimitiveUserString(0).cString());
    // The getters move through three stages: 0 while the flags are off, the raw byte once a flag
    // is on with an empty palette, and the palette entry at that byte once the palette is filled.
    s.m_hasPerPrimitiveCollisionFilterInfo = true;
    s.m_hasPerPrimitiveUserData = true;
    EXPECT_EQ(0x11u, s.getCollisionFilterInfo(1));
    EXPECT_EQ(0x02u, s.getPrimitiveUserData(0));
    zvpShapeBufferStorage buffer;
    EXPECT_EQ(0x02u, s.getChildShape(1, buffer)->getUserData());
    for (zvUint32 i = 0; i < 0x45; ++i)
        s.m_collisionFilterInfoPalette.pushBack(1000 + i);
    for (zvUint32 i = 0; i < 4; ++i)
        s.m_userDataPalette.pushBack(2000 + i);
    s.m_userStringPalette.expandBy(3);
    // The strings are constructed in place in the slots just added. Index 2 holds the one distinct
    // text, because the user byte 0x02 also selects the string.
    for (int i = 0; i < 3; ++i)
        new (&s.m_userStringPalette[i]) zvStringPtr(i == 2 ? "two" : "other");
    // The filter byte 0x11 is 17, so entry 17 of a palette starting at 1000 gives 1017. The user
    // byte 2 gives 2002 in the same way.
    EXPECT_EQ(1000u + 0x11, s.getCollisionFilterInfo(0));
    EXPECT_EQ(2002u, s.getPrimitiveUserData(1));
    EXPECT_EQ(2002u, s.getChildShape(0, buffer)->getUserData());
    const zvStringPtr text = s.getPrimitiveUserString(0);
    EXPECT_STREQ("two", text.cString());
    // The text is equal but its address differs from the palette's, so the returned string does
    // not point into the palette's storage.
    EXPECT_NE(s.m_userStringPalette[2].cString(), text.cString());
}

TEST(zvpBvCompressedMeshShapeQueries, ChildShapesOfCustomPrimitives)
{
    EncodedShape e;
    Shape& s = *e;
    s.m_convexRadius = 0.125f;
    // One buffer serves the children in this test, so each child is checked in full before the
    // next one is requested with the same buffer.
    zvpShapeBufferStorage buffer;
    // Section 0 primitive 1: a hull with one tag (0.5) replacing the shape's radius.
    const zvpShape* hull = s.getChildShape((0u << 8) | (1u << 1), buffer);
    ASSERT_NE(nullptr, hull);
    ASSERT_EQ(zvcdShapeType::CONVEX_VERTICES, hull->getType());
    EXPECT_EQ(0.5f, static_cast<const zvpConvexVerticesShape*>(hull)->getRadius());
    EXPECT_EQ(3, static_cast<const zvpConvexVerticesShape*>(hull)->getNumVertices());

    // Section 1: hull (local 4, no tag), hull (local 2), box, cylinder, sphere, capsule.
    const zvUint32 s1 = 1u << 8;
    const zvpConvexVerticesShape* local =
        static_cast<const zvpConvexVerticesShape*>(s.getChildShape(s1 | (0u << 1), buffer));
    ASSERT_NE(nullptr, local);
    // Without a tag of its own the hull takes the radius of the whole shape, 0.125, where the
    // tagged hull above has 0.5.
    EXPECT_EQ(0.125f, local->getRadius());
    EXPECT_TRUE(local->m_useSpuBuffer);
    // This hull's vertices sit in the per-thread vertex buffer and not in the shape buffer. A
    // later decode on the same thread can overwrite them, so the child must be used before that.
    EXPECT_EQ(Internals::getThreadVertexBuffer(),
              reinterpret_cast<const zvVector4f*>(local->getRotatedVertices().begin()));

    const zvpConvexVerticesShape* box =
        static_cast<const zvpConvexVerticesShape*>(s.getChildShape(s1 | (2u << 1), buffer));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(8, box->getNumVertices());
    // Vertices are stored in rotated blocks of four, so the eight corners of a box fill two
    // blocks.
    EXPECT_EQ(2, box->getRotatedVertices().getSize());
    // Corners (0,0,0), (1,0,0), (0,2,0), (0,0,4): centre and half extents of the eight.
    EXPECT_NEAR(2.0f, box->m_aabbCenter.getComponent<2>(), 1e-5f);
    // Along x the corners run from 0 to 1, giving a half extent of 0.5, and along z from 0 to 4,
    // giving the centre of 2 checked above.
    EXPECT_NEAR(0.5f, box->m_aabbHalfExtents.getComponent<0>(), 1e-5f);

    const zvpShape* cylinder = s.getChildShape(s1 | (3u << 1), buffer);
    ASSERT_NE(nullptr, cylinder);
    ASSERT_EQ(zvcdShapeType::CYLINDER, cylinder->getType());
    // A cylinder record carries two radii: the cylinder radius of 0.5 and a convex radius of 0.25
    // that pads it outwards. They must not be swapped, since later tests rely on their sum, 0.75.
    EXPECT_EQ(0.5f, static_cast<const zvpCylinderShape*>(cylinder)->getCylinderRadius());
    EXPECT_EQ(0.25f, static_cast<const zvpCylinderShape*>(cylinder)->getRadius());

    // The capsule takes its tag as radius; the sphere record has no tag and so no radius: no child.
    const zvpConvexVerticesShape* capsule =
        static_cast<const zvpConvexVerticesShape*>(s.getChildShape(s1 | (5u << 1), buffer));
    ASSERT_NE(nullptr, capsule);
    // The capsule comes back as a convex-vertices shape of two points whose radius gives it its
    // thickness, not as a dedicated capsule shape.
    EXPECT_EQ(2, capsule->getNumVertices());
    EXPECT_EQ(0.25f, capsule->getRadius());
    zvTest::MessageCapture capture;
    EXPECT_EQ(nullptr, s.getChildShape(s1 | (4u << 1), buffer));
    EXPECT_EQ(1, capture.countId(0x48F9BB47));
}

TEST(zvpBvCompressedMeshShapeQueries, UnusableCustomRecordsGiveNoChildAndNoHit)
{
    // One broken custom record: the header to store, the primitive it replaces and the message
    // expected. An id of 0 means that no particular message is checked.
    struct Case
    {
        const char* what;
        int primitive;
        zvUint16 header;
        zvUint32 id;
    };
    // Section 1 primitive 3 is the cylinder, 5 the capsule.
    const Case cases[] = {
        {"cylinder with one tag", 3, enc::header(4, Base::CM_GLOBAL, 1, 2), 0x48F9BB47},
        {"capsule without tag", 5, enc::header(3, Base::CM_LOCAL_4, 0, 2), 0x48F9BB47},
        {"capsule of one vertex", 5, enc::header(3, Base::CM_LOCAL_4, 1, 1), 0},
        {"kind 7", 5, enc::header(7, Base::CM_LOCAL_4, 1, 2), 0x7798B41B},
        {"method 3", 3, enc::header(4, 3, 2, 2), 0x902F09ED},
    };
    for (const Case& c : cases)
    {
        // Each case patches a new shape, so the damage from one row cannot carry over into the
        // next.
        EncodedShape e;
        *e.record(1, c.primitive) = c.header;
        zvTest::MessageCapture capture;
        zvpShapeBufferStorage buffer;
        EXPECT_EQ(nullptr, e.m_shape->getChildShape((1u << 8) | zvUint32(c.primitive << 1), buffer)) << c.what;
        if (c.id)
        {
            EXPECT_EQ(1, capture.countId(c.id)) << c.what;
        }
        // A ray straight through the whole domain meets nothing of it, and the walk goes on.
        KeyFilter only((1u << 8) | zvUint32(c.primitive << 1), true);
        zvpShapeRayCastInput input;
        input.m_from.set(-1.0f, 2.5f, 2.5f, 0.0f);
        input.m_to.set(9.0f, 2.5f, 2.5f, 0.0f);
        input.m_rayShapeCollectionFilter = &only;
        zvpShapeRayCastOutput out;
        EXPECT_FALSE(e.m_shape->castRay(input, out)) << c.what;
    }
}

TEST(zvpBvCompressedMeshShapeQueries, BuiltShapesPassTheLoadCheckUnchanged)
{
    // Wavy grids with soups and every convex kind, and a grid flat in y (zero extent and scale on an axis).
    struct Case
    {
        int grid, soup, convex;
        zvUint32 seed;
        bool flat;
    };
    const Case cases[] = {{10, 40, 10, 1, false}, {40, 300, 40, 2, false}, {12, 0, 0, 3, true}};
    for (const Case& c : cases)
    {
        BuiltShape built(c.grid, c.soup, c.convex, c.seed);
        if (c.flat)
        {
            // The geometry is flattened after the shape was built from it, so the old shape is
            // released and another is built from the same construction info. The replacement goes
            // back into the fixture's pointer.
            for (zvVector4f& v : built.m_geometry->m_vertices)
                v.setComponent<1>(0.0f);
            built.m_shape->removeReference();
            built.m_shape = new zvpBvCompressedMeshShape(*built.m_cinfo);
        }
        Shape& s = *built.m_shape;
        ASSERT_TRUE(s.isBuilt());
        zvAabb all;
        // The box is asked for with a tolerance of 1, so it encloses the mesh with room to spare
        // and the query returns keys from the whole mesh.
        s.getAabb(zvTransformf::getIdentity(), 1.0f, all);
        zvArray<zvpShapeKey> before, after;
        s.queryAabb(all, before);
        zvTest::MessageCapture capture;
        // The load step runs on a shape that is already good. It must accept it, report no damage
        // and leave the trees giving the same keys in the same order as before.
        EXPECT_TRUE(s.finishLoadedShape()) << c.grid;
        EXPECT_EQ(0, capture.countId(Shape::ID_DAMAGED_LOADED_SHAPE)) << c.grid;
        s.queryAabb(all, after);
        EXPECT_EQ(std::vector<zvpShapeKey>(before.begin(), before.end()),
                  std::vector<zvpShapeKey>(after.begin(), after.end()));
        // A grid has two triangles per cell, so at least 2 * grid * grid keys are due: for a grid
        // of 10, more than 199 means 200 or above.
        EXPECT_GT(after.getSize(), 2 * c.grid * c.grid - 1);
    }
}

TEST(zvpBvCompressedMeshShapeQueries, RaysMatchEveryPrimitiveCastOnItsOwn)
{
    struct Case
    {
        int grid, soup, convex;
        zvUint32 seed;
    };
    const Case cases[] = {{10, 40, 10, 1}, {40, 300, 40, 2}};
    for (const Case& c : cases)
    {
        BuiltShape built(c.grid, c.soup, c.convex, c.seed);
        const Shape& s = *built.m_shape;
        ASSERT_TRUE(s.isBuilt());
        // The generator is seeded from the case, so a failing ray index printed below can be
        // reproduced.
        zvPseudoRandomGenerator rng(c.seed + 100);
        int numHits = 0;
        for (int r = 0; r < 150; ++r)
        {
            const zvReal n = zvReal(c.grid);
            const zvVector4f from(rng.getRandRange(-1.0f, n + 1), rng.getRandRange(-1.0f, 8.0f),
                                  rng.getRandRange(-1.0f, n + 1));
            const zvVector4f to(rng.getRandRange(-1.0f, n + 1), rng.getRandRange(-2.0f, 8.0f),
                                rng.getRandRange(-1.0f, n + 1));
            zvReal expected;
            std::vector<zvUint32> expectedKeys;
            const bool hit = bruteForceRay(s, from, to, expected, expectedKeys);
            zvpShapeRayCastInput input;
            input.m_from = from;
            input.m_to = to;
            zvpShapeRayCastOutput out;
            // Starting at depth 2 shows that the cast writes its key at the caller's current
            // level, ends the path with an invalid key at level 3 and hands the index back
            // unchanged.
            out.m_shapeKeyIndex = 2;
            ASSERT_EQ(hit, s.castRay(input, out)) << r;
            if (!hit)
                continue;
            ++numHits;
            EXPECT_NEAR(expected, out.m_hitFraction, 1e-5f) << r;
            // When several primitives lie at the same distance, whichever of their keys the shape
            // picked is accepted.
            EXPECT_NE(expectedKeys.end(), std::find(expectedKeys.begin(), expectedKeys.end(), out.m_shapeKeys[2])) << r;
            EXPECT_EQ(ZV_INVALID_SHAPE_KEY, out.m_shapeKeys[3]);
            EXPECT_EQ(2, out.m_shapeKeyIndex);
            EXPECT_NEAR(1.0f, out.m_normal.length<3>().getReal(), 1e-4f);
            zvVector4f d;
            d.setSub(to, from);
            // The normal must point against the ray or at right angles to it, even when the
            // triangle's winding faces the other way.
            EXPECT_LE(out.m_normal.dot<3>(d).getReal(), 0.0f);
        }
        // Guards against a run in which the random rays miss and the hit checks above are hardly
        // exercised.
        EXPECT_GT(numHits, 30);
    }
}

TEST(zvpBvCompressedMeshShapeQueries, CollectorGetsEveryHitInWorldSpace)
{
    BuiltShape built(12, 60, 15, 3);
    const Shape& s = *built.m_shape;
    zvTransformf transform;
    transform.setIdentity();
    // The rotation separates the spaces involved. The ray is given in the shape's local space,
    // while the collector receives normals in world space.
    transform.getRotation().setAxisAngle(zvVector4f(0.0f, 1.0f, 0.0f), 0.5f);
    const zvpCdBody root(&s, &transform);
    zvPseudoRandomGenerator rng(7);
    int numHits = 0;
    for (int r = 0; r < 60; ++r)
    {
        const zvVector4f from(rng.getRandRange(0.0f, 12.0f), 9.0f, rng.getRandRange(0.0f, 12.0f));
        const zvVector4f to(rng.getRandRange(0.0f, 12.0f), -1.0f, rng.getRandRange(0.0f, 12.0f));
        zvReal best;
        std::vector<zvUint32> bestKeys;
        std::vector<Hit> expected;
        bruteForceRay(s, from, to, best, bestKeys, &expected);
        AllHits collector;
        collector.m_root = &root;
        zvpShapeRayCastInput input;
        input.m_from = from;
        input.m_to = to;
        s.castRayWithCollector(input, root, collector);
        // Multisets keep duplicates, so a primitive reported twice for the same ray makes the
        // comparison fail instead of passing unnoticed.
        std::multiset<zvUint32> got, want;
        for (const Hit& h : collector.m_hits)
        {
            got.insert(h.key);
            // The reported normal rotated back faces the ray.
            zvVector4f local;
            // Undoing the body's rotation brings the normal back to the space of the ray, where
            // the facing test makes sense. Without it the dot product would mix two spaces.
            local.setRotatedInverseDir(transform.getRotation(), h.normal);
            zvVector4f d;
            d.setSub(to, from);
            EXPECT_LE(local.dot<3>(d).getReal(), 1e-6f);
            EXPECT_NEAR(1.0f, h.normal.length<3>().getReal(), 1e-4f);
        }
        for (const Hit& h : expected)
            want.insert(h.key);
        EXPECT_EQ(want, got) << r;
        numHits += int(collector.m_hits.size());
        EXPECT_EQ(int(collector.m_hits.size()), collector.m_childShapesSet);
        EXPECT_EQ(int(collector.m_hits.size()), collector.m_parentIsRoot);
        if (!collector.m_hits.empty())
        {
            // Each hit carries -1 as its extra info, so the set of values seen has one member
            // whenever there was a hit.
            EXPECT_EQ(std::set<int>{-1}, collector.m_extraInfos);
        }
    }
    EXPECT_GT(numHits, 60);
}

TEST(zvpBvCompressedMeshShapeQueries, ClosestHitKeepsTheCallersFractionAndDepth)
{
    BuiltShape built(6, 0, 0, 12);
    const Shape& s = *built.m_shape;
    zvpShapeRayCastInput input;
    input.m_from.set(2.3f, 5.0f, 3.6f, 0.0f);
    input.m_to.set(2.3f, -5.0f, 3.6f, 0.0f);
    zvpShapeRayCastOutput full;
    ASSERT_TRUE(s.castRay(input, full));
    const zvReal f = full.m_hitFraction;

    // A bound below the hit: no answer, the output untouched.
    zvpShapeRayCastOutput bounded;
    // The output's fraction is also an input: the cast looks only for hits nearer than it. Half of
    // the real hit fraction puts the surface out of reach.
    bounded.m_hitFraction = f * 0.5f;
    bounded.m_shapeKeys[0] = 77;
    EXPECT_FALSE(s.castRay(input, bounded));
    EXPECT_EQ(f * 0.5f, bounded.m_hitFraction);
    EXPECT_EQ(77u, bounded.m_shapeKeys[0]);

    // At the deepest level the closing key has no room: reported, the hit kept.
    zvpShapeRayCastOutput deep;
    // The hit key goes to the last slot, and the invalid key that ends a path would need the slot
    // after it, which does not exist. The cast has to report this and still return the hit.
    deep.m_shapeKeyIndex = zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH - 1;
    zvTest::MessageCapture capture;
    EXPECT_TRUE(s.castRay(input, deep));
    EXPECT_EQ(1, capture.countId(0x7EE30341));
    EXPECT_EQ(full.m_shapeKeys[0], deep.m_shapeKeys[zvpShapeRayCastOutput::MAX_HIERARCHY_DEPTH - 1]);
    EXPECT_EQ(f, deep.m_hitFraction);
}

TEST(zvpBvCompressedMeshShapeQueries, FilterRefusingTheSecondTriangleOfAQuad)
{
    BuiltShape built(6, 0, 0, 13);
    const Shape& s = *built.m_shape;
    zvUint32 quad = ZV_INVALID_SHAPE_KEY;
    for (zvUint32 k : allKeys(s))
        if (k & 1)
        {
            // Bit 0 is set only on the second triangle of a quad, so the first such key identifies
            // a quad, and clearing the bit gives the key of its first triangle.
            quad = k & ~1u;
            break;
        }
    ASSERT_NE(ZV_INVALID_SHAPE_KEY, quad);
    zvVector4f v[4];
    ASSERT_EQ(2, s.m_tree.getPrimitiveVertices(quad, v));
    // Vertical rays through the centroid of each triangle of the quad.
    for (int sub = 0; sub < 2; ++sub)
    {
        // The centroid lies inside one triangle and away from the diagonal, so the vertical ray
        // meets exactly the triangle meant and not its partner.
        zvVector4f c;
        c.setAdd(v[0], v[1 + sub]);
        c.add(v[2 + sub]);
        c.mul(zvSimdReal(1.0f / 3.0f));
        zvpShapeRayCastInput input;
        input.m_from.setAdd(c, zvVector4f(0.0f, 3.0f, 0.0f, 0.0f));
        input.m_to.setAdd(c, zvVector4f(0.0f, -3.0f, 0.0f, 0.0f));
        zvpShapeRayCastOutput open;
        ASSERT_TRUE(s.castRay(input, open));
        EXPECT_EQ(quad | zvUint32(sub), open.m_shapeKeys[0]);
        KeyFilter refuseSecond(quad | 1, false);
        input.m_rayShapeCollectionFilter = &refuseSecond;
        zvpShapeRayCastOutput out;
        const bool hit = s.castRay(input, out);
        // With the second triangle refused, the ray through the first must still hit it, so the
        // filter cannot reject the quad as a whole. For the second ray the refused triangle must
        // not be reported, nor its hit credited to the first triangle's key.
        EXPECT_EQ(sub == 0, hit && out.m_shapeKeys[0] == quad) << sub;
        EXPECT_FALSE(hit && out.m_shapeKeys[0] == (quad | 1));
    }
}

TEST(zvpBvCompressedMeshShapeQueries, BoxQueriesMatchTheLeafBoxes)
{
    BuiltShape built(30, 200, 30, 4);
    const Shape& s = *built.m_shape;
    const std::vector<zvUint32> keys = allKeys(s);
    // Every child, its convex radius included, lies inside its leaf box.
    zvTransformf identity;
    identity.setIdentity();
    for (zvUint32 k : keys)
    {
        zvpShapeBufferStorage buffer;
        const zvpShape* child = s.getChildShape(k, buffer);
        ASSERT_NE(nullptr, child);
        if (child->getType() == zvcdShapeType::TRIANGLE)
            continue;
        zvAabb childBox;
        child->getAabb(identity, 0.0f, childBox);
        // The leaf box is widened by 0.001 on each side, leaving room for rounding in the child's
        // own box calculation.
        const zvAabb grown = [&]()
        {
            zvAabb b = leafBox(s, k);
            b.m_min.sub(zvVector4f(1e-3f, 1e-3f, 1e-3f, 0.0f));
            b.m_max.add(zvVector4f(1e-3f, 1e-3f, 1e-3f, 0.0f));
            return b;
        }();
        EXPECT_TRUE(touches(childBox, grown) &&
                    grown.m_min.lessEqual(childBox.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                    childBox.m_max.lessEqual(grown.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
            << k << " kind " << s.m_tree.getCustomPrimitiveType(int(k >> 8), int((k >> 1) & 0x7F)) << " child "
            << childBox.m_min.getComponent<0>() << " " << childBox.m_max.getComponent<0>() << " leaf "
            << grown.m_min.getComponent<0>() << " " << grown.m_max.getComponent<0>() << " radius "
            << static_cast<const zvpConvexShape*>(child)->getRadius();
    }
    const std::vector<zvUint32> stored = keysInStoredOrder(s);
    zvPseudoRandomGenerator rng(9);
    for (int q = 0; q < 90; ++q)
    {
        // The larger boxes swallow whole subtrees and sections, whose leaves come out unexamined.
        const zvReal h = q < 60 ? rng.getRandRange(0.3f, 3.0f) : rng.getRandRange(3.0f, 20.0f);
        const zvAabb box = boxAround(
            zvVector4f(rng.getRandRange(0.0f, 30.0f), rng.getRandRange(-1.0f, 6.0f), rng.getRandRange(0.0f, 30.0f)), h);
        std::multiset<zvUint32> want;
        for (zvUint32 k : keys)
        {
            // The reference is a linear scan over the leaf boxes. A box query reports leaves whose
            // box overlaps, not triangles that really intersect, so a key can be expected although
            // its triangle misses the box.
            const zvAabb leaf = leafBox(s, k);
            if (touches(leaf, box))
                want.insert(k);
            // A primitive with a vertex inside the box is always found.
            if (s.m_tree.getPrimitiveType(k) != Base::Primitive::CUSTOM)
            {
                zvVector4f v[3];
                s.m_tree.getTriangleVertices(k, v);
                for (const zvVector4f& p : v)
                    if (touches(boxAround(p, 0.0f), box))
                    {
                        EXPECT_TRUE(touches(leaf, box));
                    }
            }
        }
        zvArray<zvpShapeKey> hits;
        s.queryAabb(box, hits);
        EXPECT_EQ(want, std::multiset<zvUint32>(hits.begin(), hits.end())) << q;
        // Callers see the order: the walk's, left first.
        std::vector<zvUint32> inOrder;
        // Filtering the stored order by the wanted set gives the exact sequence expected. This
        // also removes the second-triangle keys that were made up for single triangles.
        for (zvUint32 k : stored)
            if (want.count(k))
                inOrder.push_back(k);
        EXPECT_EQ(inOrder, std::vector<zvUint32>(hits.begin(), hits.end())) << q;
        // Three spare entries hold a marker value, and the one right after the last key must
        // survive, which shows that the bounded query does not write past its answer.
        std::vector<zvUint32> fixed(want.size() + 3, 0xABABABAB);
        EXPECT_EQ(zvUint32(want.size()), s.queryAabbImpl(box, fixed.data(), int(fixed.size())));
        EXPECT_TRUE(std::equal(hits.begin(), hits.end(), fixed.begin()));
        EXPECT_EQ(0xABABABABu, fixed[want.size()]);

        // A sweep of zero length meets exactly the overlapping leaves.
        KeyCollector still;
        zvVector4f centre;
        box.getCenter(centre);
        // The second argument is where the box's centre ends up, so passing its present centre
        // makes a sweep of length zero. Only the set of keys is compared, because a sweep is free
        // to visit leaves in another order than a query.
        s.castAabb(box, centre, still);
        EXPECT_EQ(want, std::multiset<zvUint32>(still.m_keys.begin(), still.m_keys.end())) << q;
    }
}

TEST(zvpBvCompressedMeshShapeQueries, BoundedQueryCountsPastItsCapacity)
{
    EncodedShape e;
    const Shape& s = *e;
    // Section 2 on its own: triangle, quad, triangle, triangle, quad, invalid give 7 keys.
    zvAabb all = enc::domain();
    zvArray<zvpShapeKey> hits;
    s.queryAabb(all, hits);
    // The count includes the key of the invalid primitive, which a query does not return, hence
    // one less.
    EXPECT_EQ(s.getNumChildShapes() - 1, hits.getSize());
    zvpShapeKey none[1] = {0xABABABAB};
    // With a capacity of 0 the query still returns the full number of overlapping keys and leaves
    // the buffer alone. A caller can detect a cut-short answer by comparing the result with its
    // capacity.
    EXPECT_EQ(zvUint32(hits.getSize()), s.queryAabbImpl(all, none, 0));
    EXPECT_EQ(0xABABABABu, none[0]);
    zvpShapeKey two[3] = {0, 0, 0xABABABAB};
    EXPECT_EQ(zvUint32(hits.getSize()), s.queryAabbImpl(all, two, 2));
    EXPECT_EQ(hits[0], two[0]);
    EXPECT_EQ(hits[1], two[1]);
    EXPECT_EQ(0xABABABABu, two[2]);
    // The quad's two keys come one after the other.
    EXPECT_EQ(0u, hits[0]);
    EXPECT_EQ(1u, hits[1]);

    // A box touching the quad's leaf box at its maximum corner overlaps it.
    const zvAabb leaf = leafBox(s, 0);
    zvVector4f far;
    far.setAdd(leaf.m_max, zvVector4f(1.0f, 1.0f, 1.0f, 0.0f));
    // This box starts exactly at the leaf's maximum corner, so the two share a single point. It
    // must still count as an overlap, which rules out strict comparisons.
    const zvAabb touching(leaf.m_max, far);
    zvArray<zvpShapeKey> corner;
    s.queryAabb(touching, corner);
    EXPECT_NE(corner.end(), std::find(corner.begin(), corner.end(), 0u));
}

TEST(zvpBvCompressedMeshShapeQueries, BoxQueriesAppendToTheCallersKeys)
{
    BuiltShape built(30, 0, 0, 7);
    const Shape& s = *built.m_shape;
    const zvAabb box = boxAround(zvVector4f(15.0f, 0.0f, 15.0f), 4.0f);
    zvArray<zvpShapeKey> fresh;
    s.queryAabb(box, fresh);
    ASSERT_GT(fresh.getSize(), 20);
    // Full at the start, so the keys go past the capacity the caller gave, and again into what is left.
    for (int kept : {3, 1})
    {
        zvArray<zvpShapeKey> hits;
        // The array has room for exactly the keys pushed next, so the first query has to grow it
        // and carry those keys over.
        ASSERT_EQ(ZV_SUCCESS, hits.reserveExactly(kept));
        for (int k = 0; k < kept; ++k)
            hits.pushBack(0xC0DE0000u + zvUint32(k));
        s.queryAabb(box, hits);
        s.queryAabb(box, hits);
        // Two queries append one after the other: with 3 keys held and 30 found per query, the
        // size must be 63.
        ASSERT_EQ(kept + 2 * fresh.getSize(), hits.getSize()) << kept;
        for (int k = 0; k < kept; ++k)
            EXPECT_EQ(0xC0DE0000u + zvUint32(k), hits[k]);
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), hits.begin() + kept));
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), hits.begin() + kept + fresh.getSize()));
    }
}

TEST(zvpBvCompressedMeshShapeQueries, BoxQueriesOverHundredsOfSectionsKeepTheirOrder)
{
    BuiltShape built(200, 0, 0, 8);
    const Shape& s = *built.m_shape;
    ASSERT_GT(s.m_tree.m_sections.getSize(), 300);
    // The whole mesh, and a slab that holds hardly a subtree whole, each through more sections than a walk
    // lists before it walks them.
    zvAabb all = boxAround(zvVector4f(100.0f, 0.0f, 100.0f), 110.0f);
    // The slab is 0.002 thick around y = 0. It cuts through the terrain without containing many
    // subtrees whole, so the walk has to test nodes one by one instead of taking over whole
    // subtrees.
    zvAabb slab = all;
    slab.m_min.setComponent<1>(-1e-3f);
    slab.m_max.setComponent<1>(1e-3f);
    for (const zvAabb& box : {all, slab})
    {
        zvArray<zvpShapeKey> hits;
        s.queryAabb(box, hits);
        // The buffer has one more entry than needed, so the count can equal the expected size
        // without reaching the capacity.
        std::vector<zvpShapeKey> bounded(size_t(hits.getSize()) + 1, 0xABABABAB);
        ASSERT_EQ(zvUint32(hits.getSize()), s.queryAabbImpl(box, bounded.data(), int(bounded.size())));
        EXPECT_TRUE(std::equal(hits.begin(), hits.end(), bounded.begin()));
    }
}

TEST(zvpBvCompressedMeshShapeQueries, SectionReachingALeafAlongManyPathsGivesEveryVisit)
{
    BuiltShape built(4, 0, 0, 3);
    Shape& s = *built.m_shape;
    Base::Section& section = s.m_tree.m_sections[0];
    const int numPrimitives = section.m_primitives.getCount();
    // A chain of internal nodes whose children are the next two nodes, all with the parent's box: the last
    // two leaves are reached along as many paths as the chain's Fibonacci number, far more than the section
    // has keys.
    const int chain = 14;
    section.m_nodes.setSize(chain + 2);
    for (int i = 0; i < chain + 2; ++i)
    {
        // The fourth byte of a node is its data. An odd value marks an internal node, with the
        // distance to its right child in the remaining bits, so 3 means that the children are i +
        // 1 and i + 2. An even value is a leaf holding the primitive index times two, here
        // primitives 0 and 1.
        const zvUint8 record[4] = {0, 0, 0, zvUint8(i < chain ? 3 : (i - chain) << 1)};
        std::memcpy(&section.m_nodes[i], record, sizeof(record));
    }
    // Overlapping the section without holding it, so the walk steps through every node.
    zvAabb box = section.m_domain;
    // Halving the box along x keeps it overlapping the section while no longer containing it.
    // Otherwise the section could be taken whole and the chain would not be walked.
    box.m_max.setComponent<0>(0.5f * (box.m_min.getComponent<0>() + box.m_max.getComponent<0>()));
    std::vector<zvpShapeKey> bounded(4096, 0xABABABAB);
    const zvUint32 count = s.queryAabbImpl(box, bounded.data(), int(bounded.size()));
    // The number of paths to a node is the sum of the paths to the two before it. With a chain of
    // 14 the leaves are reached 610 and 377 times, 987 visits in all, with one or two keys each.
    // That stays below 4096, while a section's 7-bit primitive index allows at most 256 distinct
    // keys.
    ASSERT_GT(count, zvUint32(2 * numPrimitives));
    ASSERT_LT(count, zvUint32(bounded.size()));
    // The growable query cannot size its array from the number of keys in the section, since
    // repeated visits exceed it. It has to give the same sequence as the bounded one.
    zvArray<zvpShapeKey> hits;
    s.queryAabb(box, hits);
    ASSERT_EQ(int(count), hits.getSize());
    EXPECT_TRUE(std::equal(hits.begin(), hits.end(), bounded.begin()));
}

TEST(zvpBvCompressedMeshShapeQueries, BoundedQueryCutShortKeepsTheFirstKeysAndCountsTheRest)
{
    // A slab through a terrain of many sections: the buffer fills part way through one section and every
    // later key, in that section and the next ones, is counted and not written.
    BuiltShape built(60, 0, 0, 4);
    const Shape& s = *built.m_shape;
    zvAabb slab = boxAround(zvVector4f(30.0f, 0.0f, 30.0f), 35.0f);
    slab.m_min.setComponent<1>(-1e-3f);
    slab.m_max.setComponent<1>(1e-3f);
    zvArray<zvpShapeKey> hits;
    s.queryAabb(slab, hits);
    ASSERT_GT(hits.getSize(), 1000);
    const int n = hits.getSize();
    // The capacities cover no room, a few keys, a cut somewhere in the middle, one key short and
    // an exact fit. The returned count must be n in each case.
    for (int capacity : {0, 1, 7, n / 2 + 1, n - 1, n})
    {
        std::vector<zvpShapeKey> bounded(size_t(capacity) + 1, 0xABABABAB);
        EXPECT_EQ(zvUint32(n), s.queryAabbImpl(slab, bounded.data(), capacity)) << capacity;
        EXPECT_TRUE(std::equal(bounded.begin(), bounded.begin() + capacity, hits.begin())) << capacity;
        // The entry just past the stated capacity is a marker, so a write beyond it shows up even
        // though the memory belongs to the vector.
        EXPECT_EQ(0xABABABABu, bounded[size_t(capacity)]) << capacity;
    }

    // A section tree deeper than the walk's stack room: a chain of internal nodes whose right children are
    // leaves, so each level leaves one entry pending. The leaves come in node order, whether the walk fits the
    // room (20) or is taken again the growing way (100), into a buffer with room or cut short.
    for (int chain : {20, 100})
    {
        BuiltShape deep(4, 0, 0, 3);
        Shape& d = *deep.m_shape;
        Base::Section& section = d.m_tree.m_sections[0];
        const int numPrimitives = section.m_primitives.getCount();
        // Node i < chain: left child i + 1, right child 2 * chain - i; nodes chain to 2 * chain are the leaves
        // in walk order. Equal codes keep every child the parent's box.
        section.m_nodes.setSize(2 * chain + 1);
        std::vector<zvpShapeKey> want;
        const std::vector<zvUint32> keys = allKeys(d);
        for (int i = 0; i <= 2 * chain; ++i)
        {
            // The leaves cycle through the section's primitives, so a long chain needs no more
            // primitives than the section has. For internal nodes the value is negative and goes
            // unused.
            const int p = (i - chain) % numPrimitives;
            // The distance to the right child is 2 * (chain - i), which is even and leaves bit 0
            // free for the internal mark. With a chain of 20, node 5 stores 30 | 1 = 31 and its
            // right child is node 35. The value must fit in a byte, so a chain can be at most 127
            // long.
            const zvUint8 data = i < chain ? zvUint8((2 * chain - 2 * i) | 1) : zvUint8(p << 1);
            const zvUint8 record[4] = {0, 0, 0, data};
            std::memcpy(&section.m_nodes[i], record, sizeof(record));
            if (i >= chain)
                for (zvUint32 k : keys)
                    if ((k >> 8) == 0 && int((k >> 1) & 0x7F) == p)
                        want.push_back(k);
        }
        zvAabb box = section.m_domain;
        box.m_max.setComponent<0>(0.5f * (box.m_min.getComponent<0>() + box.m_max.getComponent<0>()));
        // The first capacity holds the complete answer and the second cuts it after 5 keys. The
        // count must be the same for both, including when the walk has to start over with a
        // growing stack, so keys from the abandoned attempt must not be counted twice.
        for (int capacity : {int(want.size()) + 4, 5})
        {
            std::vector<zvpShapeKey> bounded(size_t(capacity) + 1, 0xABABABAB);
            ASSERT_EQ(zvUint32(want.size()), d.queryAabbImpl(box, bounded.data(), capacity)) << chain;
            const size_t written = std::min(want.size(), size_t(capacity));
            EXPECT_TRUE(std::equal(want.begin(), want.begin() + written, bounded.begin())) << chain;
            EXPECT_EQ(0xABABABABu, bounded[written]) << chain;
        }
    }
}

TEST(zvpBvCompressedMeshShapeQueries, BoxCastGoesNearestFirstAndStopsAtZero)
{
    BuiltShape built(20, 0, 0, 5);
    const Shape& s = *built.m_shape;
    // A small box swept along the grid: the keys come in order of distance along the sweep.
    const zvAabb box = boxAround(zvVector4f(0.5f, 0.0f, 10.5f), 0.2f);
    // The target is the final position of the box's centre, so the box moves along x from 0.5 to
    // 19.5 within one row of cells.
    const zvVector4f to(19.5f, 0.0f, 10.5f);
    KeyCollector all;
    s.castAabb(box, to, all);
    ASSERT_GT(all.m_keys.size(), 20u);
    zvReal last = -1.0f;
    for (zvUint32 k : all.m_keys)
    {
        const zvAabb leaf = leafBox(s, k);
        zvVector4f c;
        // The order is by where the sweep enters a leaf, not by leaf centres, so a slack of 1.5
        // allows for leaves that overlap along x.
        leaf.getCenter(c);
        // Leaves reached later never start much before the ones reached earlier.
        EXPECT_GE(c.getComponent<0>() + 1.5f, last);
        last = std::max(last, leaf.m_min.getComponent<0>());
    }
    KeyCollector first;
    first.m_stopAfterFirst = true;
    s.castAabb(box, to, first);
    ASSERT_FALSE(first.m_keys.empty());
    // A quad's leaf can deliver both of its keys before the zero fraction takes effect, so two
    // keys are accepted. More would mean that the sweep went on to another leaf.
    EXPECT_LE(first.m_keys.size(), 2u);
    EXPECT_EQ(all.m_keys[0], first.m_keys[0]);
}

TEST(zvpBvCompressedMeshShapeQueries, WalksOnASmallStackGrowOntoTheHeap)
{
    BuiltShape built(120, 0, 0, 6);
    const Shape& s = *built.m_shape;
    const zvAabb all = boxAround(zvVector4f(60.0f, 0.0f, 60.0f), 70.0f);
    zvArray<zvpShapeKey> hits;
    s.queryAabb(all, hits);
    EXPECT_EQ(int(allKeys(s).size()), hits.getSize());
    // The same walks on a stack with room for one entry: every further pending node moves it to the heap. A
    // box that holds the whole mesh needs no stack, so a thin slab through the terrain's middle, which holds
    // hardly a subtree whole.
    {
        zvAabb slab = all;
        slab.m_min.setComponent<1>(-1e-3f);
        slab.m_max.setComponent<1>(1e-3f);
        hits.clear();
        s.queryAabb(slab, hits);
        EXPECT_GT(hits.getSize(), 1000);
        // Driving the top-tree walk directly lets the test choose the stack's initial room, which
        // queryAabb does not expose. The context collects the keys into the array given to it.
        Internals::Stack stack(1);
        zvArray<zvpShapeKey> again;
        Internals::AabbOverlaps context(&s.m_tree, &again);
        Internals::AabbOverlapWalkQuery query = {&context, slab};
        Internals::queryAabbTopTree(s.m_tree, stack, query);
        EXPECT_TRUE(stack.wasReallocated());
        // A finished walk must leave the stack empty, so that the same stack can serve another
        // walk without stale nodes.
        EXPECT_EQ(0, stack.getSize());
        EXPECT_TRUE(std::equal(hits.begin(), hits.end(), again.begin(), again.end()));

        // A heap that refuses the stack's growth ends the walks with the refusal reported: the keys found
        // until then, in order, and the stack left empty.
        Internals::Stack small(1);
        zvArray<zvpShapeKey> cut;
        // The result array gets its room before the heap starts refusing. This way the failure
        // comes from growing the stack and not from appending keys.
        ASSERT_EQ(ZV_SUCCESS, cut.reserve(hits.getSize() + 512));
        Internals::AabbOverlaps cutContext(&s.m_tree, &cut);
        Internals::AabbOverlapWalkQuery cutQuery = {&cutContext, slab};
        {
            // The allocator refuses from its first request, and the inner scope limits that to
            // this one walk. The assertions after the block run with the normal heap again.
            zvTest::FailingAllocator failing(0);
            zvTest::ScopedHeap refusing(failing);
            zvTest::MessageCapture capture;
            Internals::queryAabbTopTree(s.m_tree, small, cutQuery);
            EXPECT_TRUE(capture.contains("Out of memory"));
            EXPECT_FALSE(small.wasReallocated());
            EXPECT_EQ(0, small.getSize());
        }
        EXPECT_LT(cut.getSize(), hits.getSize());
        // Some of the answer's keys, in its order.
        int at = 0;
        // Checks that the partial answer is a subsequence of the full one. The position only moves
        // forward, so a key out of order or reported too often runs off the end and fails.
        for (zvpShapeKey k : cut)
        {
            while (at < hits.getSize() && hits[at] != k)
                ++at;
            ASSERT_LT(at, hits.getSize()) << k;
            ++at;
        }
    }
    // A ray along a diagonal with a zero lane: +0 lanes, the same answer as the brute force.
    const zvVector4f from(0.25f, 3.0f, 0.25f), to(119.75f, -3.0f, 0.25f);
    zvReal expected;
    std::vector<zvUint32> keys;
    ASSERT_TRUE(bruteForceRay(s, from, to, expected, keys));
    zvpShapeRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    zvpShapeRayCastOutput out;
    ASSERT_TRUE(s.castRay(input, out));
    EXPECT_NEAR(expected, out.m_hitFraction, 1e-5f);

    zvcdRay ray;
    ray.setEndPoints(zvVector4f(1.0f, 2.0f, 3.0f), zvVector4f(1.0f, -2.0f, 3.0f));
    // A zero component must be positive zero, so that its sign does not select the wrong side of a
    // box.
    EXPECT_FALSE(std::signbit(ray.m_direction.getComponent<0>()));
    // The inverse of a zero component is the largest finite float and not infinity. Multiplying
    // infinity by a zero distance would give NaN, whereas the finite value gives 0.
    EXPECT_EQ(3.40282e38f, ray.m_invDirection.getComponent<2>());
}

TEST(zvpBvCompressedMeshShapeQueries, CustomPrimitivesAreNeverHitFromInside)
{
    BuiltShape built(8, 0, 5, 7);
    const Shape& s = *built.m_shape;
    for (zvUint32 key : allKeys(s))
    {
        if (s.m_tree.getPrimitiveType(key) != Base::Primitive::CUSTOM)
            continue;
        const int kind = s.m_tree.getCustomPrimitiveType(int(key >> 8), int((key >> 1) & 0x7F));
        zvVector4f v[Internals::MAX_NUM_VERTICES_PER_HULL + 1];
        const int n = s.m_tree.decodeCustomPrimitiveVertices(int(key >> 8), int((key >> 1) & 0x7F), v);
        ASSERT_GT(n, 0);
        // For a single-vertex primitive the vertex itself is the centre, and for one with an axis
        // it is the midpoint of the two end points. Hulls and boxes are skipped below because the
        // average of their first two vertices need not lie in the interior.
        zvVector4f centre = v[0];
        if (n >= 2)
        {
            centre.setAdd(v[0], v[1]);
            centre.mul(zvSimdReal(0.5f));
        }
        if (kind == Shape::PRIMITIVE_TYPE_BOX || kind == Shape::PRIMITIVE_TYPE_HULL)
            continue;
        // From the centre outwards the primitive itself is not hit; from outside inwards it is.
        zvReal f;
        // The ray starts inside the primitive and leaves it. The exit point must not be reported
        // as a hit, whereas the same segment cast the other way round must be.
        EXPECT_FALSE(castOneKey(
            s, centre, zvVector4f(centre.getComponent<0>() + 5.0f, centre.getComponent<1>(), centre.getComponent<2>()),
            key, f))
            << kind;
        EXPECT_TRUE(castOneKey(
            s, zvVector4f(centre.getComponent<0>() + 5.0f, centre.getComponent<1>(), centre.getComponent<2>()), centre,
            key, f))
            << kind;
    }
}

TEST(zvpBvCompressedMeshShapeQueries, CylinderCapsReachTheConvexRadiusOnly)
{
    // The encoded cylinder: axis (2,2,2)-(2,2,6), convex radius 0.25, cylinder radius 0.5.
    EncodedShape e;
    const Shape& s = *e;
    const zvUint32 key = (1u << 8) | (3u << 1);
    zvpShapeBufferStorage buffer;
    const zvpShape* child = s.getChildShape(key, buffer);
    ASSERT_NE(nullptr, child);
    zvTransformf identity;
    identity.setIdentity();
    zvAabb childBox;
    child->getAabb(identity, 0.0f, childBox);
    const zvReal top = childBox.m_max.getComponent<2>();
    zvReal f;
    // Straight down the axis the hit lies where the child's box ends.
    ASSERT_TRUE(castOneKey(s, zvVector4f(2.0f, 2.0f, 9.0f), zvVector4f(2.0f, 2.0f, 4.0f), key, f));
    // The fraction is turned back into a height along the ray from z = 9 to z = 4. The cap lies at
    // 6 + 0.25 = 6.25, which is a fraction of 0.55. The cylinder radius of 0.5 must not add to the
    // height.
    EXPECT_NEAR(top, 9.0f - 5.0f * f, 2e-3f);
    EXPECT_NEAR(6.25f, 9.0f - 5.0f * f, 2e-3f);
    // Beside the axis, outside R = 0.75: no hit; inside: the cap.
    EXPECT_FALSE(castOneKey(s, zvVector4f(2.8f, 2.0f, 9.0f), zvVector4f(2.8f, 2.0f, 4.0f), key, f));
    EXPECT_TRUE(castOneKey(s, zvVector4f(2.7f, 2.0f, 9.0f), zvVector4f(2.7f, 2.0f, 4.0f), key, f));
}

TEST(zvpBvCompressedMeshShapeQueries, LongHullsArePaddedInTheThreadBuffer)
{
    // A hull of 255 vertices on a circle: decoded and padded to 256, cast like any other.
    EncodedShape e(1);
    Shape& s = *e;
    zvpBvCompressedMeshShapeTree& t = s.m_tree;
    // Taken before the vertices are appended, so it is the index of the first of them, which the
    // record refers to.
    const int block = t.m_sharedVertices.getSize();
    for (int i = 0; i < 255; ++i)
    {
        const zvReal a = 6.2831853f * zvReal(i) / 255.0f;
        enc::appendShared(t, zvVector4f(4.0f + 2.0f * std::cos(a), 4.0f + 2.0f * std::sin(a), 4.0f));
    }
    zvUint16* record = e.record(0, 1);
    record[0] = enc::header(1, Base::CM_GLOBAL, 1, 255);
    record[1] = zvUint16(block);
    zvVector4f* buffer = Internals::getThreadVertexBuffer();
    // Slot 255 is the one after the last decoded vertex. The marker makes sure that the value
    // found there later was written by this cast and not left from earlier work on the thread.
    buffer[255].setAll(-7.0f);
    zvReal f;
    ASSERT_TRUE(castOneKey(s, zvVector4f(4.0f, 4.0f, 8.0f), zvVector4f(4.0f, 4.0f, 0.0f), 1u << 1, f));
    // The planar hull grown by its tag (0.5).
    EXPECT_NEAR(4.5f, 8.0f - 8.0f * f, 1e-2f);
    // Vertices are handled in blocks of four, so 255 are filled up to 256 by repeating the last
    // one. A copy adds no new point to the hull, while a leftover value would change its shape.
    EXPECT_TRUE(buffer[255].allExactlyEqual<3>(buffer[254]));
}

TEST(zvpBvCompressedMeshShapeQueries, RayCapsuleTable)
{
    using namespace zvpBvCompressedMesh;
    const zvVector4f p0(0.0f, 0.0f, 0.0f), p1(0.0f, 0.0f, 4.0f);
    struct Case
    {
        const char* what;
        zvVector4f from, to;
        int flags;
        int result, part;
        zvReal fraction;
    };
    // The capsule has radius 1 around the segment from z = 0 to z = 4. The side ray travels from x
    // = 5 to the surface at x = 1, 4 of 10 units. The off-axis ray at x = 0.5 meets the upper cap
    // at z = 4 + sqrt(0.75), about 4.866, which is 4.134 of 8 units or 0.5167.
    const Case cases[] = {
        {"side", zvVector4f(5, 0, 2), zvVector4f(-5, 0, 2), 0, CAPSULE_HIT, CAPSULE_SIDE, 0.4f},
        {"cap 0", zvVector4f(0, 0, -5), zvVector4f(0, 0, 5), 0, CAPSULE_HIT, CAPSULE_CAP_0, 0.4f},
        {"cap 1", zvVector4f(0.5f, 0, 9), zvVector4f(0.5f, 0, 1), 0, CAPSULE_HIT, CAPSULE_CAP_1, 0.51674682f},
        {"miss", zvVector4f(5, 0, 2), zvVector4f(5, 3, 2), 0, CAPSULE_NO_HIT, 0, 0.0f},
        {"inside", zvVector4f(0, 0, 2), zvVector4f(0, 0, 12), 0, CAPSULE_NO_HIT, 0, 0.0f},
        {"inside to 1", zvVector4f(0, 0, 2), zvVector4f(0, 0, 12), CAPSULE_CAST_FROM_INSIDE, CAPSULE_HIT_FROM_INSIDE,
         CAPSULE_CAP_1, 0.3f},
        {"inside to 0", zvVector4f(0, 0, 2), zvVector4f(0, 0, -8), CAPSULE_CAST_FROM_INSIDE, CAPSULE_HIT_FROM_INSIDE,
         CAPSULE_CAP_0, 0.3f},
        {"inside, end inside", zvVector4f(0, 0, 2), zvVector4f(0, 0, 3), CAPSULE_CAST_FROM_INSIDE, CAPSULE_NO_HIT, 0,
         0.0f},
        {"at the end", zvVector4f(6, 0, 2), zvVector4f(1, 0, 2), 0, CAPSULE_NO_HIT, 0, 0.0f},
        {"grazing", zvVector4f(-5, 1, 2), zvVector4f(5, 1, 2), 0, CAPSULE_HIT, CAPSULE_SIDE, 0.5f},
    };
    for (const Case& c : cases)
    {
        zvcdRay ray;
        ray.setEndPoints(c.from, c.to);
        // The fraction passed in is the upper limit. A ray that ends exactly on the surface would
        // reach it at 1, which is not below the limit, so the row "at the end" expects no hit.
        zvReal f = 1.0f;
        zvVector4f n;
        n.setAll(9.0f);
        int result = -1, part = 0;
        castRayCapsule(result, ray, p0, p1, 1.0f, f, n, part, c.flags);
        EXPECT_EQ(c.result, result) << c.what;
        if (result == CAPSULE_NO_HIT)
        {
            // On a miss the caller's fraction must remain as it was, so it can serve as the limit
            // for the next primitive.
            EXPECT_EQ(1.0f, f) << c.what;
            continue;
        }
        EXPECT_EQ(c.part, part) << c.what;
        EXPECT_NEAR(c.fraction, f, 1e-4f) << c.what;
        EXPECT_NEAR(1.0f, n.length<3>().getReal(), 1e-5f) << c.what;
        if (c.part == CAPSULE_SIDE)
        {
            // The axis runs along z, so the normal on the side is perpendicular to it and has no z
            // component.
            EXPECT_NEAR(0.0f, n.getComponent<2>(), 1e-5f) << c.what;
        }
    }
    // Coincident end points: the sphere around p0.
    zvcdRay ray;
    ray.setEndPoints(zvVector4f(3, 0, 0), zvVector4f(-3, 0, 0));
    zvReal f = 1.0f;
    zvVector4f n;
    int result = 0, part = 0;
    zvTest::MessageCapture capture;
    castRayCapsule(result, ray, p0, p0, 1.0f, f, n, part, 0);
    EXPECT_EQ(CAPSULE_HIT, result);
    // With both ends at the origin the ray from x = 3 meets the unit sphere at x = 1, after 2 of
    // its 6 units.
    EXPECT_NEAR(1.0f / 3.0f, f, 1e-5f);
}

namespace
{
    // Holds nine coordinates and then the material. The material is converted to float, which is
    // exact up to 2^24, and both sides of a comparison go through the same conversion.
    typedef std::array<float, 10> TriangleRow;

    /// A triangle as its three corners from the smallest one on (winding kept), with its material.
    TriangleRow row(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material)
    {
        const zvVector4f* p[3] = {&a, &b, &c};
        // Finds the lexicographically smallest corner, comparing x, then y, then z and stopping at
        // the first difference. Corners (1,0,0), (0,0,0), (0,0,1) start from the second and become
        // (0,0,0), (0,0,1), (1,0,0). This is a rotation, so a flipped triangle still compares as
        // different.
        int first = 0;
        for (int k = 1; k < 3; ++k)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (p[k]->getComponent(i) != p[first]->getComponent(i))
                {
                    if (p[k]->getComponent(i) < p[first]->getComponent(i))
                        first = k;
                    break;
                }
            }
        }
        TriangleRow r;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                r[3 * k + i] = p[(first + k) % 3]->getComponent(i);
        r[9] = float(material);
        return r;
    }

    // Makes two geometries comparable regardless of triangle order and vertex numbering. The
    // multiset keeps repeated triangles, so a lost or doubled one is noticed.
    std::multiset<TriangleRow> rowsOf(const zvGeometry& g)
    {
        std::multiset<TriangleRow> rows;
        for (const zvGeometry::Triangle& t : g.m_triangles)
            rows.insert(row(g.m_vertices[t.m_a], g.m_vertices[t.m_b], g.m_vertices[t.m_c], t.m_material));
        return rows;
    }

    // Holds the reference created with the geometry and gives it up on destruction, so a test that
    // stops early at an assertion still releases it.
    class Geometry
    {
    public:
        Geometry() : m_g(new zvGeometry()) {}
        ~Geometry() { m_g->removeReference(); }
        zvGeometry& operator*() { return *m_g; }
        zvGeometry* operator->() { return m_g; }

    private:
        zvGeometry* m_g;
    };
} // namespace

TEST(zvpBvCompressedMeshShapeQueries, ConversionGivesBackEveryTriangleWelded)
{
    BuiltShape built(20, 150, 0, 14);
    const Shape& s = *built.m_shape;
    std::multiset<TriangleRow> want;
    for (zvUint32 k : allKeys(s))
    {
        zvVector4f v[3];
        ASSERT_EQ(1, s.m_tree.getTriangleVertices(k, v));
        // By default the material of a converted triangle is its primitive's data value, so the
        // expected rows carry that.
        want.insert(row(v[0], v[1], v[2], int(s.m_tree.getPrimitiveDataValue(k))));
    }
    Geometry g;
    g->m_vertices.pushBack(zvVector4f(99, 99, 99));
    s.convertToGeometry(*g);
    EXPECT_EQ(want, rowsOf(*g));
    EXPECT_GE(g->m_triangles.getCapacity(), s.getNumChildShapes());
    // Welded at 0: no two vertices share a position.
    std::set<std::array<float, 3>> positions;
    for (const zvVector4f& v : g->m_vertices)
        positions.insert({v.getComponent<0>(), v.getComponent<1>(), v.getComponent<2>()});
    EXPECT_EQ(size_t(g->m_vertices.getSize()), positions.size());
    // Unwelded output would have three vertices per triangle, or two per triangle for quads.
    // Staying below one and a half shows that vertices are shared between neighbouring primitives.
    EXPECT_LT(g->m_vertices.getSize(), 3 * g->m_triangles.getSize() / 2);

    // A stored key count no section could hold reserves only what the sections can give.
    const int stored = s.m_tree.m_numPrimitiveKeys;
    // The count is overstated on purpose and put back straight after the conversion, before the
    // shape is used again. The conversion has to limit its reservation by what the sections can
    // contain.
    const_cast<Shape&>(s).m_tree.m_numPrimitiveKeys = 0x10000000;
    Geometry h;
    s.convertToGeometry(*h);
    const_cast<Shape&>(s).m_tree.m_numPrimitiveKeys = stored;
    EXPECT_EQ(want, rowsOf(*h));
    EXPECT_LT(h->m_triangles.getCapacity(), 0x100000);
}

TEST(zvpBvCompressedMeshShapeQueries, ConversionKeyListsAndMaterials)
{
    EncodedShape e;
    const Shape& s = *e;
    const zvpBvCompressedMeshShapeTree& tree = s.m_tree;
    Geometry g;
    // Excluding the quad's first triangle: four vertices and the second triangle only.
    zvArray<zvUint32> exclude;
    exclude.pushBack(0);
    zvpBvCompressedMeshShapeGc gc(nullptr, &exclude);
    g->m_vertices.pushBack(zvVector4f(99, 99, 99));
    tree.getSectionGeometry(0, *g, gc, false, false, zvpBvCompressedMeshShapeTree::TM_SET_FROM_PRIMITIVE_KEY);
    ASSERT_GE(g->m_triangles.getSize(), 2);
    // The first index being 0 also shows that the vertex pushed beforehand was cleared. Had it
    // stayed, the triangle would read 1, 3, 4 instead of 0, 2, 3.
    EXPECT_EQ(0, g->m_triangles[0].m_a);
    EXPECT_EQ(2, g->m_triangles[0].m_b);
    EXPECT_EQ(3, g->m_triangles[0].m_c);
    // In this mode the material is the key, so the quad's second triangle carries 1. The last
    // triangle below carries 4, which is primitive 2, triangle 0.
    EXPECT_EQ(1, g->m_triangles[0].m_material);
    // The hull after it carries its run value; the last triangle its key.
    EXPECT_EQ(0x00010211, g->m_triangles[1].m_material);
    EXPECT_EQ(4, g->m_triangles.back().m_material);

    // An include list wins over the exclude list; an empty one gives nothing.
    zvArray<zvUint32> include;
    include.pushBack(4);
    // The same list is passed as include and exclude list, so key 4 is both wanted and refused.
    // Getting its triangle proves which list takes precedence.
    zvpBvCompressedMeshShapeGc both(&include, &include);
    tree.getGeometry(*g, both, false, false, 0);
    ASSERT_EQ(1, g->m_triangles.getSize());
    EXPECT_EQ(0x00020322, g->m_triangles[0].m_material);
    EXPECT_EQ(3, g->m_vertices.getSize());
    include.clear();
    // An empty include list is not the same as a null one. Null puts no restriction on the keys,
    // as in the exclusion case above, whereas an empty list admits none.
    s.convertToGeometry(*g, &include, nullptr);
    EXPECT_EQ(0, g->m_triangles.getSize());
    EXPECT_EQ(0, g->m_vertices.getSize());

    // Another material mode is reported and writes material 0.
    zvTest::MessageCapture capture;
    zvpBvCompressedMeshShapeTree::CustomGeometryConverter all;
    tree.getSectionGeometry(2, *g, all, false, false, 7);
    // Section 2 gives 1 + 2 + 1 + 1 + 2 = 7 triangles, and the unknown mode is reported once for
    // each of them.
    EXPECT_EQ(7, capture.countId(0xDE9101F6));
    ASSERT_EQ(7, g->m_triangles.getSize());
    for (const zvGeometry::Triangle& t : g->m_triangles)
        EXPECT_EQ(0, t.m_material);
}

TEST(zvpBvCompressedMeshShapeQueries, CustomPrimitivesConvertToTheirHulls)
{
    BuiltShape built(4, 0, 5, 15);
    const Shape& s = *built.m_shape;
    zvTransformf identity;
    identity.setIdentity();
    for (zvUint32 k : allKeys(s))
    {
        if (s.m_tree.getPrimitiveType(k) != Base::Primitive::CUSTOM)
            continue;
        zvArray<zvUint32> only;
        only.pushBack(k);
        Geometry g;
        s.convertToGeometry(*g, &only);
        ASSERT_GT(g->m_triangles.getSize(), 0) << k;
        zvpShapeBufferStorage buffer;
        const zvpShape* child = s.getChildShape(k, buffer);
        zvAabb box;
        // The converted hull approximates round surfaces with flat faces, so its vertices are
        // checked against the child's box with a tolerance of 0.01 and not for equality.
        child->getAabb(identity, 1e-2f, box);
        zvAabb converted;
        converted.setEmpty();
        for (const zvVector4f& v : g->m_vertices)
            converted.includePoint(v);
        const int kind = s.m_tree.getCustomPrimitiveType(int(k >> 8), int((k >> 1) & 0x7F));
        EXPECT_TRUE(box.m_min.lessEqual(converted.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                    converted.m_max.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
            << "kind " << kind;
        if (kind == Shape::PRIMITIVE_TYPE_BOX)
        {
            EXPECT_EQ(8, g->m_vertices.getSize());
            // A box has six faces of two triangles each over eight shared corners, so the
            // conversion must neither duplicate corners nor leave out faces.
            EXPECT_EQ(12, g->m_triangles.getSize());
        }
    }

    // A sphere of radius 0 has a hull of dimension 0: nothing. Kind 7 is reported and skipped.
    EncodedShape e;
    // The capsule record becomes a sphere of one vertex with its tag; the tagless sphere record kind 7.
    zvUint16* sphere = e.record(1, 5);
    sphere[0] = enc::header(2, Base::CM_LOCAL_4, 1, 1);
    e.record(1, 4)[0] = enc::header(7, Base::CM_LOCAL_2, 0, 1);
    zvArray<zvUint32> keys;
    keys.pushBack((1u << 8) | (4u << 1));
    keys.pushBack((1u << 8) | (5u << 1));
    // The tag is the sphere's radius. It is set to 0 for the first conversion and restored for the
    // second, so both outcomes come from the same record.
    const zvUint16 tag = sphere[2];
    sphere[2] = 0;
    Geometry g;
    zvTest::MessageCapture capture;
    e.m_shape->convertToGeometry(*g, &keys);
    EXPECT_EQ(0, g->m_triangles.getSize());
    EXPECT_EQ(1, capture.countId(0x93D510B9));
    sphere[2] = tag;
    e.m_shape->convertToGeometry(*g, &keys);
    EXPECT_GT(g->m_triangles.getSize(), 100);
    // The kind 7 record is in the key list of both conversions, so its message has been seen twice
    // by now.
    EXPECT_EQ(2, capture.countId(0x93D510B9));
}

TEST(zvpBvCompressedMeshShapeQueries, CylinderWithCoincidentEndsIsTheSphereAroundThem)
{
    // The encoded cylinder (convex radius 0.25, radius 0.5) with its second end moved onto the first.
    EncodedShape e;
    Shape& s = *e;
    const zvUint16* record = e.record(1, 3);
    // The record's second word is the index of the first end in the shared vertices, with the
    // other end right after it. Copying the first over the second leaves an axis of length zero.
    s.m_tree.m_sharedVertices[record[1] + 1] = s.m_tree.m_sharedVertices[record[1]];
    const zvUint32 key = (1u << 8) | (3u << 1);
    zvTest::MessageCapture capture;
    zvpShapeBufferStorage buffer;
    const zvpShape* child = s.getChildShape(key, buffer);
    ASSERT_NE(nullptr, child);
    ASSERT_EQ(zvcdShapeType::CONVEX_VERTICES, child->getType());
    EXPECT_EQ(1, static_cast<const zvpConvexVerticesShape*>(child)->getNumVertices());
    // Without an axis the two radii add up, 0.5 + 0.25, and the result is a single vertex with
    // radius 0.75.
    EXPECT_EQ(0.75f, static_cast<const zvpConvexVerticesShape*>(child)->getRadius());
    zvReal f;
    ASSERT_TRUE(castOneKey(s, zvVector4f(2.0f, 2.0f, 9.0f), zvVector4f(2.0f, 2.0f, -1.0f), key, f));
    // The ray covers 10 units downwards from z = 9 and meets the sphere around z = 2 at 2.75, a
    // fraction of 0.625.
    EXPECT_NEAR(2.75f, 9.0f - 10.0f * f, 2e-3f);
    zvArray<zvUint32> only;
    only.pushBack(key);
    Geometry g;
    s.convertToGeometry(*g, &only);
    EXPECT_GT(g->m_triangles.getSize(), 100);
    // The degenerate cylinder is a supported case: creating the child, casting and converting must
    // not produce a message.
    EXPECT_EQ("", capture.text());
}

// Random boxes over meshes of one to hundreds of sections: the growable query gives the bounded one's keys in
// its order, appended after what the caller held.
TEST(zvpBvCompressedMeshShapeQueries, RandomBoxesMatchTheBoundedQuery)
{
    struct Mesh
    {
        int cells, soup, convex;
    };
    const Mesh meshes[] = {{1, 0, 0}, {2, 3, 2}, {12, 40, 10}, {60, 200, 30}, {200, 0, 0}};
    zvPseudoRandomGenerator rng(99);
    for (const Mesh& m : meshes)
    {
        BuiltShape built(m.cells, m.soup, m.convex, 11);
        const Shape& s = *built.m_shape;
        const zvAabb domain = s.m_tree.m_domain;
        std::vector<zvAabb> boxes;
        boxes.push_back(domain);
        zvAabb grown = domain;
        grown.m_min.sub(zvVector4f(1, 1, 1, 0));
        grown.m_max.add(zvVector4f(1, 1, 1, 0));
        boxes.push_back(grown);
        zvAabb empty;
        empty.setEmpty();
        boxes.push_back(empty);
        // Touching the bounds only, on each face.
        for (int axis = 0; axis < 3; ++axis)
        {
            // Each of these boxes is the domain flattened onto one of its faces. It has zero
            // thickness and overlaps just what reaches that boundary.
            zvAabb lo = domain, hi = domain;
            lo.m_max.setComponent(axis, domain.m_min.getComponent(axis));
            hi.m_min.setComponent(axis, domain.m_max.getComponent(axis));
            boxes.push_back(lo);
            boxes.push_back(hi);
        }
        for (int b = 0; b < 400; ++b)
        {
            zvVector4f c, h;
            c.setZero();
            h.setZero();
            for (int a = 0; a < 3; ++a)
            {
                c.setComponent(a, rng.getRandRange(domain.m_min.getComponent(a) - 1.0f,
                                                   domain.m_max.getComponent(a) + 1.0f));
                const zvReal span = domain.m_max.getComponent(a) - domain.m_min.getComponent(a) + 1.0f;
                // Every fourth box is a single point. Of the others, those with b divisible by 3
                // reach half extents of up to 0.6 of the span and the rest up to 0.05. So b = 12
                // is a point, b = 3 can be large and b = 1 is small.
                h.setComponent(a, b % 4 == 0 ? 0.0f : rng.getRandRange(0.0f, span * (b % 3 == 0 ? 0.6f : 0.05f)));
            }
            zvAabb box;
            box.m_min.setSub(c, h);
            box.m_max.setAdd(c, h);
            box.m_min.setComponent<3>(0.0f);
            box.m_max.setComponent<3>(0.0f);
            boxes.push_back(box);
        }
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            const zvAabb& box = boxes[i];
            // Just over a million entries is ample: the largest mesh here, 200 by 200 cells with
            // two triangles each, has 80000 keys.
            std::vector<zvpShapeKey> bounded(size_t(1) << 20, 0xABABABAB);
            const zvUint32 count = s.queryAabbImpl(box, bounded.data(), int(bounded.size()));
            // The query is run once into an empty array and once behind 5 existing keys, which
            // must shift the answer by exactly that many entries.
            for (int kept : {0, 5})
            {
                zvArray<zvpShapeKey> hits;
                for (int k = 0; k < kept; ++k)
                    hits.pushBack(0xC0DE0000u + zvUint32(k));
                s.queryAabb(box, hits);
                ASSERT_EQ(int(count) + kept, hits.getSize()) << m.cells << " box " << i;
                EXPECT_TRUE(std::equal(hits.begin() + kept, hits.end(), bounded.begin())) << m.cells << " box " << i;
            }
        }
    }
}

// The box walks decode node records whole, so the fourth byte of each record lands in the boxes' w lanes: w is
// never a coordinate, and whatever the domains or the query carry there, the keys and their order stay.
TEST(zvpBvCompressedMeshShapeQueries, BoxQueriesIgnoreTheWLanes)
{
    BuiltShape built(40, 60, 12, 6);
    Shape& s = *built.m_shape;
    ASSERT_GT(s.m_tree.m_sections.getSize(), 4);
    zvPseudoRandomGenerator rng(17);
    std::vector<zvAabb> boxes;
    for (int b = 0; b < 60; ++b)
        boxes.push_back(boxAround(zvVector4f(rng.getRandRange(0.0f, 40.0f), rng.getRandRange(-1.0f, 4.0f),
                                             rng.getRandRange(0.0f, 40.0f)),
                                  b < 40 ? rng.getRandRange(0.2f, 2.0f) : rng.getRandRange(2.0f, 15.0f)));
    const auto answers = [&](zvReal queryW)
    {
        std::vector<std::vector<zvpShapeKey>> out;
        // The box is copied so that its w lanes can be changed without altering the list used for
        // the next round.
        for (zvAabb box : boxes)
        {
            box.m_min.setComponent<3>(queryW);
            // The maximum gets the negated value, so a positive w gives an interval with its ends
            // the wrong way round. An overlap test that included w would then reject boxes that do
            // overlap.
            box.m_max.setComponent<3>(-queryW);
            zvArray<zvpShapeKey> hits;
            s.queryAabb(box, hits);
            std::vector<zvpShapeKey> bounded(size_t(hits.getSize()) + 1, 0xABABABAB);
            EXPECT_EQ(zvUint32(hits.getSize()), s.queryAabbImpl(box, bounded.data(), int(bounded.size())));
            EXPECT_TRUE(std::equal(hits.begin(), hits.end(), bounded.begin()));
            EXPECT_EQ(0xABABABABu, bounded.back());
            out.emplace_back(hits.begin(), hits.end());
        }
        return out;
    };
    // The reference answers are taken before the domains are altered, with zero in the query's w
    // lanes.
    const auto want = answers(0.0f);
    const zvReal inf = std::numeric_limits<zvReal>::infinity();
    const zvReal nan = std::numeric_limits<zvReal>::quiet_NaN();
    // The pairs stand for a huge interval, a reversed one, an infinite one and NaN. Comparisons
    // with NaN are false, so a test that read w would either lose keys or accept too many.
    const zvReal lanes[][2] = {{-1e30f, 1e30f}, {7.0f, -7.0f}, {-inf, inf}, {nan, nan}};
    for (const auto& w : lanes)
    {
        s.m_tree.m_domain.m_min.setComponent<3>(w[0]);
        s.m_tree.m_domain.m_max.setComponent<3>(w[1]);
        for (Base::Section& section : s.m_tree.m_sections)
        {
            // The section domains are changed along with the tree's, because the walk decodes the
            // top tree from one and each section tree from the other.
            section.m_domain.m_min.setComponent<3>(w[0]);
            section.m_domain.m_max.setComponent<3>(w[1]);
        }
        EXPECT_TRUE(want == answers(w[0])) << w[0];
    }
}

// A small box's keys fit the caller's own storage (the collision agent's local array of 128): the query asks
// the heap for nothing, so a refusing heap changes nothing and reports nothing.
TEST(zvpBvCompressedMeshShapeQueries, SmallAnswerInTheCallersStorageTakesNoHeap)
{
    BuiltShape built(40, 0, 0, 5);
    const Shape& s = *built.m_shape;
    const zvAabb box = boxAround(zvVector4f(20.5f, 0.0f, 20.5f), 0.6f);
    zvArray<zvpShapeKey> expected;
    // The expected keys are fetched before the recording heap is installed, so the growth of this
    // array is not counted against the query.
    s.queryAabb(box, expected);
    ASSERT_GT(expected.getSize(), 0);
    ASSERT_LT(expected.getSize(), 64);
    zvTest::ScopedRecordingHeap recording;
    {
        zvLocalArray<zvpShapeKey> hits(128);
        s.queryAabb(box, hits);
        EXPECT_FALSE(hits.wasReallocated());
        EXPECT_TRUE(std::equal(hits.begin(), hits.end(), expected.begin(), expected.end()));
    }
    EXPECT_EQ(0u, recording.m_events.size()) << "heap blocks asked for by a query answered in local storage";
}
