/*
 * Checks a binary tree of planes that divides space into IN and OUT leaves: its node pool, its
 * plane choice, its builders and the passes that shrink, copy, renumber and print it. The left
 * child of a node is the side behind its plane and the right child the side in front, and the
 * expectations rest on that. The polygon builders draw candidate planes from a seeded generator,
 * so the tests replay the seed in a model or assert what holds whatever the draws. Plane ids can
 * carry a flip bit, and a body's own planes start at id 6.
 */
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    typedef zvcdPlanarSolid Solid;
    typedef Solid::Node Node;
    // ORed into a plane id to mean the same plane facing the other way; the id without this bit is
    // the index into the collection.
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const zvUint32 NO_NODE = Solid::INVALID_NODE_ID;
    const zvUint32 NO_PLANE = zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID;

    const Node& node(const Solid& s, zvUint32 id)
    {
        return (*s.getNodes())[int(id)];
    }

    int freeListLength(const Solid& s)
    {
        int n = 0;
        // The bound on n ends the walk if the links run in a circle: with 3 slots it stops at 4, a
        // length no proper list can have.
        for (zvUint32 id = s.getNodes()->m_firstFreeNodeId; id != NO_NODE && n <= s.getNodes()->getSize();
             id = node(s, id).m_nextFreeNodeId)
        {
            n++;
        }
        return n;
    }

    /// The builders' result as words, for comparing two builds.
    std::vector<zvUint32> words(const Solid& s)
    {
        // Slot numbers count as well as shape, since the nodes follow in array order: equal trees
        // laid out differently compare unequal. m_data and the free links are left out.
        std::vector<zvUint32> w;
        w.push_back(s.getRootNodeId());
        for (int i = 0; i < s.getNodes()->getSize(); i++)
        {
            const Node& n = (*s.getNodes())[i];
            const zvUint32 r[] = {n.m_parent, n.m_left, n.m_right, n.m_planeId, n.m_typeAndFlags};
            w.insert(w.end(), r, r + 5);
        }
        return w;
    }
} // namespace

TEST(PlanarSolid, NodeRecordAndStorage)
{
    static_assert(sizeof(Node) == 28, "seven words");
    const Node fresh;
    EXPECT_EQ(fresh.m_parent, NO_NODE);
    EXPECT_EQ(fresh.m_typeAndFlags, zvUint32(Solid::NODE_TYPE_FREE));

    Solid::NodeStorage storage;
    const zvUint32 a = storage.allocateNode(), b = storage.allocateNode(), c = storage.allocateNode();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(c, 2u);
    // LIFO: the last freed comes back first.
    storage.freeNode(a);
    storage.freeNode(b);
    EXPECT_EQ(storage[int(b)].m_typeAndFlags, zvUint32(Solid::NODE_TYPE_FREE));
    EXPECT_EQ(storage.allocateNode(), b);
    EXPECT_EQ(storage.allocateNode(), a);
    EXPECT_EQ(storage.m_firstFreeNodeId, NO_NODE);
    // With the free list empty the pool has to grow: slots 0 to 2 are in use, so the new id is 3.
    EXPECT_EQ(storage.allocateNode(), 3u);

    // Ids outside the array or invalid are reported and refused.
    zvTest::MessageCapture capture;
    EXPECT_EQ(storage.getNode(NO_NODE), nullptr);
    EXPECT_TRUE(capture.contains("m_value != (TYPE)INVALID_VALUE"));
    EXPECT_EQ(storage.getNode(40), nullptr);
    EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    // A refused free must not touch the list head, or the next allocation would hand out slot 40
    // of a pool of four.
    storage.freeNode(40);
    EXPECT_EQ(storage.m_firstFreeNodeId, NO_NODE);
    EXPECT_FALSE(storage.haveEqualLeafChildren(NO_NODE));
}

