// The cutter's per-step entry and the cut-face task, with the face cutter
// this library registers.

#include "zvaiCuttingScene.h"
#include "zvaiFaceCutRecord.h"
#include "zvaiPolygonReference.h"

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/Partitioning/zvaiNavMeshSilhouetteSelector.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvex2dUtils.h>
#include <Ai/Pathfinding/Multithreaded/Task/Dynamic/zvaiNavMeshCutFaceTask.h>
#include <Common/Base/Thread/Pool/zvCpuThreadPool.h>
#include <Common/Base/Thread/Task/zvTaskQueue.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using zvaiTest::face0;

namespace
{
    // Shared by the whole file and never cleared by the counting function, so a test sets it to 0
    // before it counts.
    int s_generateCalls = 0;

    /// The generator's own operation, counted: shows which generators a task asks.
    void countedGenerate(const zvaiSilhouetteGenerator* generator, const zvQTransformf& transform,
                         const zvaiSilhouetteGenerationParameters& params, zvArrayBase<zvVector4f>& verticesOut,
                         zvArrayBase<int>& sizesOut)
    {
        ++s_generateCalls;
        // The call goes on with the same arguments, so a counted task cuts just as it would
        // uncounted.
        generator->generateSilhouettes(transform, params, verticesOut, sizesOut);
    }

    /// A generator that reports one silhouette of no points.
    void emptyGenerate(const zvaiSilhouetteGenerator*, const zvQTransformf&, const zvaiSilhouetteGenerationParameters&,
                       zvArrayBase<zvVector4f>&, zvArrayBase<int>& sizesOut)
    {
        // A size of 0 without vertices still counts as one silhouette, which differs from
        // reporting none: the task answers it with the outline of the generator's box.
        sizesOut.pushBackUnchecked(0);
    }

    /// A task over face 5 of the scene with the given contexts.
    void setUpTask(zvaiNavMeshCutFaceTask& task, zvaiTest::CuttingScene& scene,
                   zvaiSilhouetteGeneratorSectionContext** contexts, int numContexts, zvaiFaceCutResults& results,
                   const zvaiSilhouetteGenerationParameters& params)
    {
        task.m_meshInstance = &scene.instance();
        // Faces are unit squares numbered four to a row, so face 5 covers x and y from 1 to 2 and
        // has its centre at (1.5, 1.5), where the tests place their box.
        task.m_faceKey = face0(5);
        task.m_generatorContexts = contexts;
        task.m_numGeneratorContexts = numContexts;
        task.m_up = scene.world().m_up;
        // The task keeps addresses of the results, contexts and parameters, so the caller's
        // objects must outlive the call to process().
        task.m_results = &results;
        task.m_generationParams = &params;
        // The areas below allow the sweep-line cutter's grid across the face; the triangulating
        // cutter's grid spans the face grown by the largest silhouette, 50 m each side.
        task.m_useNewCutter = true;
    }

    /// Hands out fixed lists and gathers nothing; a task it sets up stays unfilled.
    struct ListSelector : public zvaiNavMeshSilhouetteSelector
    {
        void getUpdatedFaces(zvaiNavMeshCutter*, zvArray<zvaiPackedKey>& cut, zvArray<zvaiPackedKey>& uncut,
                             const zvBitField*) override
        {
            // The lists are appended as they stand, repeated keys included, which lets a test see
            // how the cutter deals with duplicates.
            cut.append(m_cut.data(), int(m_cut.size()));
            uncut.append(m_uncut.data(), int(m_uncut.size()));
        }
        void gatherSilhouettesForFace(const zvaiNavMeshCutter*, zvaiPackedKey key,
                                      const zvaiSilhouetteGenerationParameters&, zvArray<zvArray<zvVector4f>>& loops,
                                      zvArray<zvInt32>& materials) override
        {
            // Counted before the early return, so a request is recorded even when there is no loop
            // to give.
            ++m_gathered;
            if (m_loop.empty())
            {
                return;
            }
            // The loop sits in the face's own square.
            const int f = int(zvaiGetIndexFromPacked(key));
            loops.pushBack(zvArray<zvVector4f>());
            for (const zvVector4f& p : m_loop)
            {
                zvVector4f q = p;
                // Moves the loop from the unit square at the origin to the face: for face 6 the
                // offset is (2, 1), so a hole from 0.3 to 0.7 lands on x 2.3 to 2.7 and y 1.3 to
                // 1.7.
                q.add(zvVector4f(float(f % 4), float(f / 4), 0.0f, 0.0f));
                loops.back().pushBack(q);
            }
            // One material goes with one loop, so the two arrays stay the same length. The value
            // -1 makes the loop cut a hole instead of painting.
            materials.pushBack(-1);
        }
        void setupMultithreadedFaceTask(const zvaiNavMeshCutter*, zvaiPackedKey, zvaiNavMeshCutFaceTask&) const override
        {
        }

