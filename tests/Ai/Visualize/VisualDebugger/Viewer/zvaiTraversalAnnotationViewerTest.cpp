// The traversal annotation viewer on libraries the context holds: one entry
// per annotation under its index in its library's range, capsules for climb-ups and vaults moved by
// the display offset, wire quadrilaterals for duck-unders that are not, and
// one removal per annotation whatever its type.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisUtils.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

using zvaiViewerTest::Handler;
using zvaiViewerTest::Shape;
using zvaiViewerTest::Viewer;
// Short name for the class under test, also used as the argument of the Viewer harness, through
// whose m_viewer the tests read the list of shown libraries.
typedef zvaiTraversalAnnotationViewer AnnotationViewer;

namespace
{
    // The fourth component is fixed at 0 and plays no part in the checks, since same() compares
    // three components.
    zvVector4f p(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    // The comparison has no tolerance. It works because the test data uses values such as 0.25,
    // 0.125 and 4.5, which binary floats hold exactly; a coordinate like 0.1 could fail through
    // rounding alone.
    bool same(const zvVector4f& a, const zvVector4f& b)
    {
        return a.allExactlyEqual<3>(b);
    }

    /// One flat interval of a stored profile partition.
    void addFlat(zvaiIntervalPartition& partition, float left, float right, float y)
    {
        partition.appendIntervalFromPoints(left, y, right, y, -1);
    }

    /// Annotations as the analyzers store them: 0 jump, 1 climb-up with three intervals along x at
    /// height 1, 2 vault with one, 3 duck-under with two between y = 4 and y = 5, 4 drop-down.
    zvaiTraversalAnnotationLibrary* makeLibrary()
    {
        zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
        // Up is z here, so a profile height of 1 ends up as z = 1 in the points the viewer draws.
        library->m_up = p(0, 0, 1);
        zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_JUMP);
        const int climb = zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_CLIMB_UP);
        // The two partitions are filled in step: interval j has the same left and right ends in
        // both, one giving the position along the edge and the other the height.
        zvaiIntervalPartition along, height;
        for (int j = 0; j < 3; ++j)
        {
            // The ends are fractions of the way from vector 0 to vector 1, which are 4 apart in x.
            // For j = 1 the interval 0.25 to 0.375 becomes x = 1 to x = 1.5.
            addFlat(along, 0.25f * float(j), 0.25f * float(j) + 0.125f, 0);
            addFlat(height, 0.25f * float(j), 0.25f * float(j) + 0.125f, 1);
        }
        library->addIntervalPartition(climb, 0, along, true, false);
        library->addIntervalPartition(climb, 1, height, true, false);
        // The library takes vectors for its newest annotation only, with offsets counting up from
        // 0. All three must therefore be added before the vault is created below.
        library->addVector(climb, 0, p(0, 0, 0));
        library->addVector(climb, 1, p(4, 0, 0));
        library->addVector(climb, 2, p(0, 1, 0));
        const int vault = zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_VAULT);
        zvaiIntervalPartition out, up;
        addFlat(out, 0, 1, 0);
        addFlat(up, 0, 1, 0.5f);
        library->addIntervalPartition(vault, 0, out, true, false);
        library->addIntervalPartition(vault, 1, up, true, false);
        library->addVector(vault, 0, p(0, 2, 0));
        library->addVector(vault, 1, p(1, 2, 0));
        library->addVector(vault, 2, p(0, 1, 0));
        // The four points run round the gap: 0 and 1 form the edge at y = 4, 2 and 3 the edge at y
        // = 5. They supply the y values of the expected quadrilaterals, while the clearance
        // intervals supply the x values.
        zvaiUserEdgeUtils::UserEdgePair crossing;
        crossing.setPoint(0, p(0, 4, 0));
        crossing.setPoint(1, p(4, 4, 0));
        crossing.setPoint(2, p(4, 5, 0));
        crossing.setPoint(3, p(0, 5, 0));
        const int duck = library->addAnnotation(crossing, ZVAI_TRAVERSAL_TYPE_DUCK_UNDER, 0);
        zvaiIntervalPartition clearance;
        // Over the 4 units between the duck-under's two vectors, 0 to 0.25 becomes x = 0 to 1 and
        // 0.5 to 0.75 becomes x = 2 to 3.
        addFlat(clearance, 0, 0.25f, 0);
        addFlat(clearance, 0.5f, 0.75f, 0);
        library->addIntervalPartition(duck, 0, clearance, true, false);
        library->addVector(duck, 0, p(0, 4.5f, 0));
        library->addVector(duck, 1, p(4, 4.5f, 0));
        zvVector4f tEquation;
        // Computed from the same two points as vectors 0 and 1, so a change to those points has to
        // be repeated here.
        zvaiTraversalAnalysisUtils::calcTEquation(p(0, 4.5f, 0), p(4, 4.5f, 0), tEquation);
        library->addVector(duck, 2, tEquation);
        // Left without intervals or vectors on purpose: the last test relies on the final
        // annotation having no vectors.
        zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_DROP_DOWN);
        return library;
    }

    /// The ids base + 0 .. base + n - 1.
    std::vector<zvDisplayId> range(zvDisplayId base, int n)
    {
        std::vector<zvDisplayId> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(base + zvDisplayId(i));
        return ids;
    }

    /// The first id of the library's range; fails the test when the viewer does not show it.
    zvDisplayId baseOf(const AnnotationViewer* viewer, const zvaiTraversalAnnotationLibrary* library)
    {
        // Matches by pointer, so two libraries with equal contents are still told apart.
        for (int i = 0; i < viewer->m_libraries.getSize(); ++i)
            if (viewer->m_libraries[i].m_library == library)
                return viewer->m_libraries[i].m_baseId;
        ADD_FAILURE() << "library not shown";
        // ADD_FAILURE does not end the test, so the caller carries on with 0 and its later id
        // checks may fail as well.
        return 0;
    }
} // namespace