TEST(PlanarSolid, PickSplitPlaneScoresFrontMinusEightTimesCut)
{
    // Faces of [10, 20]^3 at positions 0-5; the planes: the six face planes
    // (nothing in front, nothing cut), x = 15 (one face in front, four cut),
    // x = 5 facing +x (all six in front) and x = 15 facing -x (one in front, four cut).
    zvTest::PlanarBody body;
    body.addBox({10, 10, 10}, {20, 20, 20});
    const zvUint32 mid = body.addPlane(1, 0, 0, -15);
    const zvUint32 low = body.addPlane(1, 0, 0, -5);
    std::vector<zvUint32> planes;
    // The order matters: candidate k passes over the polygon at position k, so the six face planes
    // stand at the positions of their own faces.
    for (int b = 0; b < 6; b++)
        planes.push_back(body.m_geometry->getPolygons()->getPolygon(body.m_polygons[b]).getSupportPlaneId());
    planes.push_back(mid);
    planes.push_back(low);
    planes.push_back(mid | FLIP);
    // For x = 15 the score is 1 - 8 * 4 = -31, for x = 5 it is 6 - 8 * 0 = 6.
    const int scores[] = {0, 0, 0, 0, 0, 0, -31, 6, -31};

    // One polygon at position 0: candidate 0 skips it (score 0), candidate 1
    // scores it in front (score 1).
    const std::vector<zvUint32> pair = {low, low};
    const int pairScores[] = {0, 1};

    struct Case
    {
        const std::vector<zvUint32>* planes;
        const int* scores;
        int numPolygons;
    };
    const Case cases[] = {{&planes, scores, 6}, {&pair, pairScores, 1}};
    for (const Case& c : cases)
    {
        for (zvUint32 seed = 0; seed < 40; seed++)
        {
            zvPseudoRandomGenerator rng(seed), model(seed);
            const int m = int(c.planes->size());
            // One above the smallest int and so below each score in the tables: the first draw is
            // taken whatever it scores.
            int expected = -1, best = int(0x80000001u);
            for (int d = 0; d < 5; d++)
            {
                const int k = int(model.getRand32() % zvUint32(m));
                // Strictly greater, so among equal scores the earliest draw wins. With the nine
                // planes, draws of 2, 7, 0, 7, 4 score 0, 6, 0, 6, 0 and the answer is 7.
                if (c.scores[k] > best)
                {
                    best = c.scores[k];
                    expected = k;
                }
            }
            EXPECT_EQ(
                Solid::pickSplitPlane(body.m_geometry, rng, c.planes->data(), m, body.m_polygons.data(), c.numPolygons),
                expected)
                << seed;
            // Exactly five draws per call.
            EXPECT_EQ(rng.getRand32(), model.getRand32()) << seed;
        }
    }

    zvPseudoRandomGenerator rng(13);
    EXPECT_EQ(Solid::pickSplitPlane(body.m_geometry, rng, planes.data(), 1, body.m_polygons.data(), 6), 0);

    // No plane: reported, -1, and the generator untouched.
    zvTest::MessageCapture capture;
    // Two generators of one seed: if the refused call had drawn, their next numbers would differ.
    zvPseudoRandomGenerator before(13), after(13);
    EXPECT_EQ(Solid::pickSplitPlane(body.m_geometry, after, planes.data(), 0, body.m_polygons.data(), 6), -1);
    EXPECT_TRUE(capture.contains("numPlanes > 0"));
    EXPECT_EQ(after.getRand32(), before.getRand32());
}

// A face plane of a convex body has the rest of the body behind it, so whichever plane is drawn,
// its front is empty and becomes an OUT leaf while the other faces go left. Six planes make six
// such steps and end in one IN leaf: 6 + 1 = 7 leaves at a depth of 6.
TEST(PlanarSolid, BoxFacesGiveOneChainOfOutLeaves)
{
    zvTest::PlanarBody body;
    body.addBox({100, 200, 300}, {400, 500, 600});
    Solid solid(body.m_planes);
    zvPseudoRandomGenerator rng(13);
    solid.buildFromBoundaryPolygons(body.m_geometry, rng, body.supportPlanes(), body.polygonIds(), false);

    EXPECT_EQ(solid.countNodesOfType(Solid::NODE_TYPE_INTERNAL), 6);
    EXPECT_EQ(solid.countNodesOfType(Solid::NODE_TYPE_OUT), 6);
    EXPECT_EQ(solid.countNodesOfType(Solid::NODE_TYPE_IN), 1);
    EXPECT_EQ(solid.countLeaves(), 7);
    EXPECT_EQ(solid.computeMaxDepth(), 6);
    EXPECT_FALSE(solid.isEmpty());
    zvUint32 id = solid.getRootNodeId();
    EXPECT_EQ(node(solid, id).m_parent, NO_NODE);
    std::vector<zvUint32> seenPlanes;
    for (int depth = 0; depth < 6; depth++)
    {
        const Node& n = node(solid, id);
        // ASSERT and not EXPECT, because the child ids of a leaf are no valid indices for the
        // lines below.
        ASSERT_EQ(n.m_typeAndFlags, zvUint32(Solid::NODE_TYPE_INTERNAL)) << depth;
        seenPlanes.push_back(n.m_planeId);
        const Node& right = node(solid, n.m_right);
        EXPECT_EQ(right.m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
        EXPECT_EQ(right.m_parent, id);
        EXPECT_EQ(right.m_planeId, NO_PLANE);
        EXPECT_EQ(right.m_data, 0u);
        EXPECT_EQ(node(solid, n.m_left).m_parent, id);
        id = n.m_left;
    }
    EXPECT_EQ(node(solid, id).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_IN));
    // The draws decide the order along the chain, so only distinctness is checked. std::unique
    // compares neighbours, hence the sort; it returns the end when no plane was used twice.
    std::sort(seenPlanes.begin(), seenPlanes.end());
    EXPECT_EQ(std::unique(seenPlanes.begin(), seenPlanes.end()), seenPlanes.end());
}