        std::vector<zvaiPackedKey> m_cut;
        std::vector<zvaiPackedKey> m_uncut;
        std::vector<zvVector4f> m_loop;
        int m_gathered = 0;
    };

    // A scene with a cutter of its own and the two output lists of a step. Tests make several of
    // them to run the same step in different ways and compare the resulting instances.
    struct FourByFour
    {
        FourByFour() : m_scene(4, 4, 0, 1) {}
        zvaiNavMeshCutter& cutter() { return *m_scene.world().m_cutter; }
        const zvaiSilhouetteGenerationParameters& params() { return m_scene.world().m_silhouetteGenerationParameters; }
        bool step(zvaiNavMeshSilhouetteSelector& selector, zvTaskQueue* queue = ZV_NULL, zvThreadPool* pool = ZV_NULL)
        {
            // The cutter expects empty output lists: it reports keys left in them and drops them.
            // Clearing here lets a test call step() repeatedly, and afterwards the lists describe
            // the last step alone.
            m_cut.clear();
            m_uncut.clear();
            return cutter().cutSilhouettes(selector, params(), m_cut, m_uncut, ZV_NULL, queue, pool);
        }
        zvaiTest::CuttingScene m_scene;
        zvArray<zvaiPackedKey> m_cut;
        zvArray<zvaiPackedKey> m_uncut;
    };

    const std::vector<zvVector4f> kSquareHole = {zvVector4f(0.3f, 0.3f, 0.0f), zvVector4f(0.7f, 0.3f, 0.0f),
                                                 zvVector4f(0.7f, 0.7f, 0.0f), zvVector4f(0.3f, 0.7f, 0.0f)};
} // namespace

