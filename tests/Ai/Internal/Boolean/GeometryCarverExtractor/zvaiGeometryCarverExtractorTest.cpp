/*
 * Checks how triangles of carver and painter volumes are gathered into one edge geometry, with two
 * overlapping prisms as input. Scene builds the prisms, wraps them and fills the tree; a test then
 * queries that tree with a box, hands a volume straight to addVolume, or passes the two arrays to
 * addAllCarversAndPainters. Results are read back from face flags and data, vertex positions and
 * the timers' call counts.
 */
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include "zvaiPrismVolume.h"

namespace
{
    zvVector4f v(float x, float y, float z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    std::vector<std::pair<float, float>> rect(float x0, float y0, float x1, float y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }

    struct Scene
    {
        Scene()
        {
            zvaiTestPrismVolume* a = new zvaiTestPrismVolume(rect(0, 0, 2, 2), 0, 2);
            zvaiTestPrismVolume* b = new zvaiTestPrismVolume(rect(1, 1, 3, 3), 0, 2);
            // The null slot puts the carver at index 1, so the 1 expected in its faces' data
            // cannot be mistaken for a default 0. It also feeds a null entry to the tree build and
            // to addAllCarversAndPainters.
            carvers.pushBack(ZV_NULL);
            carvers.pushBack(new zvaiCarver(a));
            painters.pushBack(new zvaiMaterialPainter(6, b));
            // Gives up the creation references: from here the carver and the painter keep the
            // prisms alive, and the destructor releases just those two.
            a->removeReference();
            b->removeReference();
            EXPECT_TRUE(tree.build(&carvers, &painters).isSuccess());
        }
        ~Scene()
        {
            // Slot 0 is null, hence index 1. The arrays hold raw pointers and release nothing
            // themselves, so the references must go before the arrays are cleared.
            carvers[1]->removeReference();
            painters[0]->removeReference();
            carvers.clearAndDeallocate();
            painters.clearAndDeallocate();
        }
        zvArray<const zvaiCarver*> carvers;
        zvArray<const zvaiMaterialPainter*> painters;
        zvaiCarverTree tree;
    };

    zvAabb box(const zvVector4f& lo, const zvVector4f& hi)
    {
        zvAabb b;
        b.m_min = lo;
        b.m_max = hi;
        return b;
    }
} // namespace

TEST(zvaiGeometryCarverExtractor, FacesCarryFlagsAndData)
{
    zvTest::MessageCapture quiet;
    Scene s;
    zvaiGeometryCarverExtractor ex;
    zvaiExtractCarversTimers timers;
    zvaiEdgeGeometry out;
    zvResult r = ZV_FAILURE;
    ex.extractFromCarverTree(r, out, s.tree, box(v(-1, -1, -1), v(5, 5, 5)), &timers);
    ASSERT_TRUE(r.isSuccess());
    // Both prisms whole: 8 side and 4 cap triangles each.
    ASSERT_EQ(1 + 24, out.getNumFaces());
    // Face 0 exists even in an empty output, so real faces start at 1: faces 1 to 12 come from the
    // carver, 13 to 24 from the painter.
    for (int f = 1; f < out.getNumFaces(); f++)
    {
        const bool carver = f <= 12;
        EXPECT_EQ(carver ? zvaiEdgeGeometry::FLAGS_CARVER : zvaiEdgeGeometry::FLAGS_PAINTER, out.m_faces[f].m_flags);
        EXPECT_EQ(carver ? 1u : zvUint32(-1), out.m_faces[f].m_data);
    }
    EXPECT_TRUE(out.checkConsistency().isSuccess());
    // One call per stage, the volume stages once per volume.
    EXPECT_EQ(1u, timers.m_timer_treeQuery.m_callCount);
    EXPECT_EQ(2u, timers.m_timer_calcGeom.m_callCount);
    EXPECT_EQ(2u, timers.m_timer_getGeometry.m_callCount);
    EXPECT_EQ(2u, timers.m_timer_edgeGeomSet.m_callCount);
    EXPECT_EQ(2u, timers.m_timer_concat.m_callCount);
}

TEST(zvaiGeometryCarverExtractor, PartlyInsideKeepsOnlyThoseTriangles)
{
    zvTest::MessageCapture quiet;
    Scene s;
    zvaiGeometryCarverExtractor ex;
    zvaiEdgeGeometry out;
    zvResult r = ZV_FAILURE;
    // Only the carver's wall at x = 0 and the cap corners touching it reach the box.
    const zvAabb b = box(v(-0.5f, 0.2f, 0.5f), v(0.1f, 0.4f, 0.6f));
    ex.extractFromCarverTree(r, out, s.tree, b, ZV_NULL);
    ASSERT_TRUE(r.isSuccess());
    // The painter starts at x = 1, beyond the box's 0.1, so at most the carver's 12 triangles
    // could appear; fewer shows the test is made per triangle, not per volume.
    ASSERT_GT(out.getNumFaces(), 1);
    EXPECT_LT(out.getNumFaces(), 1 + 12);
    for (int f = 1; f < out.getNumFaces(); f++)
    {
        EXPECT_EQ(zvaiEdgeGeometry::FLAGS_CARVER, out.m_faces[f].m_flags);
    }
    // Looking at m_a alone is enough: in a closed triangle each corner starts one edge.
    for (int e = 0; e < out.getNumEdges(); e++)
    {
        // Every kept triangle lies in the wall plane x = 0.
        EXPECT_EQ(0.0f, out.m_vertices[int(out.m_edges[e].m_a)].getComponent<0>());
    }
}

TEST(zvaiGeometryCarverExtractor, NothingOverlappingLeavesTheOutput)
{
    Scene s;
    zvaiGeometryCarverExtractor ex;
    zvaiExtractCarversTimers timers;
    zvaiEdgeGeometry out;
    zvResult r = ZV_FAILURE;
    ex.extractFromCarverTree(r, out, s.tree, box(v(50, 50, 50), v(60, 60, 60)), &timers);
    EXPECT_TRUE(r.isSuccess());
    EXPECT_EQ(1, out.getNumFaces());
    EXPECT_EQ(0, out.getNumVertices());
    EXPECT_EQ(1u, timers.m_timer_treeQuery.m_callCount);
    EXPECT_EQ(0u, timers.m_timer_calcGeom.m_callCount);
}

namespace
{
    // Fails at the first request for its mesh, while its bounds and point tests still work as
    // inherited.
    class FailingVolume : public zvaiTestPrismVolume
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(FailingVolume)
        FailingVolume() : zvaiTestPrismVolume({{0, 0}, {1, 0}, {0, 1}}, 0, 1) {}
        zvResult getGeometry(zvGeometry&) const override { return ZV_FAILURE; }
    };
} // namespace

