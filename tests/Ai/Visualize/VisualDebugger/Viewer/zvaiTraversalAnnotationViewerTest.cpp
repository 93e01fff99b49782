// The traversal annotation viewer on libraries the context holds: one entry
// per annotation under its index, capsules for climb-ups and vaults moved by
// the display offset, wire quadrilaterals for duck-unders that are not, and
// one removal per annotation whatever its type.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

using zvaiViewerTest::Handler;
using zvaiViewerTest::Shape;
using zvaiViewerTest::Viewer;
typedef zvaiTraversalAnnotationViewer AnnotationViewer;

namespace
{
    zvVector4f p(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    bool same(const zvVector4f& a, const zvVector4f& b)
    {
        return a.allExactlyEqual<3>(b);
    }

    /// Annotations: 0 jump, 1 climb-up with three intervals, 2 vault with one, 3 duck-under with two,
    /// 4 drop-down.
    zvaiTraversalAnnotationLibrary* makeLibrary()
    {
        zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
        library->addAnnotation(ZVAI_TRAVERSAL_TYPE_JUMP, 0);
        const int climb = library->addAnnotation(ZVAI_TRAVERSAL_TYPE_CLIMB_UP, 0);
        for (int j = 0; j < 3; ++j)
        {
            library->addVector(climb, 2 * j, p(float(j), 0, 1));
            library->addVector(climb, 2 * j + 1, p(float(j) + 0.5f, 0, 1));
        }
        const int vault = library->addAnnotation(ZVAI_TRAVERSAL_TYPE_VAULT, 0);
        library->addVector(vault, 0, p(0, 2, 0.5f));
        library->addVector(vault, 1, p(1, 2, 0.5f));
        const int duck = library->addAnnotation(ZVAI_TRAVERSAL_TYPE_DUCK_UNDER, 0);
        for (int j = 0; j < 2; ++j)
        {
            const float x = 2.0f * float(j);
            library->addVector(duck, 4 * j + 0, p(x, 4, 0));
            library->addVector(duck, 4 * j + 1, p(x + 1, 4, 0));
            library->addVector(duck, 4 * j + 2, p(x, 5, 0));
            library->addVector(duck, 4 * j + 3, p(x + 1, 5, 0));
        }
        library->addAnnotation(ZVAI_TRAVERSAL_TYPE_DROP_DOWN, 0);
        return library;
    }
} // namespace

TEST(zvaiTraversalAnnotationViewer, EachAnnotationIsOneEntryUnderItsIndex)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    context->setDisplayOffset(p(0, 0, 10));
    zvaiTraversalAnnotationLibrary* library = makeLibrary();
    context->addTraversalAnnotationLibrary(library);
    Handler handler;
    {
        // A library the context already holds is shown in init.
        Viewer<AnnotationViewer> viewer({context}, &handler);
        EXPECT_EQ(std::vector<zvDisplayId>({1, 2, 3}), handler.ids("addGeometry"));
        EXPECT_TRUE(handler.allTagged(AnnotationViewer::s_tag));
        for (const auto& c : handler.calls("addGeometry"))
            EXPECT_TRUE(same(p(0, 0, 0), c.m_points[0])) << "identity transform";

        const std::vector<Shape>& climb = handler.m_added[0].second;
        ASSERT_EQ(3u, climb.size());
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ(ZV_DISPLAY_CAPSULE, climb[size_t(j)].m_type);
            EXPECT_EQ(0.04f, climb[size_t(j)].m_radius);
            EXPECT_EQ(12, climb[size_t(j)].m_sides);
            EXPECT_EQ(1, climb[size_t(j)].m_segments);
            EXPECT_TRUE(same(p(float(j), 0, 11), climb[size_t(j)].m_points[0])) << "moved by the offset";
            EXPECT_TRUE(same(p(float(j) + 0.5f, 0, 11), climb[size_t(j)].m_points[1]));
        }
        EXPECT_EQ(0xFFFF1493u, handler.colorOf(1));
        EXPECT_EQ(1u, handler.m_added[1].second.size());
        EXPECT_EQ(0xFF6495EDu, handler.colorOf(2));