// The steps build on one another: face 5 has to be cut in the middle part so that there is
// something to restore when it is later forced as well.
TEST(zvaiCutSilhouettesTest, QuietStepsChangeNothingAndForcedFacesWinOverRestoring)
{
    FourByFour f;
    ListSelector selector;
    // The bytes of the whole instance are kept, so a step that reports no change is also shown to
    // have written nothing.
    const std::vector<unsigned char> before = zvaiTest::snapshot(f.m_scene.instance());
    EXPECT_FALSE(f.step(selector)) << "nothing pending";
    EXPECT_EQ(zvaiTest::snapshot(f.m_scene.instance()), before);

    // A key that asks for clearance alone does not count as a change of the mesh, so the step
    // returns false. The timer label and the emptied list show that the work was done all the
    // same.
    f.cutter().m_forceClearanceCalcFaceKeys.pushBack(face0(3));
    {
        zvTest::TimerCapture timers;
        EXPECT_FALSE(f.step(selector)) << "only clearance";
        const std::vector<std::string> labels = timers.labels();
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Streset clearance cache"), labels.end());
    }
    EXPECT_TRUE(f.cutter().m_forceClearanceCalcFaceKeys.isEmpty());

    // A face not cut has nothing to restore.
    selector.m_uncut = {face0(2)};
    EXPECT_FALSE(f.step(selector));
    EXPECT_TRUE(f.m_uncut.isEmpty());

    selector.m_loop = kSquareHole;
    selector.m_uncut.clear();
    // Three keys name two faces. The duplicate has to be removed before cutting, or face 5 would
    // be gathered and cut twice.
    selector.m_cut = {face0(5), face0(5), face0(6)};
    {
        zvTest::MessageCapture capture;
        zvTest::TimerCapture timers;
        EXPECT_TRUE(f.step(selector));
        EXPECT_FALSE(capture.hasId(0x14B76B59)) << "a repeated key is kept once: " << capture.text();
        EXPECT_EQ(capture.text(), "");
        const std::vector<std::string> labels = timers.labels();
        for (const char* label : {"LtcutSilhouettes", "StgetUpdatedFaces", "Stuncut", "StintersectST",
                                  "Streset clearance cache", "StValidate", "lt"})
        {
            EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
        }
    }
    EXPECT_EQ(f.cutter().getNumCutFaces(face0(5)), 4) << "a square hole leaves four pieces";
    // The earlier steps had no face to cut, so the total is one request for face 5 and one for
    // face 6.
    EXPECT_EQ(selector.m_gathered, 2);

    // Face 5 both to restore and forced: it is cut again, and only listed as cut.
    selector.m_cut.clear();
    // The step before cut face 5, so restoring it would be real work. Being forced too, it must
    // appear in the cut list and not in the other.
    selector.m_uncut = {face0(5)};
    f.cutter().m_forceRecutFaceKeys.pushBack(face0(5));
    // The first argument is the section and the second the face index. No mesh is loaded in
    // section 9, so this key has to leave the list without a cut.
    f.cutter().m_forceRecutFaceKeys.pushBack(zvaiGetPackedKey(9, 0));
    // A stored key past the section's faces is dropped, not cut.
    f.cutter().m_forceRecutFaceKeys.pushBack(face0(4000));
    EXPECT_TRUE(f.step(selector));
    EXPECT_TRUE(f.m_uncut.isEmpty());
    ASSERT_EQ(f.m_cut.getSize(), 1);
    EXPECT_EQ(f.m_cut[0], face0(5));
    EXPECT_TRUE(f.cutter().m_forceRecutFaceKeys.isEmpty()) << "keys of empty slots are dropped";

    // Entry checks.
    zvTest::MessageCapture capture;
    selector.m_uncut.clear();
    f.m_cut.clear();
    f.m_cut.pushBack(face0(1));
    // Called directly because step() would clear the lists first and so hide the leftover key for
    // face 1.
    f.cutter().cutSilhouettes(selector, f.params(), f.m_cut, f.m_uncut, ZV_NULL, ZV_NULL, ZV_NULL);
    EXPECT_EQ(capture.countId(0x3C0D23ED), 1);
    EXPECT_TRUE(f.m_cut.isEmpty()) << "what the caller left is not cut";
}

TEST(zvaiCutSilhouettesTest, AQueueWithoutAPoolCutsOnTheCallingThreadAndTheMtPathTakesAQuantum)
{
    // The reference: st cuts the same faces without a queue or pool, and the other scenes must end
    // up with the same instance bytes.
    FourByFour st;
    FourByFour queueOnly;
    ListSelector selector;
    selector.m_loop = kSquareHole;
    selector.m_cut = {face0(0), face0(9)};
    EXPECT_TRUE(st.step(selector));
    zvTaskQueue* queue = new zvTaskQueue();
    {
        zvTest::MessageCapture capture;
        // Without a pool there are no threads to work off the queue. The step reports this once
        // and still cuts both faces.
        EXPECT_TRUE(queueOnly.step(selector, queue, ZV_NULL));
        EXPECT_EQ(capture.countId(0x75F934F2), 1);
    }
    EXPECT_EQ(zvaiTest::snapshot(queueOnly.m_scene.instance()), zvaiTest::snapshot(st.m_scene.instance()));

    // The selector leaves the tasks unfilled: the multithreaded path cuts those faces here.
    FourByFour mt;
    zvCpuThreadPoolCinfo info;
    info.m_numThreads = 2;
    zvCpuThreadPool* pool = new zvCpuThreadPool(info);
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(mt.step(selector, queue, pool));
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(zvaiTest::snapshot(mt.m_scene.instance()), zvaiTest::snapshot(st.m_scene.instance()));
    // Both cutters get the quantum, since the comparison below needs equal input. Face 3 has not
    // been cut yet, while the cuts of faces 0 and 9 stay in place and are compared again.
    mt.cutter().m_domainQuantum = 0.5f;
    st.cutter().m_domainQuantum = 0.5f;
    selector.m_cut = {face0(3)};
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(mt.step(selector, queue, pool));
        EXPECT_TRUE(st.step(selector));
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(zvaiTest::snapshot(mt.m_scene.instance()), zvaiTest::snapshot(st.m_scene.instance()));
    pool->removeReference();
    queue->removeReference();
}

