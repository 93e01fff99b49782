/*
 * Checks how polygons kept as plane and vertex ids are stored, copied, kept, removed and
 * approximately classified. The fixture fills a collection with known planes; its polygons name
 * them by index, and their corners go into a separate vertex array. Where a report is expected or
 * forbidden, the call runs inside a message capture, and the polygons, plane lists or orientations
 * that result are compared with values worked out by hand. Corner positions must be in the vertex
 * array before a polygon is classified, because approxClassify reaches them through the vertex
 * ids.
 */
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPredicates P;
    typedef Geometry::PolygonId PolygonId;
    using zvTest::makePlanarPlane;
    const zvUint32 FLIP = zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
    const zvUint32 END_PAYLOAD = zvcdPlanarGeometryPrimitives::END_PAYLOAD_FLAG;

    /// Planes 6.. of a collection: z = 0, z = 5, then x = 0, x = 10, y = 0, y = 10
    /// facing outwards of the square [0, 10]^2, and x + y = 8.
    struct Fixture
    {
        Fixture() : m_planes(new zvcdPlanarGeometryPlanesCollection()), m_geometry(new Geometry(m_planes))
        {
            // The collection already holds six planes, so the first one pushed gets index 6: z = 0
            // is 6, z = 5 is 7, and x + y = 8 is 12. The literals in the tests depend on this
            // order.
            const zvcdPlanarGeometryPrimitives::Plane planes[] = {
                makePlanarPlane(0, 0, 1, 0),   makePlanarPlane(0, 0, 1, -5), makePlanarPlane(-1, 0, 0, 0),
                makePlanarPlane(1, 0, 0, -10), makePlanarPlane(0, -1, 0, 0), makePlanarPlane(0, 1, 0, -10),
                makePlanarPlane(1, 1, 0, -8)};
            for (const auto& p : planes)
                m_planes->accessPlanes().pushBack(p);
        }
        ~Fixture()
        {
            m_geometry->removeReference();
            m_planes->removeReference();
        }

        /// A polygon with its corners computed into the vertex storage.
        PolygonId addPolygon(zvUint32 support, std::vector<zvUint32> boundaries, zvUint32 material = 3)
        {
            // Corner k is where the support meets boundaries k - 1 and k, the first wrapping to
            // the last. On plane 6, {8, 10, 9, 11} gives (0, 10), (0, 0), (10, 0), (10, 10).
            // Positions are appended without sharing, so two squares take eight.
            const int n = int(boundaries.size());
            const PolygonId id = m_geometry->getPolygons()->addPolygon(support, material, n);
            Geometry::Polygon polygon = m_geometry->getPolygons()->getPolygon(id);
            for (int k = 0; k < n; k++)
            {
                polygon.setBoundaryPlaneId(k, boundaries[k]);
                zvcdPlanarGeometryPrimitives::Plane triple[3];
                m_planes->getPlane(support, triple[0]);
                m_planes->getPlane(boundaries[(k + n - 1) % n], triple[1]);
                m_planes->getPlane(boundaries[k], triple[2]);
                zvVector4d v;
                Geometry::approximateVertex(triple, v);
                m_geometry->getVertices()->pushBack(v);
                polygon.setVertexId(k, zvUint32(m_geometry->getVertices()->getSize() - 1));
            }
            return id;
        }
        /// The unit-square polygon on z = 0 or z = 5.
        PolygonId addSquare(zvUint32 support) { return addPolygon(support, {8, 10, 9, 11}); }

        std::vector<PolygonId> polygons() const
        {
            zvArray<PolygonId> ids;
            m_geometry->collectAllPolygons(ids);
            return std::vector<PolygonId>(ids.begin(), ids.begin() + ids.getSize());
        }

        zvcdPlanarGeometryPlanesCollection* m_planes;
        Geometry* m_geometry;
    };

    // Keeps order and repeats as written; the tests rely on that to pass unsorted lists and ids
    // that name no polygon.
    zvArray<PolygonId> idList(std::initializer_list<PolygonId> ids)
    {
        zvArray<PolygonId> a;
        for (PolygonId id : ids)
            a.pushBack(id);
        return a;
    }
} // namespace