        const std::vector<Shape>& duck = handler.m_added[2].second;
        ASSERT_EQ(1u, duck.size());
        EXPECT_EQ(ZV_DISPLAY_WIREFRAME, duck[0].m_type);
        ASSERT_EQ(16u, duck[0].m_points.size());
        // P1-P2, P2-P4, P4-P3, P3-P1, without the offset.
        const zvVector4f quad[8] = {p(0, 4, 0), p(1, 4, 0), p(1, 4, 0), p(1, 5, 0),
                                    p(1, 5, 0), p(0, 5, 0), p(0, 5, 0), p(0, 4, 0)};
        for (int k = 0; k < 8; ++k)
            EXPECT_TRUE(same(quad[k], duck[0].m_points[size_t(k)])) << k;
        EXPECT_EQ(0xFFADFF2Fu, handler.colorOf(3));

        // A second library uses the same ids; removing one removes every index, drawn or not.
        zvaiTraversalAnnotationLibrary* second = new zvaiTraversalAnnotationLibrary();
        second->addAnnotation(ZVAI_TRAVERSAL_TYPE_VAULT, 0);
        second->addAnnotation(ZVAI_TRAVERSAL_TYPE_JUMP, 0);
        handler.clear();
        context->addTraversalAnnotationLibrary(second);
        EXPECT_EQ(std::vector<zvDisplayId>({0}), handler.ids("addGeometry"));
        EXPECT_EQ(0u, handler.m_added[0].second.size()) << "an entry without intervals is still added";
        handler.clear();
        context->removeTraversalAnnotationLibrary(second);
        EXPECT_EQ(std::vector<zvDisplayId>({0, 1}), handler.ids("removeGeometry"));
        second->removeReference();
        handler.clear();
    }
    // The viewer hides what it showed when it goes.
    EXPECT_EQ(std::vector<zvDisplayId>({0, 1, 2, 3, 4}), handler.ids("removeGeometry"));
    context->removeReference();
    library->removeReference();
}

TEST(zvaiTraversalAnnotationViewer, JumpsAndDropsAddNothingButAreRemoved)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    Handler handler;
    Viewer<AnnotationViewer> viewer({context}, &handler);
    zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
    library->addAnnotation(ZVAI_TRAVERSAL_TYPE_JUMP, 0);
    library->addAnnotation(ZVAI_TRAVERSAL_TYPE_DROP_DOWN, 0);
    library->addAnnotation(zvaiTraversalType(200), 0);
    context->addTraversalAnnotationLibrary(library);
    EXPECT_TRUE(handler.m_calls.empty());
    context->removeTraversalAnnotationLibrary(library);
    EXPECT_EQ(std::vector<zvDisplayId>({0, 1, 2}), handler.ids("removeGeometry"));
    library->removeReference();
    context->removeReference();
}

TEST(zvaiTraversalAnnotationLibrary, VectorsGoToTheLastAnnotationInOrder)
{
    zvaiTraversalAnnotationLibrary* library = makeLibrary();
    EXPECT_EQ(5, library->getNumAnnotations());
    EXPECT_EQ(3, zvaiClimbUpTraversal::getNumIntervals(*library, 1));
    EXPECT_EQ(2, zvaiDuckUnderTraversal::getNumIntervals(*library, 3));
    EXPECT_EQ(0, zvaiVaultTraversal::getNumIntervals(*library, 4));
    zvTest::MessageCapture capture;
    library->addVector(1, 6, p(9, 9, 9)); // not the last annotation
    library->addVector(4, 1, p(9, 9, 9)); // not the next offset
    zvVector4f v;
    library->getVector(9, 0, v);
    EXPECT_EQ(3, capture.countId(0x51A0C3E2) + capture.countId(0x51A0C3E1));
    EXPECT_EQ(3, zvaiClimbUpTraversal::getNumIntervals(*library, 1));
    EXPECT_EQ(0, library->getNumVectors(4));
    EXPECT_TRUE(same(p(0, 0, 0), v));
    library->removeReference();
}