namespace
{
    /// A face cutter that fails its decomposition, as one out of memory does.
    struct FailingCutter : public zvaiAbstractFaceCutter
    {
        // Asks for the sweep-line cutter whatever flag the create hook was given.
        FailingCutter() : zvaiAbstractFaceCutter(true) {}
        bool computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& v,
                                      const zvArray<zvInt32>& r) override
        {
            // The real decomposition runs first, so results already holds a full record when
            // failure is returned. The caller must go by the return value and discard that record,
            // not judge by its content.
            zvaiAbstractFaceCutter::computeCxDecompOfCutFace(results, v, r);
            return false;
        }
    };
    zvaiFaceCutterInterface* createFailing(bool)
    {
        return new FailingCutter();
    }
    void destroyFailing(zvaiFaceCutterInterface* c)
    {
        // Deletes through the type that createFailing made, so the two hooks have to be installed
        // together.
        delete static_cast<FailingCutter*>(c);
    }
} // namespace

TEST(zvaiCutSilhouettesTest, AFailedCutLeavesTheFaceWholeAndQueuesItAgain)
{
    FourByFour f;
    ListSelector selector;
    selector.m_loop = kSquareHole;
    selector.m_cut = {face0(5)};
    // The hooks are static and shared by all cutters in the process. They are saved here and put
    // back right after the step, and the checks in between are of the kind that does not leave the
    // test, so the restore is always reached.
    const zvaiFaceCutterHooks::CreateFunc create = zvaiFaceCutterHooks::s_create;
    const zvaiFaceCutterHooks::DestroyFunc destroy = zvaiFaceCutterHooks::s_destroy;
    zvaiFaceCutterHooks::s_create = &createFailing;
    zvaiFaceCutterHooks::s_destroy = &destroyFailing;
    {
        zvTest::MessageCapture capture;
        // The step still returns true: the face is listed and rewritten as one whole piece even
        // though its cut failed.
        EXPECT_TRUE(f.step(selector));
        EXPECT_EQ(capture.countId(0x7CCBCA2C), 1);
    }
    zvaiFaceCutterHooks::s_create = create;
    zvaiFaceCutterHooks::s_destroy = destroy;
    EXPECT_EQ(f.cutter().getNumCutFaces(face0(5)), 1) << "one whole piece, no partial record";
    ASSERT_EQ(f.cutter().m_forceRecutFaceKeys.getSize(), 1);
    // The selector no longer names the face, so only the key queued by the failure can bring it
    // back. The selector still supplies the square hole when asked.
    selector.m_cut.clear();
    EXPECT_TRUE(f.step(selector));
    EXPECT_EQ(f.cutter().getNumCutFaces(face0(5)), 4) << "cut properly the next step";
}

namespace
{
    zvaiFaceCutterInterface* createRefused(bool)
    {
        // Null stands for a creation that failed, so the step has no cutter at all, unlike the
        // test above, where a cutter exists and its decomposition fails.
        return ZV_NULL;
    }
} // namespace