TEST(PlanarSolid, SeededBuildsAreRepeatable)
{
    // Four disjoint boxes sharing planes: polygons get split on the way.
    std::vector<zvUint32> first;
    for (int run = 0; run < 2; run++)
    {
        // A new body per run, since a build can cut polygons in the geometry it is given and the
        // second run has to start from the same input.
        zvTest::PlanarBody body;
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                body.addBox({10 + 30 * i, 10 + 30 * j, 10}, {30 + 30 * i, 30 + 30 * j, 20 + 5 * i});
        Solid solid(body.m_planes);
        zvPseudoRandomGenerator rng(13);
        solid.buildFromBoundaryPolygons(body.m_geometry, rng, body.supportPlanes(), body.polygonIds(), false);
        // One IN leaf per box: the gaps of 10 keep two boxes from sharing a leaf, and a split
        // through the inside of a box would raise the count.
        EXPECT_EQ(solid.countNodesOfType(Solid::NODE_TYPE_IN), 4) << run;
        if (run == 0)
            first = words(solid);
        else
            EXPECT_EQ(words(solid), first);
    }
}

namespace
{
    /// The planes of the splits a build makes when every node draws its
    /// candidates and scores them over its own polygons, in the builder's
    /// order (the side in front first).
    void drawnSplits(zvcdPlanarGeometry* geometry, zvPseudoRandomGenerator& rng, std::vector<zvUint32> planes,
                     const std::vector<zvUint32>& polys, bool coplanar, std::vector<zvUint32>& splits)
    {
        // k is a position in the list and not a plane id, so the model matches the builder only
        // while both keep candidates and polygons in the same order.
        const int k =
            Solid::pickSplitPlane(geometry, rng, planes.data(), int(planes.size()), polys.data(), int(polys.size()));
        // Needs a function that returns void, which is why the splits come back through a
        // parameter. On failure it leaves this level of the recursion only.
        ASSERT_GE(k, 0);
        const zvUint32 split = planes[k];
        // Taken out so that no node below splits by it again. The list is this call's own copy, so
        // the caller's other branch is not affected.
        planes.erase(planes.begin() + k);
        splits.push_back(split);
        // sides[0] lies behind the split, sides[1] in front. Polygons on the plane itself go to
        // neither, as this split uses them up.
        std::vector<zvUint32> sides[2];
        for (zvUint32 q : polys)
        {
            const auto o = geometry->classify(q, split);
            if (o == zvcdPlanarGeometryPredicates::INTERSECT)
            {
                zvUint32 in = 0, out = 0;
                geometry->split(q, split, in, out);
                sides[0].push_back(in);
                sides[1].push_back(out);
            }
            else if (o != zvcdPlanarGeometryPredicates::ON_PLANE)
            {
                // The comparison yields 1 for in front and 0 for behind, so it serves as the
                // index.
                sides[o == zvcdPlanarGeometryPredicates::IN_FRONT_OF].push_back(q);
            }
        }
        // Both branches draw from the same generator, so visiting the side behind first would feed
        // the subtrees other numbers than the builder's.
        for (int side = 1; side >= 0; side--)
        {
            if (sides[side].empty())
                continue;
            std::vector<zvUint32> left = planes;
            // A boundary build offers a side only the planes its own polygons still use; the
            // filter walks planes and not used, which keeps the candidates in order. A coplanar
            // build passes the whole remaining list on.
            if (!coplanar)
            {
                zvArray<zvUint32> ids;
                for (zvUint32 q : sides[side])
                    ids.pushBack(q);
                zvArray<int> used;
                geometry->collectPolygonPlanes(ids, used, false);
                left.clear();
                for (zvUint32 p : planes)
                    if (std::find(used.begin(), used.end(), int(p)) != used.end())
                        left.push_back(p);
            }
            // A side with polygons but no planes is a leaf in the builder and draws nothing, so
            // the model must not recurse there either.
            if (!left.empty())
                drawnSplits(geometry, rng, left, sides[side], coplanar, splits);
        }
    }
} // namespace