TEST(PlanarGeometry, ConstructionAndSharing)
{
    Fixture f;
    // One reference is the fixture's, the other the geometry's.
    EXPECT_EQ(f.m_planes->getReferenceCount(), 2);
    EXPECT_EQ(f.m_geometry->getPolygons()->getStorageSize(), 8);
    ASSERT_NE(f.m_geometry->getVertices(), nullptr);
    EXPECT_EQ(f.m_geometry->getVertices()->getReferenceCount(), 1);
    EXPECT_EQ(f.m_geometry->getVertices()->getSize(), 0);
    EXPECT_EQ(f.m_geometry->getVertices()->begin(), nullptr);
    EXPECT_TRUE(f.polygons().empty());
    {
        Geometry* sized = new Geometry(ZV_NULL, 100);
        // An empty store already has 8 words, and the requested 100 come on top.
        EXPECT_EQ(sized->getPolygons()->getStorageSize(), 108);
        EXPECT_EQ(sized->getPolygons()->validate(), ZV_SUCCESS);
        sized->removeReference();
    }

    // A polygon of n boundaries: 2n + 4 payload words, the payload flag on
    // word 3 + 2n, kept by every write.
    const PolygonId a = f.addSquare(6);
    // A polygon id is an offset in words. Four boundaries take 2 * 4 + 4 = 12 words, so the
    // flagged last one is word 11.
    const zvInt32* words = f.m_geometry->getPolygons()->getWords() + a;
    EXPECT_TRUE(zvUint32(words[11]) & END_PAYLOAD);
    for (int w = 0; w < 11; w++)
        EXPECT_FALSE(zvUint32(words[w]) & END_PAYLOAD) << w;
    // The last corner's vertex id shares its word with the flag. Writing 29 set bits must not
    // clear the flag, and reading the id back must not include it.
    f.m_geometry->getPolygons()->getPolygon(a).setVertexId(3, 0x1FFFFFFF);
    EXPECT_TRUE(zvUint32(words[11]) & END_PAYLOAD);
    EXPECT_EQ(f.m_geometry->getPolygons()->getPolygon(a).getVertexId(3), 0x1FFFFFFFu);
    f.m_geometry->getPolygons()->getPolygon(a).setVertexId(3, 3);

    // The heap's blocks are 16-byte aligned; the vertices' need 32.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.m_geometry->getVertices()->begin()) % 32, 0u);

    // The copy shares the planes, keeps every id and is independent.
    const PolygonId b = f.addSquare(7);
    Geometry* copy = Geometry::createCopy(*f.m_geometry);
    EXPECT_EQ(copy->getPlanesCollection(), f.m_planes);
    EXPECT_EQ(f.m_planes->getReferenceCount(), 3);
    EXPECT_EQ(copy->getPolygons()->getStorageSize(), f.m_geometry->getPolygons()->getStorageSize());
    zvArray<PolygonId> ids;
    copy->collectAllPolygons(ids);
    ASSERT_EQ(ids.getSize(), 2);
    EXPECT_EQ(ids[0], a);
    EXPECT_EQ(ids[1], b);
    ASSERT_EQ(copy->getVertices()->getSize(), 8);
    for (int k = 0; k < 4; k++)
    {
        const zvUint32 v = f.m_geometry->getPolygons()->getPolygon(b).getVertexId(k);
        EXPECT_EQ(copy->getPolygons()->getPolygon(b).getVertexId(k), v);
        EXPECT_TRUE((*copy->getVertices())[int(v)].allExactlyEqual<4>((*f.m_geometry->getVertices())[int(v)]));
    }
    // Emptying the copy must leave the source's two polygons and eight positions as they were.
    copy->removePolygons(idList({a}));
    copy->getVertices()->clear();
    EXPECT_EQ(f.polygons(), (std::vector<PolygonId>{a, b}));
    EXPECT_EQ(f.m_geometry->getVertices()->getSize(), 8);

    // The shared geometry uses the store itself and has no vertices until copied in.
    Geometry* shared = Geometry::createShared(f.m_planes, f.m_geometry->getPolygons(), ZV_NULL);
    EXPECT_EQ(shared->getVertices(), nullptr);
    EXPECT_EQ(f.m_geometry->getPolygons()->getReferenceCount(), 2);
    shared->copyVerticesFrom(*f.m_geometry);
    ASSERT_NE(shared->getVertices(), nullptr);
    EXPECT_EQ(shared->getVertices()->getSize(), 8);
    EXPECT_NE(shared->getVertices(), f.m_geometry->getVertices());
    shared->removeReference();
    copy->removeReference();
    // Back at the starting counts, so neither the copy nor the shared geometry left a reference
    // behind.
    EXPECT_EQ(f.m_planes->getReferenceCount(), 2);
    EXPECT_EQ(f.m_geometry->getPolygons()->getReferenceCount(), 1);
}

