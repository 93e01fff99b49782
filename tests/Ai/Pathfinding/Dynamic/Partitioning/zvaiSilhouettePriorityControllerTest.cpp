/*
 * Checks how the default controller ranks silhouette work, and what a selector's base class does
 * with a multithreaded task it does not support. Priorities are computed from a generator, a box
 * and an up vector, and compared with products worked out by hand. Sorting is checked by building
 * contexts from small tables and comparing the reordered pointers with the expected indices. The
 * last test runs the base task set-up on a patterned buffer and expects a message and no write.
 */
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiSilhouettePriorityController.h>

#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    const zvVector4f s_up(0.0f, 0.0f, 1.0f, 0.0f);

    /// A selector that keeps the base's task set-up.
    class PlainSelector : public zvaiNavMeshSilhouetteSelector
    {
    public:
        // The bodies stay empty because the tests never call them. setupMultithreadedFaceTask is
        // not overridden, so a call to it through this class reaches the base.
        void getUpdatedFaces(zvaiNavMeshCutter*, zvArray<zvaiPackedKey>&, zvArray<zvaiPackedKey>&,
                             const zvBitField*) override
        {
        }
        void gatherSilhouettesForFace(const zvaiNavMeshCutter*, zvaiPackedKey,
                                      const zvaiSilhouetteGenerationParameters&, zvArray<zvArray<zvVector4f>>&,
                                      zvArray<zvInt32>&) override
        {
        }
    };
} // namespace

TEST(zvaiDefaultSilhouettePriorityController, PrioritiesAreTheFootprintAcrossUp)
{
    zvaiDefaultSilhouettePriorityController controller;
    zvaiPointCloudSilhouetteGenerator g;
    // With an empty cloud the expected numbers can only come from the box passed in, not from the
    // generator's own points.
    g.setLocalPoints(zvArray<zvVector4f>(), zvArray<int>());

    struct Case
    {
        zvAabb box;
        float expected;
    };
    // The extent along up must not count: the third box is 2 by 3 by 50 and still gives 2 * 3 = 6.
    // The first has no x extent, so its footprint is 0 although it is 3 by 5 in the other
    // directions.
    const Case cases[] = {
        {zvAabb(zvVector4f(1, 0, 0), zvVector4f(1, 3, 5)), 0.0f},
        {zvAabb(zvVector4f(0, 0, 0), zvVector4f(2, 3, 0)), 6.0f},
        {zvAabb(zvVector4f(0, 0, -10), zvVector4f(2, 3, 40)), 6.0f},
        {zvAabb(zvVector4f(-1, -1, 7), zvVector4f(1, 1, 7.5f)), 4.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, controller.computeAddedPriority(&g, c.box, s_up));
        EXPECT_EQ(c.expected, controller.computeRemovedPriority(&g, c.box, s_up));
    }
    // Without weights the whole volume counts.
    EXPECT_EQ(30.0f, zvaiDefaultSilhouettePriorityController::weightedVolume(cases[0].box, zvVector4f(0, 0, 0, 0)) +
                         zvaiDefaultSilhouettePriorityController::weightedVolume(
                             zvAabb(zvVector4f(0, 0, 0), zvVector4f(2, 3, 5)), zvVector4f(0, 0, 0, 0)));
}

TEST(zvaiDefaultSilhouettePriorityController, MovedPriorityScalesTheFootprintByTheDisplacement)
{
    zvaiDefaultSilhouettePriorityController controller;
    zvaiPointCloudSilhouetteGenerator g;
    zvArray<zvVector4f> points;
    points.pushBack(zvVector4f(0, 0, 0));
    points.pushBack(zvVector4f(1, 1, 1));
    g.setLocalPoints(points, zvArray<int>());
    zvaiSilhouetteGeneratorSectionContext context;
    context.m_generator = &g;
    context.m_lastRelativeTransform.m_translation.set(3, 4, 5, 0);
    const zvAabb box(zvVector4f(0, 0, 0), zvVector4f(2, 3, 1));

    EXPECT_EQ(0.0f, controller.computeMovedPriority(&g, box, s_up, context, context.m_lastRelativeTransform));
    zvQTransformf moved = context.m_lastRelativeTransform;
    // Only y changes, from 4 to 4.5, and the rotation is copied, so each point moves by 0.5. The
    // box's footprint is 2 * 3 = 6, which gives 6 * 0.5 = 3.
    moved.m_translation.set(3, 4.5f, 5, 0);
    EXPECT_NEAR(3.0f, controller.computeMovedPriority(&g, box, s_up, context, moved), 1e-5f);
}

TEST(zvaiDefaultSilhouettePriorityController, SortContextsByMaterialThenX)
{
    struct Case
    {
        std::vector<int> materials;
        std::vector<float> xs;
        std::vector<int> order;
    };
    const float nan = std::nanf("");
    // Lower materials come first, with -1 ahead of 0, then lower x. Entries equal in both are
    // expected in input order, as 0 before 2 in the first row. A NaN x goes ahead of 4 in the
    // third row, so the result is fixed even there.
    const Case cases[] = {
        {{3, -1, 3, 0}, {5, 1, 5, 2}, {1, 3, 0, 2}},
        {{0, 0, 0}, {2, 1, 1}, {1, 2, 0}},
        {{-1, -1}, {4, nan}, {1, 0}},
        {{}, {}, {}},
    };
    zvaiDefaultSilhouettePriorityController controller;
    for (const Case& c : cases)
    {
        const int n = int(c.materials.size());
        std::vector<zvaiPointCloudSilhouetteGenerator> generators(n);
        // Both vectors get their full size here and never grow, so the addresses stored in the
        // contexts and in the pointer array stay valid, and the results can be compared by
        // address.
        std::vector<zvaiSilhouetteGeneratorSectionContext> contexts(n);
        zvArray<zvaiSilhouetteGeneratorSectionContext*> pointers;
        for (int i = 0; i < n; ++i)
        {
            generators[i].m_materialId = c.materials[i];
            contexts[i].m_generator = &generators[i];
            contexts[i].m_lastRelativeTransform.m_translation.set(c.xs[i], 0, 0, 0);
            pointers.pushBack(&contexts[i]);
        }
        controller.sortContexts(pointers);
        ASSERT_EQ(n, pointers.getSize());
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(&contexts[c.order[i]], pointers[i]) << "materials " << n << " position " << i;
        }
    }
}

TEST(zvaiNavMeshSilhouetteSelector, BaseTaskSetUpReportsAndLeavesTheTaskAlone)
{
    PlainSelector selector;
    alignas(16) unsigned char task[256];
    // A non-zero pattern makes a stray write visible, even one that only clears bytes; the copy
    // taken before the call is the reference for memcmp.
    std::memset(task, 0xA5, sizeof(task));
    unsigned char before[sizeof(task)];
    std::memcpy(before, task, sizeof(task));

    zvTest::MessageCapture capture;
    selector.setupMultithreadedFaceTask(ZV_NULL, 7, *reinterpret_cast<zvaiNavMeshCutFaceTask*>(task));
    EXPECT_EQ(1, capture.count("Multithreaded setup not supported for this selector.")) << capture.text();
    EXPECT_EQ(0, std::memcmp(before, task, sizeof(task)));

    // Deleting through the base pointer is defined only if the base destructor is virtual, so this
    // pins that down.
    zvaiNavMeshSilhouetteSelector* onHeap = new PlainSelector();
    delete onHeap;
}