TEST(PlanarSolid, BuildsChooseTheSplitsOfDrawnPasses)
{
    // Bodies whose trees run in long chains (a convex body: every face has
    // all the others behind it), branch without cuts (disjoint boxes) or cut
    // polygons between chain steps (overlapping bodies), and coplanar squares.
    zvTest::PlanarBody convex, boxes, overlapping, squares;
    convex.addConvexBody(convex.addSpherePlanes(120, 400000.0, 100000.0));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 2; k++)
                boxes.addBox({100 + 1000 * i, 100 + 1000 * j, 100 + 1000 * k},
                             {800 + 1000 * i, 800 + 1000 * j, 800 + 1000 * k});
    overlapping.addConvexBody(overlapping.addSpherePlanes(40, 400000.0, 100000.0));
    overlapping.addConvexBody(overlapping.addSpherePlanes(30, 450000.0, 100000.0));
    overlapping.addBox({300000, 300000, 380000}, {560000, 560000, 420000});
    const zvUint32 z = squares.addPlane(0, 0, 1, -5);
    std::vector<zvUint32> bounds;
    // The x and y planes alternate: bounds[2 * i] is x = 10 * i and bounds[2 * j + 1] is y = 10 *
    // j.
    for (int i = 0; i < 5; i++)
    {
        bounds.push_back(squares.addPlane(1, 0, 0, -10 * i));
        bounds.push_back(squares.addPlane(0, 1, 0, -10 * i));
    }
    // A flipped plane serves as the lower bound. For i = 1, j = 2 the entries 2 and 5, flipped,
    // and 4 and 7 enclose x from 10 to 20 and y from 20 to 30.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            squares.addPolygon(z,
                               {bounds[2 * i] | FLIP, bounds[2 * j + 1] | FLIP, bounds[2 * i + 2], bounds[2 * j + 3]});
    struct Case
    {
        const char* name;
        zvTest::PlanarBody* body;
        bool coplanar;
    };
    const Case cases[] = {{"convex", &convex, false},
                          {"boxes", &boxes, false},
                          {"overlapping", &overlapping, false},
                          {"squares", &squares, true}};
    for (const Case& c : cases)
    {
        // The squares all lie on z, which cannot divide them, so that case offers the ten boundary
        // planes instead of support planes.
        const zvArray<zvUint32> planes = c.coplanar ? zvArray<zvUint32>() : c.body->supportPlanes();
        zvArray<zvUint32> offered = planes;
        if (c.coplanar)
            for (zvUint32 b : bounds)
                offered.pushBack(b);
        for (zvUint32 seed : {13u, 7u})
        {
            // One copy for the builder and one for the model, because each cuts polygons in its
            // own geometry and neither may see the other's pieces.
            zvcdPlanarGeometry* built = zvcdPlanarGeometry::createCopy(*c.body->m_geometry);
            zvcdPlanarGeometry* drawn = zvcdPlanarGeometry::createCopy(*c.body->m_geometry);
            Solid solid(c.body->m_planes);
            zvPseudoRandomGenerator rng(seed), model(seed);
            if (c.coplanar)
                solid.buildFromCoplanarPolygons(built, rng, offered, c.body->polygonIds());
            else
                solid.buildFromBoundaryPolygons(built, rng, offered, c.body->polygonIds(), false);
            std::vector<zvUint32> expected, actual;
            drawnSplits(drawn, model, std::vector<zvUint32>(offered.begin(), offered.end()), c.body->m_polygons,
                        c.coplanar, expected);
            // Internal nodes are read in slot order, so a match also requires that the builder
            // takes slots in the order of its splits, the front subtree first.
            for (int i = 0; i < solid.getNodes()->getSize(); i++)
                if (node(solid, zvUint32(i)).m_typeAndFlags == Solid::NODE_TYPE_INTERNAL)
                    actual.push_back(node(solid, zvUint32(i)).m_planeId);
            EXPECT_EQ(actual, expected) << c.name << " " << seed;
            zvArray<zvUint32> builtPolys, drawnPolys;
            built->collectAllPolygons(builtPolys);
            drawn->collectAllPolygons(drawnPolys);
            // A cut that only one of the two makes would show here as an extra polygon.
            EXPECT_EQ(builtPolys.getSize(), drawnPolys.getSize()) << c.name;
            // Keeps the comparison from passing on two nearly empty lists.
            EXPECT_GT(expected.size(), size_t(10)) << c.name;
            built->removeReference();
            drawn->removeReference();
        }
    }
}