TEST(PlanarGeometry, RemovingAndKeepingPolygons)
{
    // m_keep is the list as passed, m_kept the survivors in store order. An unsorted list is
    // reported once, not once per misplaced entry: {3, 1, 0} steps down twice and gives one
    // report. A repeat does not break the order, and an empty list removes all four polygons.
    struct Case
    {
        const char* m_name;
        std::vector<int> m_keep; // indices into the four polygons
        std::vector<int> m_kept;
        int m_reports;
    };
    const Case cases[] = {
        {"empty list", {}, {}, 0},          {"all", {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
        {"ascending", {1, 3}, {1, 3}, 0},   {"repeated", {1, 1, 2}, {1, 2}, 0},
        {"a c b", {0, 2, 1}, {0, 1, 2}, 1}, {"descending", {3, 1, 0}, {0, 1, 3}, 1},
    };
    for (const Case& c : cases)
    {
        Fixture f;
        PolygonId p[4];
        for (int i = 0; i < 4; i++)
            p[i] = f.addSquare(6 + (i & 1));
        zvArray<PolygonId> keep;
        for (int i : c.m_keep)
            keep.pushBack(p[i]);
        zvTest::MessageCapture capture;
        f.m_geometry->keepPolygons(keep);
        EXPECT_EQ(capture.countId(0x7086AC06), c.m_reports) << c.m_name;
        std::vector<PolygonId> expected;
        for (int i : c.m_kept)
            expected.push_back(p[i]);
        EXPECT_EQ(f.polygons(), expected) << c.m_name;
        EXPECT_EQ(f.m_geometry->getPolygons()->validate(), ZV_SUCCESS) << c.m_name;
    }

    // An entry naming no polygon is passed over in an ascending list once
    // nothing below it is left, and reported otherwise.
    {
        Fixture f;
        const PolygonId a = f.addSquare(6), b = f.addSquare(6);
        zvTest::MessageCapture capture;
        // b is not in the list and still lies below b + 1, so this is the reported case: a stays
        // and b goes.
        f.m_geometry->keepPolygons(idList({a, b + 1}));
        EXPECT_EQ(capture.countId(0x7086AC06), 1);
        EXPECT_EQ(f.polygons(), (std::vector<PolygonId>{a}));
    }

    // Removal frees the listed polygons in place; the others keep their ids.
    // Ids that name no polygon are reported and skipped.
    Fixture f;
    PolygonId p[4];
    for (PolygonId& id : p)
        id = f.addSquare(6);
    zvTest::MessageCapture capture;
    // The ids 0 and p[2] + 1 name no polygon, and the second one must not take p[2] with it. The
    // list is also out of order, yet p[1] and p[3] must both go.
    f.m_geometry->removePolygons(idList({p[1], 0, p[2] + 1, p[3]}));
    EXPECT_GE(capture.lines().size(), 2u);
    EXPECT_EQ(f.polygons(), (std::vector<PolygonId>{p[0], p[2]}));
    EXPECT_EQ(f.m_geometry->getPolygons()->validate(), ZV_SUCCESS);
}

TEST(PlanarGeometry, PlanesPastTheCollectionStaySortedAndDistinct)
{
    // A plane index the collection does not hold still comes back once, in
    // order with the others.
    Fixture f;
    const PolygonId a = f.addSquare(6);
    // The collection ends at index 12, so boundary 40 lies past it, and it is listed twice.
    // Together with the square the distinct planes are 6 to 12 and 40.
    const PolygonId d = f.m_geometry->getPolygons()->addPolygon(7, 3, 4);
    Geometry::Polygon polygon = f.m_geometry->getPolygons()->getPolygon(d);
    const zvUint32 bounds[] = {40, 12, 40, 9};
    for (int k = 0; k < 4; k++)
        polygon.setBoundaryPlaneId(k, bounds[k]);
    zvArray<int> planes;
    f.m_geometry->collectPolygonPlanes(idList({d, a}), planes, true);
    const std::vector<int> expected = {6, 7, 8, 9, 10, 11, 12, 40};
    EXPECT_EQ(std::vector<int>(planes.begin(), planes.begin() + planes.getSize()), expected);
}

TEST(PlanarGeometry, PlanesOfAManyPlaneCollectionStaySortedWhenTheMarksBlockIsRefused)
{
    // Past the inline marks a collection of 12,288 planes needs a block of 192
    // words; refused, the indices are sorted instead of marked past the buffer.
    Fixture f;
    zvcdPlanarGeometryPrimitives::Plane plane;
    f.m_planes->getPlane(0, plane);
    // At one mark bit per plane, 12288 / 64 gives the 192 words. Only the number of planes matters
    // here, so plane 0 is repeated.
    while (f.m_planes->getNumPlanes() < 12288)
        f.m_planes->accessPlanes().pushBack(plane);
    const int n = 200;
    const PolygonId d = f.m_geometry->getPolygons()->addPolygon(3, 3, n);
    Geometry::Polygon polygon = f.m_geometry->getPolygons()->getPolygon(d);
    // 6151 and 12288 share no factor, so the 200 ids are distinct, and they arrive unsorted: 0,
    // 6151, 14, 6165, 28. Support 3 is not among them, which makes 201 planes.
    for (int k = 0; k < n; k++)
        polygon.setBoundaryPlaneId(k, zvUint32((k * 6151) % 12288));
    zvArray<int> expected;
    // Collected on the normal heap first, as the answer the refused run has to reproduce.
    f.m_geometry->collectPolygonPlanes(idList({d}), expected, true);
    ASSERT_GT(expected.getSize(), 64);
    zvArray<int> planes;
    {
        // Aimed at blocks of 192 * 8 = 1536 bytes. The refusal count shows that such a block was
        // asked for; without that check the test could pass without reaching the sorting path.
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), 192 * int(sizeof(zvUint64)));
        zvTest::ScopedHeap scoped(refusing);
        f.m_geometry->collectPolygonPlanes(idList({d}), planes, true);
        EXPECT_GT(refusing.m_refused, 0);
    }
    EXPECT_EQ(std::vector<int>(planes.begin(), planes.begin() + planes.getSize()),
              std::vector<int>(expected.begin(), expected.begin() + expected.getSize()));
}