TEST(zvaiTraversalAnnotationViewer, EachAnnotationIsOneEntryUnderItsIndexInItsLibrarysRange)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    context->setDisplayOffset(p(0, 0, 10));
    zvaiTraversalAnnotationLibrary* library = makeLibrary();
    context->addTraversalAnnotationLibrary(library);
    // Declared outside the block so that it outlives the viewer and can still be asked about the
    // removals made while the viewer is destroyed.
    Handler handler;
    zvDisplayId first = 0;
    {
        // A library the context already holds is shown in init.
        Viewer<AnnotationViewer> viewer({context}, &handler);
        const zvDisplayId b = baseOf(viewer.m_viewer, library);
        first = b;
        // Of the five indices, 0 (jump) and 4 (drop-down) draw nothing but still use up their ids,
        // which is why the added ids start at b + 1.
        EXPECT_EQ(std::vector<zvDisplayId>({b + 1, b + 2, b + 3}), handler.ids("addGeometry"));
        EXPECT_TRUE(handler.allTagged(AnnotationViewer::s_tag));
        for (const auto& c : handler.calls("addGeometry"))
            EXPECT_TRUE(same(p(0, 0, 0), c.m_points[0])) << "identity transform";

        // Entries are recorded in annotation order, so m_added[0], [1] and [2] are the climb-up,
        // the vault and the duck-under.
        const std::vector<Shape>& climb = handler.m_added[0].second;
        ASSERT_EQ(3u, climb.size());
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ(ZV_DISPLAY_CAPSULE, climb[size_t(j)].m_type);
            EXPECT_EQ(0.04f, climb[size_t(j)].m_radius);
            EXPECT_EQ(12, climb[size_t(j)].m_sides);
            EXPECT_EQ(1, climb[size_t(j)].m_segments);
            // The z value of 11 is the profile height 1 plus the display offset 10. The offset is
            // built into the shape's points, which is why the entry's own position was zero above.
            EXPECT_TRUE(same(p(float(j), 0, 11), climb[size_t(j)].m_points[0])) << "moved by the offset";
            EXPECT_TRUE(same(p(float(j) + 0.5f, 0, 11), climb[size_t(j)].m_points[1]));
        }
        EXPECT_EQ(0xFFFF1493u, handler.colorOf(b + 1));
        EXPECT_EQ(1u, handler.m_added[1].second.size());
        EXPECT_EQ(0xFF6495EDu, handler.colorOf(b + 2));

        const std::vector<Shape>& duck = handler.m_added[2].second;
        ASSERT_EQ(1u, duck.size());
        EXPECT_EQ(ZV_DISPLAY_WIREFRAME, duck[0].m_type);
        // Two intervals, each with four sides of two end points: 2 * 4 * 2 = 16. Only the first
        // interval's eight points are compared below.
        ASSERT_EQ(16u, duck[0].m_points.size());
        // P1-P2, P2-P4, P4-P3, P3-P1, without the offset.
        const zvVector4f quad[8] = {p(0, 4, 0), p(1, 4, 0), p(1, 4, 0), p(1, 5, 0),
                                    p(1, 5, 0), p(0, 5, 0), p(0, 5, 0), p(0, 4, 0)};
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(same(quad[k], duck[0].m_points[size_t(k)])) << k;
        EXPECT_EQ(0xFFADFF2Fu, handler.colorOf(b + 3));

        // A second library gets a range of its own, so the client keeps the first one's entries; removing
        // it removes every index of its range, drawn or not.
        zvaiTraversalAnnotationLibrary* second = new zvaiTraversalAnnotationLibrary();
        zvaiViewerTest::addAnnotation(*second, ZVAI_TRAVERSAL_TYPE_VAULT);
        zvaiViewerTest::addAnnotation(*second, ZVAI_TRAVERSAL_TYPE_JUMP);
        handler.clear();
        context->addTraversalAnnotationLibrary(second);
        const zvDisplayId b2 = baseOf(viewer.m_viewer, second);
        // The first range covers b to b + 4 and the second b2 and b2 + 1. They are apart if the
        // second starts after the first ends, or ends before it starts; either order is accepted.
        EXPECT_TRUE(b2 >= b + 5 || b2 + 2 <= b) << "the ranges are apart";
        EXPECT_EQ(std::vector<zvDisplayId>({b2}), handler.ids("addGeometry"));
        EXPECT_EQ(0u, handler.m_added[0].second.size()) << "an entry without intervals is still added";
        handler.clear();
        context->removeTraversalAnnotationLibrary(second);
        EXPECT_EQ(range(b2, 2), handler.ids("removeGeometry"));
        EXPECT_EQ(1, viewer->m_libraries.getSize());
        second->removeReference();
        // Clearing here leaves only the removals caused by the viewer's destruction at the closing
        // brace for the check after it.
        handler.clear();
    }
    // The viewer hides what it showed when it goes.
    EXPECT_EQ(range(first, 5), handler.ids("removeGeometry"));
    context->removeReference();
    library->removeReference();
}