// A face cutter the heap refuses fails each face of the step, on one thread and in the tasks alike.
TEST(zvaiCutSilhouettesTest, ARefusedFaceCutterLeavesTheFacesWholeAndQueuesThemAgain)
{
    zvTaskQueue* queue = new zvTaskQueue();
    zvCpuThreadPoolCinfo info;
    info.m_numThreads = 2;
    zvCpuThreadPool* pool = new zvCpuThreadPool(info);
    const struct
    {
        const char* m_name;
        zvTaskQueue* m_queue;
        zvThreadPool* m_pool;
    } rows[] = {{"one thread", ZV_NULL, ZV_NULL}, {"tasks", queue, pool}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        // A new scene for each row, so faces cut or queued by the first row cannot affect the
        // second.
        zvaiTest::CuttingScene scene(4, 4, 2, 3);
        const zvaiFaceCutterHooks::CreateFunc create = zvaiFaceCutterHooks::s_create;
        // Only creation is replaced; the registered destroy hook stays for the cutters of the
        // second step.
        zvaiFaceCutterHooks::s_create = &createRefused;
        {
            zvTest::MessageCapture capture;
            scene.world().stepSilhouettes(ZV_NULL, row.m_queue, row.m_pool);
            EXPECT_GT(capture.countId(0x7CCBCA2C), 0);
        }
        zvaiFaceCutterHooks::s_create = create;
        zvaiNavMeshCutter& cutter = *scene.world().m_cutter;
        ASSERT_FALSE(cutter.m_forceRecutFaceKeys.isEmpty());
        // Kept apart from the member list, which the next step empties, because the same faces are
        // looked up again afterwards.
        const zvArray<zvUint32> queued = cutter.m_forceRecutFaceKeys;
        for (int i = 0; i < queued.getSize(); ++i)
        {
            EXPECT_EQ(1, cutter.getNumCutFaces(queued[i])) << "one whole piece, no partial record";
        }
        // Takes the same route as the failed step, with the real create hook back in place, so the
        // retry is tested on one thread and in tasks.
        scene.world().stepSilhouettes(ZV_NULL, row.m_queue, row.m_pool);
        EXPECT_TRUE(cutter.m_forceRecutFaceKeys.isEmpty());
        int pieces = 0;
        for (int i = 0; i < queued.getSize(); ++i)
        {
            pieces += cutter.getNumCutFaces(queued[i]);
        }
        // Faces still in one whole piece would add one each, so five queued faces would give 5. A
        // larger sum shows that at least one of them was really split.
        EXPECT_GT(pieces, queued.getSize()) << "cut properly the next step";
    }
    pool->removeReference();
    queue->removeReference();
}