TEST(PlanarGeometry, PlanesAndApproximateClassification)
{
    Fixture f;
    const PolygonId a = f.addSquare(6);
    const PolygonId b = f.addPolygon(6 | FLIP, {8, 10, 9, 11});
    // A triangle on z = 5 with corners (0, 0), (0, 8) and (8, 0).
    const PolygonId t = f.addPolygon(7, {8, 12, 10});
    zvArray<int> planes;
    // With false only the supports are collected, and the flip flag is dropped, so 6 and 6 | FLIP
    // become one entry. With true the boundaries join in, and the result replaces what the array
    // held.
    f.m_geometry->collectPolygonPlanes(idList({a, b}), planes, false);
    ASSERT_EQ(planes.getSize(), 1);
    EXPECT_EQ(planes[0], 6);
    f.m_geometry->collectPolygonPlanes(idList({t, a, b}), planes, true);
    const int expected[] = {6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(planes.getSize(), 7);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(planes[i], expected[i]);

    // Against its own plane, flipped or not, nothing is read: a polygon whose
    // vertex ids are missing would be reported otherwise.
    for (int k = 0; k < 4; k++)
        f.m_geometry->getPolygons()->getPolygon(b).setVertexId(k, 0x1FFFFFFF);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(f.m_geometry->approxClassify(b, 6), P::ON_PLANE);
        EXPECT_EQ(f.m_geometry->approxClassify(b, 6 | FLIP), P::ON_PLANE);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    struct Case
    {
        PolygonId m_polygon;
        zvUint32 m_plane;
        P::Orientation m_expected;
    };
    // Corners on the plane take no side. Against plane 12 the square's values of x + y - 8 are 2,
    // -8, 2 and 12, hence INTERSECT; against plane 8, -x is 0 or -10, hence BEHIND. A flip swaps
    // front and behind but leaves INTERSECT.
    const Case cases[] = {
        {a, 7, P::BEHIND},
        {a, 7 | FLIP, P::IN_FRONT_OF},
        {a, 12, P::INTERSECT},
        {t, 6, P::IN_FRONT_OF},
        {t, 6 | FLIP, P::BEHIND},
        {a, 8, P::BEHIND},
        {a, 12 | FLIP, P::INTERSECT},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(f.m_geometry->approxClassify(c.m_polygon, c.m_plane), c.m_expected) << c.m_plane;
    }
    // A corner without a stored position, just past the positions, further
    // or the invalid id, is reported once and left out; the others decide.
    const zvUint32 numPositions = zvUint32(f.m_geometry->getVertices()->getSize());
    const zvUint32 kept = f.m_geometry->getPolygons()->getPolygon(a).getVertexId(0);
    for (const zvUint32 missing : {numPositions, numPositions + 7, zvUint32(0x1FFFFFFF)})
    {
        f.m_geometry->getPolygons()->getPolygon(a).setVertexId(0, missing);
        // A fresh capture per round counts from zero. The three remaining corners have the value 0
        // - 5 = -5 against z = 5, so the answer stays BEHIND.
        zvTest::MessageCapture capture;
        EXPECT_EQ(f.m_geometry->approxClassify(a, 7), P::BEHIND) << missing;
        EXPECT_EQ(capture.countId(0xF03465FC), 1) << missing;
    }
    // With the stored id put back the same call must be silent, which ties the reports above to
    // the missing corner.
    f.m_geometry->getPolygons()->getPolygon(a).setVertexId(0, kept);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(f.m_geometry->approxClassify(a, 7), P::BEHIND);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    // A polygon of no boundaries lies on every plane.
    const PolygonId empty = f.m_geometry->getPolygons()->addPolygon(6, 0, 0);
    EXPECT_EQ(f.m_geometry->approxClassify(empty, 7), P::ON_PLANE);
}