TEST(zvaiTraversalAnnotationViewer, JumpsAndDropsAddNothingButAreRemoved)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    Handler handler;
    Viewer<AnnotationViewer> viewer({context}, &handler);
    zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
    zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_JUMP);
    zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_DROP_DOWN);
    // A type made from a raw number gets the same treatment: nothing is drawn, yet its index takes
    // an id, so the range removed below has three.
    zvaiViewerTest::addAnnotation(*library, zvaiTraversalType(200));
    // Added after the viewer exists, so this goes through the context's notification and not
    // through init.
    context->addTraversalAnnotationLibrary(library);
    EXPECT_TRUE(handler.m_calls.empty());
    const zvDisplayId b = baseOf(viewer.m_viewer, library);
    context->removeTraversalAnnotationLibrary(library);
    EXPECT_EQ(range(b, 3), handler.ids("removeGeometry"));
    library->removeReference();
    context->removeReference();
}

TEST(zvaiTraversalAnnotationViewer, TwoLibrariesKeepEachOthersEntriesInTheClient)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    Handler handler;
    Viewer<AnnotationViewer> viewer({context}, &handler);
    zvaiTraversalAnnotationLibrary* libraries[2];
    // Iterating by reference to the pointer lets the loop fill the array itself.
    for (zvaiTraversalAnnotationLibrary*& library : libraries)
    {
        library = new zvaiTraversalAnnotationLibrary();
        zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_VAULT);
        context->addTraversalAnnotationLibrary(library);
    }
    const std::vector<zvDisplayId> added = handler.ids("addGeometry");
    ASSERT_EQ(2u, added.size());
    EXPECT_NE(added[0], added[1]) << "the second would replace the first";
    // The later library goes first, to show that its removal leaves the earlier one's entry alone.
    context->removeTraversalAnnotationLibrary(libraries[1]);
    EXPECT_EQ(std::vector<zvDisplayId>({added[1]}), handler.ids("removeGeometry"));
    context->removeTraversalAnnotationLibrary(libraries[0]);
    // The handler was not cleared in between, so the list holds both removals in the order they
    // were made.
    EXPECT_EQ(std::vector<zvDisplayId>({added[1], added[0]}), handler.ids("removeGeometry"));
    for (zvaiTraversalAnnotationLibrary* library : libraries)
        library->removeReference();
    context->removeReference();
}

TEST(zvaiTraversalAnnotationLibrary, VectorsGoToTheLastAnnotationInOrder)
{
    zvaiTraversalAnnotationLibrary* library = makeLibrary();
    EXPECT_EQ(5, library->getNumAnnotations());
    EXPECT_EQ(3, zvaiClimbUpTraversal::getNumIntervals(*library, 1));
    EXPECT_EQ(2, zvaiDuckUnderTraversal::getNumIntervals(*library, 3));
    // Annotation 4 is the drop-down, which was given no partition, so the count is 0.
    EXPECT_EQ(0, zvaiVaultTraversal::getNumIntervals(*library, 4));
    // Has to exist before the three bad calls below, whose messages it collects.
    zvTest::MessageCapture capture;
    // Annotation 1 already has vectors 0 to 2, so offset 3 would be the right next one; the call
    // breaks only the rule about the newest annotation.
    library->addVector(1, 3, p(9, 9, 9)); // not the last annotation
    // Annotation 4 is the newest but has no vectors yet, so offset 0 is due and 1 is refused.
    library->addVector(4, 1, p(9, 9, 9)); // not the next offset
    zvVector4f v;
    // Index 9 is past the five annotations. The call reports the bad index and v is expected to
    // come back as zero, although it was not initialized here.
    library->getVector(9, 0, v);
    EXPECT_TRUE(capture.contains("addVector must only be called on the most recently added annotation"));
    EXPECT_TRUE(capture.contains("addVector must be called with 'offset' increasing sequentially from 0"));
    EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    EXPECT_EQ(3, zvaiClimbUpTraversal::getNumIntervals(*library, 1));
    // The refused call stored nothing.
    EXPECT_EQ(0, library->getNumVectors(4));
    EXPECT_TRUE(same(p(0, 0, 0), v));
    library->removeReference();
}
