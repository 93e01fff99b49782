/*
 * These tests check a planar CSG operand, that is a solid, a boundary geometry, regions and
 * dangling geometry that have to agree on one planes collection. The first ones cover setters,
 * material sources, copies and plane renumbering on a small Fixture. The others repeat one
 * operation while a different heap request is refused in each round, and then require a complete
 * result or a reported failure. Such a round prepares fresh state on the normal heap, runs the
 * operation with the refusing one, and inspects the outcome after the normal heap is back.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestBodies.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestRefusals.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarSolid Solid;

    /// A body on plane 9 of a 12-plane collection: a polygon on it (the
    /// boundary), a copy (the dangling geometry) and the solid behind it.
    struct Fixture
    {
        Fixture() : op(new Operand())
        {
            // The planes differ in normal (1, k, 7) and in offset. The body already has six
            // planes, so these get ids 6 to 11 and the one for k = 3 is 6 + 3 = 9.
            for (int k = 0; k < 6; k++)
                planes.push_back(body.addPlane(1, k, 7, -1000 * (k + 1)));
            const zvUint32 nine = planes[3];
            EXPECT_EQ(nine, 9u);
            body.addClippedPolygon(nine, {}, 2);
            // The copy is made on the body's own planes collection, so the plane ids in the copied
            // polygons mean the same planes.
            dangling = new zvcdPlanarGeometry(body.m_planes);
            zvArray<zvUint32> ids, out;
            body.m_geometry->collectAllPolygons(ids);
            dangling->appendPolygonsFrom(*body.m_geometry, ids, false, out, 0);
            solid = new Solid(body.m_planes);
            // One plane is enough for a solid here: it is the unbounded half-space behind plane 9.
            solid->buildConvex(&nine, 1);
            op->setGeometry(body.m_geometry);
            op->setDanglingGeometry(dangling);
            op->setSolid(solid);
        }
        // The fixture gives back the references it got from new. The body is a member, so it is
        // destroyed only after this has run and its planes are still there for the releases.
        ~Fixture()
        {
            op->removeReference();
            solid->removeReference();
            dangling->removeReference();
        }
        zvTest::PlanarBody body;
        std::vector<zvUint32> planes;
        zvcdPlanarGeometry* dangling;
        Solid* solid;
        Operand* op;
    };

    // Plane ids used by the geometry's polygons, supports and bounds alike. Callers compare the
    // list exactly, so both its order and the absence of repeated ids are part of what they check.
    std::vector<zvUint32> planesOf(const zvcdPlanarGeometry& g)
    {
        zvArray<zvUint32> ids;
        g.collectAllPolygons(ids);
        zvArray<int> indices;
        g.collectPolygonPlanes(ids, indices, true);
        return std::vector<zvUint32>(indices.begin(), indices.end());
    }
} // namespace

TEST(PlanarCsgOperand, MembersAgreeOnOnePlanesCollection)
{
    Fixture f;
    // With no member set, the plane operations have nothing to work on and must simply return.
    // Dangling geometry does not count as a source of the collection, so the answer stays null
    // after it is set.
    Operand* empty = new Operand();
    EXPECT_EQ(empty->getPlanesCollection(), nullptr);
    empty->offsetPlaneIds(3);
    empty->removeUnusedPlanes();
    empty->setDanglingGeometry(f.dangling);
    EXPECT_EQ(empty->getPlanesCollection(), nullptr);
    empty->removeReference();

    // The solid first, then the geometry, then the regions.
    zvTest::PlanarBody other;
    Operand* o = new Operand();
    zvcdPlanarGeometry* g = new zvcdPlanarGeometry(other.m_planes);
    // These regions were made from the fixture's solid, so with nothing else set the operand
    // answers with the fixture's planes.
    o->setRegions(f.op->getOrCreateRegions(false, false));
    EXPECT_EQ(o->getPlanesCollection(), f.body.m_planes);
    o->setSolid(f.solid);
    {
        zvTest::MessageCapture capture;
        // The geometry g is on the other body's planes while the solid is on the fixture's. The
        // setter reports the broken condition and leaves the geometry null.
        o->setGeometry(g);
        EXPECT_TRUE(
            capture.contains("!geom || !m_solid || geom->getPlanesCollection() == m_solid->getPlanesCollection()"));
    }
    EXPECT_EQ(o->getGeometry(), nullptr);
    // Solid and regions both go, so that g is accepted and the collection returned afterwards can
    // only be the one of g.
    o->setSolid(ZV_NULL);
    o->setRegions(ZV_NULL);
    o->setGeometry(g);
    EXPECT_EQ(o->getPlanesCollection(), other.m_planes);
    {
        zvTest::MessageCapture capture;
        o->setSolid(f.solid);
        EXPECT_TRUE(capture.contains(
            "!m_geometry || !solid || m_geometry->getPlanesCollection() == solid->getPlanesCollection()"));
        EXPECT_EQ(o->getSolid(), nullptr);
        // A member set behind the setters' back is reported verbatim.
        o->m_solid = f.solid;
        o->getPlanesCollection();
        EXPECT_TRUE(capture.contains(
            "!m_geometry || !m_solid || (m_geometry->getPlanesCollection() == m_solid->getPlanesCollection())"));
        // Puts the operand back into a consistent state before it is used or released again.
        o->m_solid = ZV_NULL;
    }
    g->removeReference();
    o->removeReference();
}

TEST(PlanarCsgOperand, GeometrySourcesTakeConsecutiveMaterialRanges)
{
    Fixture f;
    zvcdPlanarGeometry* a = new zvcdPlanarGeometry(f.body.m_planes);
    zvcdPlanarGeometry* b = new zvcdPlanarGeometry(f.body.m_planes);
    // The arguments are geometry, number of materials and whether to flip the polygons. The third
    // source uses the same geometry as the first but flipped, which makes it a different source.
    Operand::GeomSource s1(a, 3, false), s2(b, 5, false), s3(a, 2, true);
    // Preset offsets that must not survive: addGeomSource works out the offset itself.
    s1.m_materialOffset = 77;
    s3.m_materialOffset = -4;
    // A source without geometry or with no materials is turned down with a null return and takes
    // no place in the list.
    EXPECT_EQ(f.op->addGeomSource(Operand::GeomSource(ZV_NULL, 2, false)), nullptr);
    EXPECT_EQ(f.op->addGeomSource(Operand::GeomSource(a, 0, false)), nullptr);
    ASSERT_NE(f.op->addGeomSource(s1), nullptr);
    // Already present: geometry a, not flipped, was added as s1. The different material count does
    // not make it a new source.
    EXPECT_EQ(f.op->addGeomSource(Operand::GeomSource(a, 1, false)), nullptr);
    ASSERT_NE(f.op->addGeomSource(s2), nullptr);
    ASSERT_NE(f.op->addGeomSource(s3), nullptr);
    const zvArray<Operand::GeomSource>& sources = f.op->getGeomSources();
    ASSERT_EQ(sources.getSize(), 3);
    // Each offset is the sum of the material counts before it: 0, then 3, then 3 + 5 = 8.
    EXPECT_EQ(sources[0].m_materialOffset, 0);
    EXPECT_EQ(sources[1].m_materialOffset, 3);
    EXPECT_EQ(sources[2].m_materialOffset, 8);
    EXPECT_EQ(sources[2].m_flipPolygons, 1u);

    // Polygons taken from a source carry its offset.
    f.body.m_geometry->getPolygons()->getPolygon(f.body.m_polygons[0]).setMaterialId(1);
    // This source takes the operand's own geometry and becomes number 3, with offset 8 + 2 = 10.
    ASSERT_NE(f.op->addGeomSource(Operand::GeomSource(*f.op, 4)), nullptr);
    zvcdPlanarGeometry* d = new zvcdPlanarGeometry(f.body.m_planes);
    zvArray<zvUint32> ids, scratch;
    f.op->appendSourcePolygons(3, d, 0, ids, scratch);
    ASSERT_EQ(ids.getSize(), 1);
    // The polygon's own material 1 plus the source's offset 10.
    EXPECT_EQ(d->getPolygons()->getPolygon(ids[0]).getMaterialId(), 11u);
    {
        zvTest::MessageCapture capture;
        // There are four sources, so index 4 is one past the end and must be reported.
        f.op->appendSourcePolygons(4, d, 0, ids, scratch);
        EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    }
    // A source on another collection is mapped onto the operand's planes.
    zvTest::PlanarBody other;
    // The same equation as the fixture's plane for k = 3, but in another collection and so under
    // another id.
    const zvUint32 p = other.addPlane(1, 3, 7, -4000);
    other.addClippedPolygon(p, {other.addPlane(1, 0, 0, -5000)}, 0);
    ASSERT_NE(f.op->addGeomSource(Operand::GeomSource(other.m_geometry, 1, false)), nullptr);
    const int numPlanes = f.body.m_planes->getNumPlanes();
    // Emptied so that a size of 1 can only mean the polygon taken next.
    ids.clear();
    f.op->appendSourcePolygons(4, d, 0, ids, scratch);
    ASSERT_EQ(ids.getSize(), 1);
    // The equal plane is found again as id 9 instead of being added twice. Only the clipping plane
    // (1, 0, 0, -5000) is new to the operand's collection, which therefore grows by one.
    EXPECT_EQ(d->getPolygons()->getPolygon(ids[0]).getSupportPlaneId(), f.planes[3]);
    EXPECT_EQ(f.body.m_planes->getNumPlanes(), numPlanes + 1);
    d->removeReference();
    a->removeReference();
    b->removeReference();
}

TEST(PlanarCsgOperand, CopiesShareOrDuplicateStoreByStore)
{
    Fixture f;
    f.op->getOrCreateRegions(true, true);
    ASSERT_NE(f.op->getRegions(), nullptr);
    // The source refers to the operand's own geometry, so the copies below can show whether it is
    // redirected to the copy's geometry or still points at the original.
    f.op->addGeomSource(Operand::GeomSource(*f.op, 1));

    // Assignment shares every object.
    Operand* assigned = new Operand();
    *assigned = *f.op;
    EXPECT_EQ(assigned->getGeometry(), f.op->getGeometry());
    EXPECT_EQ(assigned->getSolid(), f.op->getSolid());
    EXPECT_EQ(assigned->getRegions(), f.op->getRegions());
    EXPECT_EQ(assigned->getDanglingGeometry(), f.dangling);
    EXPECT_EQ(assigned->getGeomSources()[0].m_geometry, f.body.m_geometry);
    assigned->removeReference();

    // Cloning without flags still copies the dangling geometry.
    std::vector<std::string> labels;
    Operand* clone = new Operand();
    {
        zvTest::TimerCapture capture;
        clone->cloneFrom(*f.op, false, false, false, false);
        labels = capture.labels();
    }
    // Tt opens a timer and Et closes the latest open one, so the final Et belongs to the whole
    // clone. The timers for solid and regions run even though the flags leave both members out.
    EXPECT_EQ(labels, (std::vector<std::string>{"TtClone operand", "TtClone solid", "Et", "TtClone regions", "Et",
                                                "TtClone planar geom", "Et", "TtClone planar geom 2", "Et", "Et"}));
    EXPECT_EQ(clone->getSolid(), nullptr);
    EXPECT_EQ(clone->getGeometry(), nullptr);
    ASSERT_NE(clone->getDanglingGeometry(), nullptr);
    EXPECT_NE(clone->getDanglingGeometry(), f.dangling);
    // Cloning again onto the same operand replaces what the first clone left. The members are now
    // separate objects, but the planes collection is still the shared one.
    clone->cloneFrom(*f.op, true, true, true, true);
    EXPECT_NE(clone->getSolid(), f.solid);
    EXPECT_NE(clone->getGeometry()->getPolygons(), f.body.m_geometry->getPolygons());
    EXPECT_NE(clone->getRegions(), f.op->getRegions());
    EXPECT_EQ(clone->getPlanesCollection(), f.body.m_planes);
    EXPECT_EQ(clone->getGeomSources()[0].m_geometry, clone->getGeometry());
    clone->removeReference();

    // A copy onto another collection: the solid always, the dangling geometry never.
    Operand::PolygonsManager polys(4);
    Operand::CellsManager cells(4);
    // A duplicate of the fixture's planes, so a copy moved onto it can be told from one that
    // stayed on the original collection by comparing pointers.
    zvcdPlanarGeometryPlanesCollection* planes2 = new zvcdPlanarGeometryPlanesCollection(*f.body.m_planes);
    Operand* copy = new Operand();
    {
        zvTest::TimerCapture capture;
        copy->copyFrom(*f.op, planes2, polys, cells, true, true, true);
        labels = capture.labels();
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"TtCopy operand", "TtCopy solid", "Et", "TtCopy regions", "Et",
                                                "TtCopy planar geom", "Et", "Et"}));
    EXPECT_EQ(copy->getPlanesCollection(), planes2);
    EXPECT_NE(copy->getSolid(), f.solid);
    EXPECT_EQ(copy->getDanglingGeometry(), nullptr);
    // Shows the order in which copyFrom takes polygon stores from the pool: the regions' geometry
    // gets store 0 and the boundary geometry store 1, as in the timer labels, where the regions
    // come first.
    EXPECT_EQ(copy->getGeometry()->getPolygons(), polys.getPooledCollection(1));
    EXPECT_EQ(copy->getRegions()->getGeometry()->getPolygons(), polys.getPooledCollection(0));
    EXPECT_EQ(copy->getGeomSources()[0].m_geometry, copy->getGeometry());
    Operand* solidOnly = new Operand();
    solidOnly->copyFrom(*f.op, planes2, polys, cells, false, false, false);
    EXPECT_NE(solidOnly->getSolid(), nullptr);
    EXPECT_EQ(solidOnly->getGeometry(), nullptr);
    // An operand whose geometry is on another collection refuses, unchanged.
    {
        zvTest::MessageCapture capture;
        // The solid has to go first: it is on planes2, and setGeometry refuses a geometry from a
        // different collection while a solid is set.
        solidOnly->setSolid(ZV_NULL);
        solidOnly->setGeometry(f.body.m_geometry);
        solidOnly->copyFrom(*f.op, planes2, polys, cells, false, false, false);
        EXPECT_EQ(solidOnly->getSolid(), nullptr);
        EXPECT_EQ(solidOnly->getPlanesCollection(), f.body.m_planes);
    }
    solidOnly->removeReference();
    copy->removeReference();
    planes2->removeReference();

    // The shared copy owns only a copy of the planes.
    Operand* shared = ZV_NULL;
    Operand::createSharedCopy(*f.op, shared);
    ASSERT_NE(shared, nullptr);
    // The plane ids in the shared polygons, nodes and cells are only meaningful if the new
    // collection has the same planes, hence the check of the plane count. The stores themselves
    // must be the very same objects as in the source.
    EXPECT_NE(shared->getPlanesCollection(), f.body.m_planes);
    EXPECT_EQ(shared->getPlanesCollection()->getNumPlanes(), f.body.m_planes->getNumPlanes());
    EXPECT_EQ(shared->getGeometry()->getPolygons(), f.body.m_geometry->getPolygons());
    EXPECT_EQ(shared->getSolid()->getNodes(), f.solid->getNodes());
    EXPECT_EQ(shared->getRegions()->getCells(), f.op->getRegions()->getCells());
    EXPECT_EQ(shared->getDanglingGeometry(), nullptr);
    EXPECT_EQ(shared->getGeomSources()[0].m_geometry, shared->getGeometry());
    shared->removeReference();
}

// An operand holding a solid copied onto another collection, copied onto it again with its regions, geometry and
// sources under each heap request refused in turn: every member copied (regions or none), or a failure, said, with
// the operand as it was.
TEST(PlanarCsgOperand, ACopyUnderRefusalsIsWholeOrLeavesTheOperandAsItWas)
{
    Fixture f;
    f.op->getOrCreateRegions(true, true);
    ASSERT_NE(f.op->getRegions(), nullptr);
    f.op->addGeomSource(Operand::GeomSource(*f.op, 1));
    Operand::PolygonsManager polys(4);
    Operand::CellsManager cells(4);
    zvcdPlanarGeometryPlanesCollection* planes2 = new zvcdPlanarGeometryPlanesCollection(*f.body.m_planes);
    Operand* copy = ZV_NULL;
    const Solid* before = ZV_NULL;
    zvResult result = ZV_SUCCESS;
    int failures = 0;
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            // Each round needs the same starting point, so the operand of the previous round,
            // changed or not, is thrown away and a new one is made.
            if (copy)
                copy->removeReference();
            copy = new Operand();
            // With the three flags off only the solid is copied, so the starting state is a solid
            // on planes2 and no other member.
            ASSERT_EQ(copy->copyFrom(*f.op, planes2, polys, cells, false, false, false), ZV_SUCCESS);
            before = copy->getSolid();
        },
        [&] { result = copy->copyFrom(*f.op, planes2, polys, cells, true, true, true); },
        [&](bool, const zvTest::MessageCapture& capture)
        {
            if (zvTest::saidRefusal(capture, 0x3F10C2C1, result.isFailure()))
            {
                failures++;
                // The state set up by the prepare step: the same solid object, compared by
                // pointer, and nothing else. A geometry or source left over from the interrupted
                // copy would show here.
                EXPECT_EQ(copy->getSolid(), before);
                EXPECT_EQ(copy->getGeometry(), nullptr);
                EXPECT_EQ(copy->getRegions(), nullptr);
                EXPECT_EQ(copy->getGeomSources().getSize(), 0);
                return;
            }
            ASSERT_NE(copy->getSolid(), nullptr);
            // A completed copy puts a new solid in place of the old one. Comparing node counts
            // then shows that none were lost on the way.
            EXPECT_NE(copy->getSolid(), before);
            EXPECT_EQ(copy->getSolid()->getNodes()->getSize(), f.solid->getNodes()->getSize());
            ASSERT_NE(copy->getGeometry(), nullptr);
            EXPECT_EQ(copy->getGeometry()->getPlanesCollection(), planes2);
            zvArray<zvUint32> ids;
            ASSERT_TRUE(copy->getGeometry()->collectAllPolygons(ids).isSuccess());
            EXPECT_EQ(ids.getSize(), 1);
            ASSERT_EQ(copy->getGeomSources().getSize(), 1);
            EXPECT_EQ(copy->getGeomSources()[0].m_geometry, copy->getGeometry());
            if (copy->getRegions() != nullptr)
            {
                EXPECT_EQ(copy->getRegions()->getGeometry()->getPlanesCollection(), planes2);
            }
        });
    // Without these two checks the test would pass even if no request had been refused, or if no
    // refusal had ever made the copy fail.
    EXPECT_GT(refused, 0);
    EXPECT_GT(failures, 0);
    // The prepare step released the operands of the earlier rounds; the last one is still held
    // here.
    copy->removeReference();
    planes2->removeReference();
}

TEST(PlanarCsgOperand, RemoveUnusedPlanesRenumbersEveryMember)
{
    Fixture f;
    // Regions are made first so that the renumbering has to reach them as well as the geometry,
    // the dangling geometry and the solid.
    f.op->getOrCreateRegions(false, false);
    ASSERT_EQ(f.body.m_planes->getNumPlanes(), 12);
    f.op->removeUnusedPlanes();
    // Kept are the six bounds, ids 0 to 5, which the regions use, and plane 9. Ids 6, 7, 8, 10 and
    // 11 are dropped, so 9 moves down by three to 6.
    EXPECT_EQ(f.body.m_planes->getNumPlanes(), 7);
    EXPECT_EQ(f.op->getPlanesCollection(), f.body.m_planes);
    // The polygon's domain face uses four bounds; plane 9 is now 6 everywhere.
    const std::vector<zvUint32> polygonPlanes = {0, 1, 2, 3, 6};
    EXPECT_EQ(planesOf(*f.body.m_geometry), polygonPlanes);
    EXPECT_EQ(planesOf(*f.dangling), polygonPlanes);
    EXPECT_EQ(planesOf(*f.op->getRegions()->getGeometry()), (std::vector<zvUint32>{0, 1, 2, 3, 4, 5, 6}));
    // The solid has a single plane, so its root is the node that carries it.
    EXPECT_EQ((*f.solid->getNodes())[int(f.solid->getRootNodeId())].m_planeId, 6u);

    // The solid rebuilt from its boundary keeps its one plane and drops the regions.
    f.op->rebuildSolidFromBoundary();
    EXPECT_EQ(f.op->getRegions(), nullptr);
    // Read through the fixture's own pointer, which shows that the rebuild changed the existing
    // solid object in place. One inner leaf is what a half-space has.
    EXPECT_EQ(f.solid->countNodesOfType(Solid::NODE_TYPE_IN), 1);
    zvcdPlanarGeometry* merged = ZV_NULL;
    f.op->getGeometryWithDangling(merged);
    zvArray<zvUint32> ids;
    merged->collectAllPolygons(ids);
    // The boundary polygon and its dangling copy coincide, yet both are kept: the merge does not
    // remove duplicates. The caller owns the merged geometry and releases it.
    EXPECT_EQ(ids.getSize(), 2);
    merged->removeReference();
}

// An operand's geometry merged with its dangling one under each heap request refused in turn: the merge holds
// both parts' polygons or, reported, there is none.
TEST(PlanarCsgOperand, AGeometryWithDanglingUnderRefusalsIsWholeOrNone)
{
    Fixture f;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        // Only the request with this number is refused; the ones before and after it are served.
        refusing.m_refuse = refuse;
        zvcdPlanarGeometry* merged = ZV_NULL;
        bool reported;
        {
            // Set up before the heap is switched, so that nothing it may allocate while being made
            // shifts the numbering of the refused request.
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            f.op->getGeometryWithDangling(merged);
            reported = !capture.lines().empty();
        }
        if (merged)
        {
            // The normal heap is back at this point, so a failure to collect the polygons cannot
            // come from the refusal.
            zvArray<zvUint32> ids;
            ASSERT_TRUE(merged->collectAllPolygons(ids).isSuccess());
            EXPECT_EQ(ids.getSize(), 2);
            merged->removeReference();
        }
        else
            EXPECT_TRUE(reported);
        // Ends once the operation made no more requests than the number to refuse, so that nothing
        // was refused. With five requests, rounds 0 to 4 each refuse one and round 5 is the
        // unrefused run that ends the loop. A failure also ends it, so that one fault is not
        // repeated for each later request.
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// Two boxes' solid rebuilt from its boundary under each heap request refused in turn: the solid has the
// nodes of the unrefused rebuild or, reported, the nodes it had (the rebuild cleared the solid first, and a
// refusal left it part built or empty); either way it holds both boxes. The regions are built first, as their
// build from the solid cannot yet say that it was refused.
TEST(PlanarCsgOperand, ASolidRebuiltUnderRefusalsIsRebuiltOrAsItWas)
{
    zvTest::PlanarBody body;
    const int lo0[3] = {0, 0, 0}, hi0[3] = {10, 10, 10}, lo1[3] = {20, 0, 0}, hi1[3] = {30, 12, 10};
    body.addBox(lo0, hi0);
    body.addBox(lo1, hi1);
    typedef std::tuple<int, zvUint32, zvUint32, zvUint32> Entry;
    // A comparable picture of the node tree. Free slots are skipped, and leaves count by type
    // only, so whatever their plane and child fields hold cannot make equal trees differ. The last
    // entry, with the type -1, adds the root id.
    const auto nodesOf = [](const Solid& solid)
    {
        std::vector<Entry> out;
        const zvArray<Solid::Node>& nodes = solid.getNodes()->m_storage;
        for (int i = 0; i < nodes.getSize(); i++)
            if (nodes[i].isAllocated())
                out.push_back(nodes[i].isInternal()
                                  ? Entry(int(nodes[i].m_typeAndFlags), nodes[i].m_planeId, nodes[i].m_left,
                                          nodes[i].m_right)
                                  : Entry(int(nodes[i].m_typeAndFlags), 0, 0, 0));
        out.push_back(Entry(-1, solid.getRootNodeId(), 0, 0));
        return out;
    };
    // The caller gets two references, the operand as the result and the solid through the
    // argument, and releases both. The separate solid pointer lets a round inspect the solid
    // directly.
    const auto makeOperand = [&body](Solid*& solid)
    {
        Operand* op = new Operand();
        solid = zvTest::planarSolidOfBoundary(*body.m_geometry);
        op->setGeometry(body.m_geometry);
        op->setSolid(solid);
        return op;
    };
    Solid* solid = ZV_NULL;
    Operand* op = makeOperand(solid);
    const std::vector<Entry> before = nodesOf(*solid);
    const double volume = zvTest::planarSolidVolume(solid);
    // 10 * 10 * 10 for the first box plus 10 * 12 * 10 for the second.
    ASSERT_NEAR(volume, 2200.0, 1e-6);
    ASSERT_TRUE(op->rebuildSolidFromBoundary().isSuccess());
    const std::vector<Entry> rebuilt = nodesOf(*solid);
    // If both trees were alike, the rounds below could not tell a finished rebuild from a restored
    // solid.
    ASSERT_NE(rebuilt, before);
    op->removeReference();
    solid->removeReference();

    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        op = makeOperand(solid);
        op->getOrCreateRegions(true, true);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvResult result = ZV_FAILURE;
        bool reported;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            result = op->rebuildSolidFromBoundary();
            reported = capture.hasId(0x5A17E1A1);
        }
        // Holds in both directions: a failure must be reported, and a success must not be.
        EXPECT_EQ(result.isFailure(), reported);
        EXPECT_EQ(nodesOf(*solid), result.isSuccess() ? rebuilt : before);
        // Checked apart from the nodes: whichever tree the solid ended up with, it must still
        // enclose the same space.
        EXPECT_NEAR(zvTest::planarSolidVolume(solid), volume, 1e-6);
        op->removeReference();
        solid->removeReference();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// The dangling polygon filtered against a solid it lies outside of, under each heap request refused in turn,
// is kept, filtered or, reported, unfiltered (a refused classification dropped it unsaid).
TEST(PlanarCsgOperand, ARefusedDanglingFilterKeepsTheGeometry)
{
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        // Made anew in each round, because filtering changes the dangling geometry in place.
        Fixture f;
        Solid* away = new Solid(f.body.m_planes);
        const zvUint32 plane = f.planes[0];
        away->buildConvex(&plane, 1);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        bool reported;
        {
            zvTest::MessageCapture capture;
            zvTest::ScopedHeap scope(refusing);
            f.op->filterDanglingGeometry(true, true, away);
            reported = capture.hasId(0x5A17E1A5);
        }
        zvArray<zvUint32> ids;
        ASSERT_TRUE(f.dangling->collectAllPolygons(ids).isSuccess());
        // The polygon must survive whether the filter ran or gave up, so the count is 1 in both
        // cases and the report is only printed to explain a failure.
        EXPECT_EQ(ids.getSize(), 1) << reported;
        away->removeReference();
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// The plane solids of two boxes' boundary (each side plane has one face, the shared ones two), built under
// each heap request refused in turn: every plane has the solid it has without refusals or, reported, none
// (or, reported, no plane has any).
TEST(PlanarCsgOperand, PlaneSolidsUnderRefusalsAreWholeOrReported)
{
    zvTest::PlanarBody body;
    const int lo0[3] = {0, 0, 0}, hi0[3] = {10, 10, 10}, lo1[3] = {20, 0, 0}, hi1[3] = {30, 10, 10};
    body.addBox(lo0, hi0);
    body.addBox(lo1, hi1);
    zvArray<zvUint32> ids;
    body.m_geometry->collectAllPolygons(ids);
    typedef std::tuple<bool, int, int> Shape;
    // Validity and the numbers of inner and outer leaves stand for a solid. An empty slot becomes
    // (false, -1, -1), which no real solid can give since counts are not negative.
    const auto shapes = [](const zvArray<Solid*>& solids)
    {
        std::vector<Shape> out;
        for (int j = 0; j < solids.getSize(); j++)
            out.push_back(solids[j] ? Shape(solids[j]->isValid(), solids[j]->countNodesOfType(Solid::NODE_TYPE_IN),
                                            solids[j]->countNodesOfType(Solid::NODE_TYPE_OUT))
                                    : Shape(false, -1, -1));
        return out;
    };
    const auto release = [](zvArray<Solid*>& solids)
    {
        for (int j = 0; j < solids.getSize(); j++)
            if (solids[j])
                solids[j]->removeReference();
        solids.clear();
    };
    zvArray<Solid*> solids;
    Operand::buildPlaneSolids(body.m_geometry, ids, body.m_planes, solids);
    const std::vector<Shape> built = shapes(solids);
    // The result has two slots for each plane, filled or null.
    ASSERT_EQ(int(built.size()), 2 * body.m_planes->getNumPlanes());
    release(solids);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    // The upper limit only stops a loop that would otherwise never end; normally the break below
    // is reached first.
    for (int refuse = 0; refuse < 100000; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            Operand::buildPlaneSolids(body.m_geometry, ids, body.m_planes, solids);
        }
        const bool reported = !capture.lines().empty();
        const std::vector<Shape> got = shapes(solids);
        // None at all, reported, is a whole refusal.
        if (got.size() != built.size())
        {
            EXPECT_TRUE(reported && got.empty()) << got.size();
        }
        for (size_t j = 0; j < got.size() && got.size() == built.size(); j++)
        {
            if (got[j] != built[j])
            {
                // Having no solid is the one permitted difference. A solid with other counts than
                // in the unrefused build fails even if something was reported.
                EXPECT_TRUE(reported && std::get<1>(got[j]) == -1) << "plane key " << j;
            }
        }
        // Drops the solids and empties the array, so the next round starts with no slots and no
        // references from this one.
        release(solids);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// Two boxes' operand asked for its regions, with and without connectivity, under each heap request refused in
// turn has the cells of the unrefused build or, said once, none.
TEST(PlanarCsgOperand, RegionsUnderRefusalsAreWholeOrNone)
{
    zvTest::PlanarBody body;
    Solid* solid = zvTest::twoBoxesSolid(body);
    // All leaf cells and the solid ones among them. Two numbers are enough here to notice a tree
    // that was only partly built.
    const auto counts = [](const zvcdConvexCellsTree3D* regions)
    {
        zvArray<zvUint32> leaves, solidLeaves;
        regions->collectLeafCells(leaves);
        EXPECT_TRUE(regions->collectSolidLeafCells(solidLeaves).isSuccess());
        return std::make_pair(leaves.getSize(), solidLeaves.getSize());
    };
    for (bool connectivity : {true, false})
    {
        SCOPED_TRACE(connectivity);
        Operand* op = ZV_NULL;
        zvcdConvexCellsTree3D* regions = ZV_NULL;
        // Regions are kept by the operand once made, so asking again would build nothing; each
        // round therefore needs a new operand on the same solid.
        const auto prepare = [&]
        {
            if (op)
                op->removeReference();
            op = new Operand();
            op->setSolid(solid);
        };
        const auto make = [&] { regions = op->getOrCreateRegions(connectivity, true); };
        prepare();
        make();
        ASSERT_NE(regions, nullptr);
        const std::pair<int, int> expected = counts(regions);
        // The boxes are apart and a cell is convex, so no solid cell can cover both.
        EXPECT_GE(expected.second, 2);
        const int numRefused = zvTest::underEachRefusal(
            prepare, make,
            [&](bool, const zvTest::MessageCapture& capture)
            {
                zvTest::saidRefusal(capture, 0x5A17E0EE, regions == nullptr);
                // The operand must hold exactly what it returned, which includes holding null
                // after a refused build. The regions belong to the operand and are not released
                // separately.
                EXPECT_EQ(op->getRegions(), regions);
                if (regions)
                {
                    EXPECT_EQ(counts(regions), expected);
                }
            });
        EXPECT_GT(numRefused, 10);
        op->removeReference();
    }
    solid->removeReference();
}