TEST(PlanarSolid, RefusedBlocksDropPendingSidesWithoutReadingPastThem)
{
    // The heap refuses every block after the first n of a build: a pending
    // side whose lists cannot be taken back off the work stack is left out
    // (the array reports the refusal) instead of being copied past the lists.
    zvTest::PlanarBody body;
    body.addConvexBody(body.addSpherePlanes(30, 400000.0, 100000.0));
    // Made before the heap is swapped, so the refusals fall on what the build itself allocates.
    const zvArray<zvUint32> planes = body.supportPlanes(), polys = body.polygonIds();
    // Each round lets one more allocation through before the first refusal, from 0 up to 119.
    for (int n = 0; n < 120; n++)
    {
        zvTest::MessageCapture capture;
        {
            // Everything the build grows comes from this heap and goes back to it: a block of one
            // heap freed into another would never reach the system.
            zvTest::FailingAllocator refusing;
            zvTest::ScopedHeap heap(refusing);
            // Copied before the limit is set, so the build has a complete geometry for each n.
            zvcdPlanarGeometry* geometry = zvcdPlanarGeometry::createCopy(*body.m_geometry);
            {
                Solid solid(body.m_planes);
                zvPseudoRandomGenerator rng(13);
                refusing.setAllocationsBeforeFailure(n);
                solid.buildFromBoundaryPolygons(geometry, rng, planes, polys, false);
                // Lifted again before the solid and the geometry are released, so the limit covers
                // the build alone.
                refusing.setAllocationsBeforeFailure(0x7FFFFFFF);
            }
            geometry->removeReference();
        }
        // Reading past a list would trip the array's bounds check and leave this text. Other
        // reports, such as the refusal itself, are allowed.
        EXPECT_FALSE(capture.contains("i >= 0 && i < m_size")) << n;
    }
}

TEST(PlanarSolid, CoplanarPolygonsFacingAgainstTheSplitGiveOutBehindInFront)
{
    zvTest::PlanarBody body;
    const zvUint32 z = body.addPlane(0, 0, 1, -50);
    const zvUint32 x0 = body.addPlane(-1, 0, 0, 10), x1 = body.addPlane(1, 0, 0, -20);
    const zvUint32 y0 = body.addPlane(0, -1, 0, 10), y1 = body.addPlane(0, 1, 0, -20);
    // Seen from below (the flipped plane's front) the corners run the other way.
    body.addPolygon(z | FLIP, {x0, y1, x1, y0});
    zvArray<zvUint32> planes;
    // Offered unflipped while the polygon uses z | FLIP, so the split and the polygon face
    // opposite ways.
    planes.pushBack(z);
    Solid solid(body.m_planes);
    zvPseudoRandomGenerator rng(13);
    solid.buildFromBoundaryPolygons(body.m_geometry, rng, planes, body.polygonIds(), false);
    const Node& root = node(solid, solid.getRootNodeId());
    EXPECT_EQ(root.m_planeId, z);
    // The polygon faces down, so the solid lies above z = 50. That is the front of the split
    // plane, which makes the right child IN and the left one OUT, the reverse of the box faces.
    EXPECT_EQ(node(solid, root.m_left).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
    EXPECT_EQ(node(solid, root.m_right).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_IN));
}

TEST(PlanarSolid, SideWithoutRemainingPlanesGetsALeaf)
{
    // Only the +x face's plane is offered: after it the five other faces
    // share no plane left, which used to reach a draw modulo 0.
    zvTest::PlanarBody body;
    body.addBox({10, 10, 10}, {20, 20, 20});
    const zvUint32 px = body.m_geometry->getPolygons()->getPolygon(body.m_polygons[0]).getSupportPlaneId();
    zvArray<zvUint32> planes;
    planes.pushBack(px);
    Solid solid(body.m_planes);
    zvPseudoRandomGenerator rng(13);
    zvTest::MessageCapture capture;
    solid.buildFromBoundaryPolygons(body.m_geometry, rng, planes, body.polygonIds(), false);
    // The report comes from the side behind, which still has five polygons. The absence of the
    // other message shows that pickSplitPlane was not called with an empty list.
    EXPECT_TRUE(capture.contains("backPlaneIds.getSize()"));
    EXPECT_FALSE(capture.contains("numPlanes > 0"));
    const Node& root = node(solid, solid.getRootNodeId());
    EXPECT_EQ(root.m_planeId, px);
    // Polygons left over behind the plane make that side IN; nothing lies in front of x = 20, so
    // that side is OUT.
    EXPECT_EQ(node(solid, root.m_left).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_IN));
    EXPECT_EQ(node(solid, root.m_right).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
    EXPECT_EQ(solid.getNodes()->getSize(), 3);

    // An empty caller list is reported and builds nothing.
    Solid empty(body.m_planes);
    capture.clear();
    empty.buildFromBoundaryPolygons(body.m_geometry, rng, zvArray<zvUint32>(), body.polygonIds(), false);
    EXPECT_TRUE(capture.contains("entry.m_numPolygonIds && entry.m_numPlaneIds"));
    // With no polygon sorted by any plane the solid gets no root, and that is what isValid
    // reports.
    EXPECT_FALSE(empty.isValid());
}