TEST(zvaiGeometryCarverExtractor, FailureIsTimedAndReported)
{
    FailingVolume vol;
    zvaiGeometryCarverExtractor ex;
    zvaiExtractCarversTimers timers;
    zvaiEdgeGeometry out;
    zvResult r = ZV_SUCCESS;
    ex.addVolume(r, out, vol, box(v(-1, -1, -1), v(2, 2, 2)), zvaiEdgeGeometry::FLAGS_CARVER, 0, &timers);
    EXPECT_TRUE(r.isFailure());
    // The failing getGeometry call is counted under m_timer_calcGeom, so that timer must be
    // stopped on the failure path too; the next stage is never entered.
    EXPECT_EQ(1u, timers.m_timer_calcGeom.m_callCount);
    EXPECT_EQ(0u, timers.m_timer_getGeometry.m_callCount);
}

TEST(zvaiGeometryCarverExtractor, WholeVolumes)
{
    zvTest::MessageCapture quiet;
    Scene s;
    zvaiEdgeGeometry out;
    zvResult r = ZV_FAILURE;
    // Takes no tree and no box, so both prisms arrive whole, carvers before painters.
    addAllCarversAndPainters(r, out, s.carvers, s.painters);
    ASSERT_TRUE(r.isSuccess());
    ASSERT_EQ(1 + 24, out.getNumFaces());
    EXPECT_EQ(zvaiEdgeGeometry::FLAGS_CARVER, out.m_faces[1].m_flags);
    EXPECT_EQ(zvaiEdgeGeometry::FLAGS_PAINTER, out.m_faces[24].m_flags);
}
