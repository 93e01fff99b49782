// The face-cut facade: its cutter in the thread's stack allocator, its
// forwarding and its timers.

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    /// Where the stack allocator's next block starts.
    void* stackTop()
    {
        // The block is freed at once, so probing leaves the allocator as it found it. The address
        // serves for comparison and must not be read or written through.
        zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
        void* p = stack.allocateBlock(128);
        stack.freeBlock(p, 128);
        return p;
    }
} // namespace

TEST(zvaiAbstractFaceCutterTest, ConstructingAndDestroyingLeavesTheStackAllocatorAsItWas)
{
    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    void* const before = stackTop();
    const int external = stack.numExternalAllocations();
    for (bool useNewCutter : {true, false})
    {
        auto* cutter = new zvaiAbstractFaceCutter(useNewCutter);
        EXPECT_NE(stackTop(), before) << "the cutter lives in the stack allocator";
        EXPECT_EQ(cutter->m_isNewCutter, useNewCutter);
        // Stack blocks have to go back in reverse order, so the cutter is deleted before the top
        // is probed again and before the next pass makes another.
        delete cutter;
        EXPECT_EQ(stackTop(), before);
        EXPECT_EQ(stack.numExternalAllocations(), external);
    }
}

TEST(zvaiAbstractFaceCutterTest, CallsAreForwardedAndTimed)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    zvaiTest::addPolygon(
        *mesh, {zvVector4f(0, 0, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(4, 4, 0, 0), zvVector4f(0, 4, 0, 0)});
    instance->tempInit(mesh);
    const zvVector4f up(0, 0, 1, 0);
    // The box lies strictly inside the 4 by 4 face, so the cut leaves a ring, which no single
    // convex piece can cover; hence more than one face is expected below.
    const zvVector4f box[] = {zvVector4f(1, 1, 0, 0), zvVector4f(2, 1, 0, 0), zvVector4f(2, 2, 0, 0),
                              zvVector4f(1, 2, 0, 0)};
    for (bool useNewCutter : {true, false})
    {
        SCOPED_TRACE(useNewCutter);
        zvTest::MessageCapture capture;
        zvTest::TimerCapture timers;
        zvaiAbstractFaceCutter cutter(useNewCutter);
        cutter.setDomainQuantum(0.25f);
        EXPECT_EQ(cutter.getNewCutter().m_domainQuantum, useNewCutter ? 0.25f : 0.0f)
            << "only the sweep-line choice takes a quantum";
        zvArray<zvVector4f> loop;
        zvArray<zvInt32> remap;
        // Room for the four corners and the repeated first one.
        loop.reserve(5);
        ASSERT_TRUE(cutter.addFaceLoop(*instance, up, false, 0, up, loop, remap));
        // The sweep-line cutter drops the repeated corner again; the triangulating one keeps it and
        // numbers the corners it inserted.
        EXPECT_EQ(loop.getSize(), useNewCutter ? 4 : 5);
        EXPECT_EQ(remap.getSize(), useNewCutter ? 0 : 4);
        EXPECT_EQ(cutter.getUp().getComponent(2), 1.0f);
        ASSERT_TRUE(cutter.addSilLoop(box, 4, -1));
        zvaiFaceCutResults results;
        ASSERT_TRUE(cutter.computeCxDecompOfCutFace(results, loop, remap));
        EXPECT_FALSE(results.hasNoCuts());
        EXPECT_GT(results.m_numFaces, 1);
        // The record's data is given back before the same object is filled a second time. The
        // second result has no data, so nothing is left to release after it.
        results.releaseData();
        // The reset drops the silhouette. Decomposing the same loop and remap again must therefore
        // report no cuts, which shows that nothing of the box carries over to a later face.
        cutter.reset(3);
        ASSERT_TRUE(cutter.computeCxDecompOfCutFace(results, loop, remap));
        EXPECT_TRUE(results.hasNoCuts());
        EXPECT_EQ(results.m_data, nullptr);
        const std::vector<std::string> labels = timers.labels();
        for (const char* label : {"TtaddFaceLoop", "TtaddSilLoop", "TtcomputeCxDecompOfCutFace"})
        {
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
        }
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        loop.clearAndDeallocate();
        remap.clearAndDeallocate();
    }
    // These drop the references held since creation, the instance before the mesh it was set up
    // on.
    instance->removeReference();
    mesh->removeReference();
}

TEST(zvaiAbstractFaceCutterTest, AFaceCrossingItselfIsCutByTheSweepLineCutter)
{
    // A bow tie: the triangulating cutter would drop every silhouette of it.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    // The first edge, along y = x, and the third, along x + y = 4, cross at (2, 2). The two lobes
    // wind in opposite directions, so the signed area of the loop is 0.
    zvaiTest::addPolygon(
        *mesh, {zvVector4f(0, 0, 0, 0), zvVector4f(4, 4, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(0, 4, 0, 0)});
    instance->tempInit(mesh);
    const zvVector4f up(0, 0, 1, 0);
    // The box lies in the left lobe, with corners (1, 1) and (1, 3) just touching the two crossing
    // edges.
    const zvVector4f box[] = {zvVector4f(0.5f, 1, 0, 0), zvVector4f(1, 1, 0, 0), zvVector4f(1, 3, 0, 0),
                              zvVector4f(0.5f, 3, 0, 0)};
    zvTest::MessageCapture capture;
    zvaiAbstractFaceCutter cutter(false);
    zvArray<zvVector4f> loop;
    zvArray<zvInt32> remap;
    // The cutter was built for triangulating, and the crossing is first known once the loop is
    // added. The change to the sweep line therefore has to happen in this call, with one message,
    // before a silhouette arrives.
    ASSERT_TRUE(cutter.addFaceLoop(*instance, up, false, 0, up, loop, remap));
    EXPECT_TRUE(cutter.usesSweepLine());
    EXPECT_EQ(capture.countId(0x6A1D3E04), 1);
    ASSERT_TRUE(cutter.addSilLoop(box, 4, -1));
    zvaiFaceCutResults results;
    ASSERT_TRUE(cutter.computeCxDecompOfCutFace(results, loop, remap));
    EXPECT_FALSE(results.hasNoCuts());
    EXPECT_GT(results.m_numFaces, 0);
    results.releaseData();
    cutter.reset(1);
    EXPECT_FALSE(cutter.usesSweepLine()) << "the next face is the triangulating cutter's again";
    loop.clearAndDeallocate();
    remap.clearAndDeallocate();
    instance->removeReference();
    mesh->removeReference();
}