TEST(PlanarSolid, CoplanarBuilderCoversThePolygons)
{
    // Two unit squares of z = 5 side by side, split by their boundary planes:
    // IN leaves exactly where a square lies.
    zvTest::PlanarBody body;
    const zvUint32 z = body.addPlane(0, 0, 1, -5);
    // The minus sign puts x >= 0 behind x0, and y0 works alike, so a square is what lies behind
    // all of its four bounds.
    const zvUint32 x0 = body.addPlane(-1, 0, 0, 0), x1 = body.addPlane(1, 0, 0, -10), x2 = body.addPlane(1, 0, 0, -20);
    const zvUint32 y0 = body.addPlane(0, -1, 0, 0), y1 = body.addPlane(0, 1, 0, -10);
    body.addPolygon(z, {x0, y0, x1, y1});
    // x1 bounds both squares; the second takes it flipped to get the side x >= 10.
    body.addPolygon(z, {x1 | FLIP, y0, x2, y1});
    zvArray<zvUint32> planes;
    for (zvUint32 p : {x0, x1, x2, y0, y1})
        planes.pushBack(p);
    Solid solid(body.m_planes);
    zvPseudoRandomGenerator rng(13);
    solid.buildFromCoplanarPolygons(body.m_geometry, rng, planes, body.polygonIds());
    // Merges sibling leaves of one type. The squares can still end as two IN leaves when x1 splits
    // above other planes, hence the check for at least one and not exactly one.
    solid.collapseEqualLeaves();
    // Every IN leaf's region lies inside [0, 20] x [0, 10]: behind x0, x2,
    // y0 and y1 along its path, whichever order the draws chose.
    EXPECT_GE(solid.countNodesOfType(Solid::NODE_TYPE_IN), 1);
    for (int i = 0; i < solid.getNodes()->getSize(); i++)
    {
        const Node& leaf = (*solid.getNodes())[i];
        // This also passes over slots the collapse has freed, which stay in the array.
        if (leaf.m_typeAndFlags != Solid::NODE_TYPE_IN)
            continue;
        std::vector<zvUint32> behind;
        // Climbs from the leaf to the root with c one step below p. If c is the left child of p,
        // the leaf lies behind the plane of p.
        for (zvUint32 c = zvUint32(i), p = leaf.m_parent; p != NO_NODE; c = p, p = node(solid, p).m_parent)
        {
            if (node(solid, p).m_left == c)
                behind.push_back(node(solid, p).m_planeId);
            else
                EXPECT_NE(node(solid, p).m_planeId, x2) << "an IN leaf beyond x = 20";
        }
        // x2 is not demanded on the path, since a leaf behind x1 already ends at x = 10; x1 itself
        // may be passed on either side.
        for (zvUint32 bound : {x0, y0, y1})
            EXPECT_NE(std::find(behind.begin(), behind.end(), bound), behind.end());
    }
}