TEST(zvaiCutSilhouettesTest, TheTaskCutsItsFaceWithTheGeneratorsOwnOperations)
{
    zvaiTest::CuttingScene scene(4, 4, 0, 1);
    // The box has its centre in the middle of face 5 and reaches 0.2 to each side, so it stays
    // well inside the face.
    zvaiPointCloudSilhouetteGenerator* g = zvaiTest::boxGenerator(1.5f, 1.5f, 0.2f);
    zvaiSilhouetteGeneratorSectionContext context;
    context.m_generator = g;
    // The context is filled by hand and holds a transform of its own, so whenever the generator is
    // moved below, this member has to be set again.
    context.m_lastRelativeTransform = g->m_transform;
    zvaiSilhouetteGeneratorSectionContext* contexts[] = {&context};
    const zvaiSilhouetteGenerationParameters params = scene.world().m_silhouetteGenerationParameters;

    struct Row
    {
        const char* m_name;
        int m_contexts;
        bool m_nullFunctions;
        bool m_noCuts;
    };
    // The last row must cut like the one before it: with both slots null, the task falls back on
    // the generator's own operations and reports once for each slot, hence two messages.
    const Row rows[] = {{"no contexts", 0, false, true},
                        {"a box over the face", 1, false, false},
                        {"null function slots", 1, true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvaiFaceCutResults results;
        zvaiNavMeshCutFaceTask task;
        setUpTask(task, scene, contexts, row.m_contexts, results, params);
        const zvaiSilhouetteGenerationFunction generate = zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction;
        const zvaiSilhouetteAabbFunction aabb = zvaiNavMeshCutFaceTask::s_silhouetteAabbFunction;
        if (row.m_nullFunctions)
        {
            zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = ZV_NULL;
            zvaiNavMeshCutFaceTask::s_silhouetteAabbFunction = ZV_NULL;
        }
        zvTest::MessageCapture capture;
        zvTest::TimerCapture timers;
        task.process();
        // The slots are static, so they are put back straight after the call and before any check,
        // keeping the next row and other tests unaffected.
        zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = generate;
        zvaiNavMeshCutFaceTask::s_silhouetteAabbFunction = aabb;
        EXPECT_EQ(results.m_faceKey, face0(5));
        EXPECT_EQ(results.hasNoCuts(), row.m_noCuts);
        EXPECT_EQ(capture.countId(0x3FD0D210), row.m_nullFunctions ? 2 : 0);
        if (!row.m_noCuts)
        {
            // Two convex pieces cannot surround a hole, so a real cut leaves at least three.
            EXPECT_GT(results.m_numFaces, 2);
        }
        const std::vector<std::string> labels = timers.labels();
        EXPECT_NE(std::find(labels.begin(), labels.end(), "LtCutFaceTask"), labels.end());
        // Expected in the row without contexts too: the decomposition runs even when there is
        // nothing to cut.
        EXPECT_NE(std::find(labels.begin(), labels.end(), "Stconvexify"), labels.end());
        results.releaseData();
    }

    // A box that misses the face is never asked for silhouettes; a mismatched key writes no cuts.
    g->m_transform.m_translation.set(3.5f, 3.5f, 0.0f, 0.0f);
    context.m_lastRelativeTransform = g->m_transform;
    zvaiFaceCutResults results;
    zvaiNavMeshCutFaceTask task;
    setUpTask(task, scene, contexts, 1, results, params);
    const zvaiSilhouetteGenerationFunction generate = zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction;
    zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = &countedGenerate;
    s_generateCalls = 0;
    task.process();
    EXPECT_EQ(s_generateCalls, 0);
    EXPECT_TRUE(results.hasNoCuts());
    // The same box over the face is asked once.
    g->m_transform.m_translation.set(1.5f, 1.5f, 0.0f, 0.0f);
    context.m_lastRelativeTransform = g->m_transform;
    // The task is run again as it stands. It holds the address of the context, so it sees the new
    // position, and the earlier run reported no cuts.
    task.process();
    zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = generate;
    EXPECT_EQ(s_generateCalls, 1);
    EXPECT_FALSE(results.hasNoCuts());
    results.releaseData();
    zvTest::MessageCapture capture;
    // The index still names face 5, which lies under the box, so it is the section part of the key
    // alone that must stop the cut.
    task.m_faceKey = zvaiGetPackedKey(3, 5);
    task.process();
    EXPECT_EQ(capture.countId(0x3E20789C), 1);
    EXPECT_TRUE(results.hasNoCuts());
    g->removeReference();
}

// Each row compares areas: the pieces left by the task against a loop worked out separately from
// the same generator and parameters.
TEST(zvaiCutSilhouettesTest, TheTaskOutlinesAnEmptySilhouetteAndPaintsFromItsFirstPaintingIndex)
{
    zvaiTest::CuttingScene scene(4, 4, 0, 1);
    const zvaiSilhouetteGenerationParameters params = scene.world().m_silhouetteGenerationParameters;
    struct Row
    {
        const char* m_name;
        int m_material;
        int m_firstPaintingIndex;
        bool m_empty;
        // The material whose pieces are summed on their own: -1 where the loop is cut away,
        // otherwise the painted material.
        int m_pieceMaterial;
    };
    // The single context has index 0. With a first painting index of -1 it is not below the limit
    // and paints; with 1 it comes before the limit, so its material 3 is ignored and the loop
    // becomes a hole.
    const Row rows[] = {{"an empty silhouette cuts the box outline", -1, -1, true, -1},
                        {"painting from index -1 keeps the generator's material", 3, -1, false, 3},
                        {"a painter before the first painting index cuts", 3, 1, false, -1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        zvaiPointCloudSilhouetteGenerator* g = zvaiTest::boxGenerator(1.5f, 1.5f, 0.2f, row.m_material);
        zvaiSilhouetteGeneratorSectionContext context;
        context.m_generator = g;
        context.m_lastRelativeTransform = g->m_transform;
        zvaiSilhouetteGeneratorSectionContext* contexts[] = {&context};
        zvaiFaceCutResults results;
        zvaiNavMeshCutFaceTask task;
        setUpTask(task, scene, contexts, 1, results, params);
        task.m_firstPaintingIndex = row.m_firstPaintingIndex;
        const zvaiSilhouetteGenerationFunction generate = zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction;
        if (row.m_empty)
        {
            zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = &emptyGenerate;
        }
        task.process();
        zvaiNavMeshCutFaceTask::s_silhouetteGenerationFunction = generate;
        ASSERT_FALSE(results.hasNoCuts());

        // What the loop takes away: the box outline, or the generator's own silhouette.
        zvArray<zvVector4f> outline;
        outline.reserve(2048);
        if (row.m_empty)
        {
            // For the empty silhouette the expected loop is built from the generator's bounds,
            // with the generator's own displacement threshold.
            zvAabb box;
            g->getAabb(g->m_transform, box);
            zvaiConvex2dUtils::getSilhouetteFromAabb(params, box, zvSimdReal(g->m_lazyRecomputeDisplacementThreshold),
                                                     outline);
        }
        else
        {
            zvArray<int> sizes;
            sizes.reserve(16);
            g->generateSilhouettes(g->m_transform, params, outline, sizes);
        }
        zvaiTest::Poly loop;
        for (int i = 0; i < outline.getSize(); ++i)
        {
            loop.push_back({outline[i].getComponent(0), outline[i].getComponent(1)});
        }
        // The absolute value makes the result independent of the direction in which the outline
        // runs.
        const double loopArea = std::fabs(zvaiTest::area(loop));
        // The bare box is 0.4 by 0.4, which gives 0.16; the loop has to be larger than that.
        ASSERT_GT(loopArea, 0.16) << "at least the box";

        const zvVector4f* vertices = results.getVertices();
        double cutArea = 0.0;
        double materialArea = 0.0;
        for (const zvaiTest::Piece& piece : zvaiTest::readPieces(results))
        {
            zvaiTest::Poly p;
            for (int v : piece.m_vertices)
            {
                p.push_back({vertices[v].getComponent(0), vertices[v].getComponent(1)});
            }
            cutArea += zvaiTest::area(p);
            // With a piece material of -1 this sum equals cutArea only if no piece carries another
            // material.
            materialArea += piece.m_faceData == row.m_pieceMaterial ? zvaiTest::area(p) : 0.0;
        }
        // The cutter rounds the loop onto a grid of 16384 cells across the unit face: its area moves by
        // up to a few cells along the loop.
        const double tolerance = 3.0 * 4.0 * std::sqrt(loopArea) / 16383.0;
        if (row.m_pieceMaterial == -1)
        {
            // A hole removes its area from the unit face: a loop of 0.2 leaves 0.8. Painting
            // instead keeps the sum at 1 and gives the loop's area to the material.
            EXPECT_NEAR(cutArea, 1.0 - loopArea, tolerance);
            EXPECT_NEAR(materialArea, cutArea, 1e-9) << "no painted piece";
        }
        else
        {
            EXPECT_NEAR(cutArea, 1.0, 1e-5) << "painting keeps the whole face";
            EXPECT_NEAR(materialArea, loopArea, tolerance);
        }
        results.releaseData();
        g->removeReference();
    }
}