TEST(PlanarSolid, Simplifications)
{
    // These solids have no plane collection, and nothing here looks a plane up, so 7 and 8 serve
    // as mere labels.
    const zvUint32 planes[] = {7, 8};
    {
        Solid s(ZV_NULL);
        // No planes means no root, and both passes then have to return 0 instead of starting from
        // an invalid id.
        s.buildConvex(planes, 0);
        EXPECT_FALSE(s.isValid());
        EXPECT_EQ(s.getNodes()->getSize(), 0);
        EXPECT_EQ(s.collapseEqualLeaves(), 0);
        EXPECT_EQ(s.removeUnknownLeaves(), 0);
    }
    {
        Solid s(ZV_NULL);
        s.buildConvex(planes, 1);
        const Node& root = node(s, s.getRootNodeId());
        EXPECT_EQ(root.m_planeId, 7u);
        EXPECT_EQ(node(s, root.m_left).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_IN));
        EXPECT_EQ(node(s, root.m_right).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
        EXPECT_EQ(s.collapseEqualLeaves(), 0);
        (*s.getNodes())[int(root.m_left)].m_typeAndFlags = Solid::NODE_TYPE_OUT;
        // With both children OUT the split decides nothing: the root becomes an OUT leaf itself
        // and its two children go to the free list.
        EXPECT_EQ(s.collapseEqualLeaves(), 1);
        EXPECT_EQ(node(s, s.getRootNodeId()).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(freeListLength(s), 2);
        EXPECT_EQ(s.countLeaves(), 1);
        // The freed slots are still in the array but no longer part of the tree, so they are not
        // counted.
        EXPECT_EQ(s.countNodesOfType(Solid::NODE_TYPE_FREE), 0);
        EXPECT_EQ(s.collapseEqualLeaves(), 0);
    }
    {
        Solid s(ZV_NULL);
        s.buildConvex(planes, 1);
        (*s.getNodes())[1].m_typeAndFlags = Solid::NODE_TYPE_UNKNOWN;
        // An unknown leaf goes together with its parent, and the sibling moves up. Here the parent
        // is the root, so node 2 becomes the root and must lose its parent link.
        EXPECT_EQ(s.removeUnknownLeaves(), 1);
        EXPECT_EQ(s.getRootNodeId(), 2u);
        EXPECT_EQ(node(s, 2).m_parent, NO_NODE);
        EXPECT_EQ(node(s, 2).m_typeAndFlags, zvUint32(Solid::NODE_TYPE_OUT));
        EXPECT_EQ(freeListLength(s), 2);
        s.compactNodes();
        EXPECT_EQ(s.getNodes()->getSize(), 1);
        EXPECT_EQ(s.getRootNodeId(), 0u);
    }
    {
        // Nodes: 0 root, 1 inner (left), 2 OUT, 3 IN, 4 OUT; an unknown 3
        // removes 1 and 3, the compaction keeps 0, 2, 4 in order.
        Solid s(ZV_NULL);
        s.buildConvex(planes, 2);
        (*s.getNodes())[3].m_typeAndFlags = Solid::NODE_TYPE_UNKNOWN;
        (*s.getNodes())[4].m_data = 44;
        (*s.getNodes())[2].m_data = 22;
        // Leaf 4 takes the place of node 1 as the root's left child.
        EXPECT_EQ(s.removeUnknownLeaves(), 1);
        EXPECT_EQ(s.countLeaves(), 2);
        s.compactNodes();
        EXPECT_EQ(s.getNodes()->getSize(), 3);
        EXPECT_EQ(s.getNodes()->m_firstFreeNodeId, NO_NODE);
        EXPECT_EQ(s.getNodes()->m_storage.getCapacity(), 3);
        // Slot 0 stays, 2 becomes 1 and 4 becomes 2, so the left link reads 2 and the right one 1.
        // The values 22 and 44 show that each leaf's data moved along with it.
        EXPECT_EQ(node(s, 0).m_left, 2u);
        EXPECT_EQ(node(s, 0).m_right, 1u);
        EXPECT_EQ(node(s, 1).m_data, 22u);
        EXPECT_EQ(node(s, 2).m_data, 44u);
        EXPECT_EQ(node(s, 2).m_parent, 0u);
        EXPECT_EQ(node(s, 1).m_parent, 0u);

        // The copy owns its nodes.
        Solid copy(s);
        EXPECT_NE(copy.getNodes(), s.getNodes());
        EXPECT_EQ(words(copy), words(s));
        s.clear();
        EXPECT_FALSE(s.isValid());
        EXPECT_EQ(copy.getNodes()->getSize(), 3);
    }
}

TEST(PlanarSolid, ACopyUnderAnExhaustedHeapIsWholeOrNull)
{
    const zvUint32 planes[] = {0, 2 | FLIP, 4};
    Solid built(ZV_NULL);
    built.buildConvex(planes, 3);
    // A solid without a tree is a source too: its copy must still come with node storage of its
    // own.
    Solid cleared(ZV_NULL);
    cleared.buildConvex(planes, 3);
    cleared.clear();
    for (const Solid* source : {&built, &cleared})
    {
        SCOPED_TRACE(testing::Message() << "valid " << source->isValid());
        // Moves the first refused allocation one further each round. The loop has no bound of its
        // own and ends when a copy gets by without a refusal.
        for (int first = 0;; first++)
        {
            SCOPED_TRACE(testing::Message() << "first refused " << first);
            // Built over the current heap, so the copy's blocks can be given back after the scope
            // has ended.
            zvTest::RefuseFromAllocator refusing(zvMemoryRouter::getInstance().heap());
            refusing.m_first = first;
            zvTest::MessageCapture capture;
            Solid* copy;
            {
                zvTest::ScopedHeap scope(refusing);
                copy = Solid::createCopy(*source);
            }
            if (copy == ZV_NULL)
            {
                continue;
            }
            ASSERT_NE(copy->getNodes(), nullptr);
            EXPECT_NE(copy->getNodes(), source->getNodes());
            EXPECT_EQ(words(*copy), words(*source));
            copy->removeReference();
            // At most first allocations were asked for, so none was refused and a higher value
            // would only repeat this round.
            if (refusing.m_count <= first)
            {
                break;
            }
        }
    }
}

TEST(PlanarSolid, PlaneIdsFollowOffsetsAndRemaps)
{
    zvTest::PlanarBody body;
    const zvUint32 a = body.addPlane(1, 0, 0, -10); // 6
    const zvUint32 b = body.addPlane(0, 1, 0, -10); // 7
    const zvUint32 c = body.addPlane(0, 0, 1, -10); // 8
    const zvUint32 ids[] = {2, a | FLIP, b, c | FLIP};
    Solid solid(body.m_planes);
    // The four planes form the chain of slots 0, 1, 3 and 5, each node taking its left child
    // before its right one; slots 2, 4 and 6 are OUT leaves.
    solid.buildConvex(ids, 4);

    {
        Solid moved(solid);
        // Ids from 6 up move by 10 and keep their flip bit, so 6 | FLIP becomes 16 | FLIP. The
        // first six ids stay, and so does NO_PLANE in the leaves, which is no index.
        moved.offsetPlaneIds(10);
        EXPECT_EQ(node(moved, 0).m_planeId, 2u);
        EXPECT_EQ(node(moved, 2).m_planeId, NO_PLANE);
        EXPECT_EQ(node(moved, 1).m_planeId, 16u | FLIP);
        EXPECT_EQ(node(moved, 3).m_planeId, 17u);
        EXPECT_EQ(node(moved, 5).m_planeId, 18u | FLIP);
        zvBitField used(32, 0);
        // Bits 0 to 5 come out set although the tree uses just plane 2 of them. A flipped id marks
        // its bare index: 18 | FLIP sets bit 18.
        moved.markUsedPlanes(used);
        for (int i = 0; i < 32; i++)
            EXPECT_EQ(used.get(i) != 0, i <= 5 || i == 16 || i == 17 || i == 18) << i;
    }

    // Null table: only the collection changes.
    zvcdPlanarGeometryPlanesCollection* other = new zvcdPlanarGeometryPlanesCollection();
    {
        Solid s(solid);
        s.setPlanesCollection(other, ZV_NULL, false);
        EXPECT_EQ(s.getPlanesCollection(), other);
        EXPECT_EQ(other->getReferenceCount(), 2);
        EXPECT_EQ(words(s), words(solid));
    }
    EXPECT_EQ(other->getReferenceCount(), 1);

    // The new collection holds -a at 6 and c at 7; b is missing.
    other->accessPlanes().pushBack(zvTest::flippedPlanarPlane(body.m_planes->getPlane(int(a))));
    other->accessPlanes().pushBack(body.m_planes->getPlane(int(c)));
    {
        zvArray<int> remap;
        // Indexed by old id: 0 to 5 stay, a (6) goes to 6, b (7) has no counterpart and c (8) goes
        // to 7.
        for (int v : {0, 1, 2, 3, 4, 5, 6, -1, 7})
            remap.pushBack(v);
        Solid s(solid);
        zvTest::MessageCapture capture;
        s.setPlanesCollection(other, &remap, false);
        EXPECT_TRUE(capture.contains("newPlaneId.isValid()"));
        EXPECT_EQ(node(s, 0).m_planeId, 2u);
        // The table gives the index and the planes decide the facing. a | FLIP means -a, which is
        // just what slot 6 holds, so the flag drops; c is stored unchanged, so c | FLIP becomes 7
        // | FLIP.
        EXPECT_EQ(node(s, 1).m_planeId, 6u); // -a is stored as it is used
        EXPECT_EQ(node(s, 3).m_planeId, b);  // kept, not indexed with -1
        EXPECT_EQ(node(s, 5).m_planeId, 7u | FLIP);
        EXPECT_EQ(other->getNumPlanes(), 8);

        Solid t(solid);
        // With true the missing b is appended as plane 8 and the caller's table is updated. This
        // has to follow the case above, which relies on remap and other being unchanged.
        t.setPlanesCollection(other, &remap, true);
        EXPECT_EQ(other->getNumPlanes(), 9);
        EXPECT_EQ(remap[7], 8);
        EXPECT_EQ(node(t, 3).m_planeId, 8u);
        EXPECT_EQ(node(t, 1).m_planeId, 6u);
    }
    other->removeReference();
}

TEST(PlanarSolid, PrintNodesReportsEverySlot)
{
    const zvUint32 ids[] = {7 | FLIP};
    Solid solid(ZV_NULL);
    solid.buildConvex(ids, 1);
    (*solid.getNodes())[2].m_data = 5;
    // Freeing changes the type but keeps parent and data, and the dump below shows them for the
    // free slot.
    solid.getNodes()->freeNode(2);
    zvTest::MessageCapture capture;
    solid.printNodes();
    EXPECT_EQ(capture.count("Node "), 3);
    EXPECT_TRUE(
        capture.contains("Node 0. Parent -1, Left 1, Right 2, PlaneId = 268435457 (1), Data = 0, Type = 0x00000000"));
    // An invalid node id prints as -1, while an invalid plane id prints as its plain number.
    EXPECT_TRUE(capture.contains(
        "Node 1. Parent 0, Left -1, Right -1, PlaneId = 268435455 (268435455), Data = 0, Type = 0x00000001"));
    EXPECT_TRUE(capture.contains("Node 2. Parent 0, Left -1, Right -1, PlaneId = 268435455 (268435455), Data = 5, "
                                 "Type = 0x0000000F"));
}
