// Split generation end to end: chunk boxes, generation of every chunk on the
// calling thread or as tasks on a pool, and the chunks combined into one mesh
// that matches an unsplit run of the same scene; the faults of a run (a chunk
// that cannot be shelved or taken back) fail it; a snapshot reruns it.

#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingSet.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationNullMediator.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"
#include "zvaiSplitGenerationTestScene.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace zvaiGenerationScenes;
    typedef zvaiSplitGenerationUtils Utils;

    /// Whether the convex face covers (x, y) seen from above.
    bool coversPoint(const zvaiNavMesh& mesh, int f, float x, float y)
    {
        // The cross product of an edge with the vector to (x, y) is positive when the point lies
        // left of that edge and negative when it lies right. Both flags start true and each edge
        // can clear one. For the edge (0,0) to (4,0) and the point (1,1) it is 4 * 1 - 0 * 1 = 4,
        // which clears right and keeps left.
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        bool left = true, right = true;
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
            const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_b);
            const float cross = (b.getComponent<0>() - a.getComponent<0>()) * (y - a.getComponent<1>()) -
                                (b.getComponent<1>() - a.getComponent<1>()) * (x - a.getComponent<0>());
            // The 1e-4 slack keeps both flags for a point on an edge, where the product is about
            // zero, so a point on a side shared by two faces counts as covered by both.
            left = left && cross >= -1e-4f;
            right = right && cross <= 1e-4f;
        }
        // Either flag suffices, so the face may be wound clockwise or counter-clockwise. A point
        // outside a convex face has edges of both signs and clears both. Height is ignored, so
        // faces lying above one another can all cover the point.
        return left || right;
    }

    /// The face over (x, y) whose centroid is nearest to (x, y, z); without one, the face with the
    /// nearest centroid. A simplified mesh has large faces, whose centroids may lie far from a point on them.
    int faceNearest(const zvaiNavMesh& mesh, float x, float y, float z)
    {
        // Stays -1 for a mesh without faces. The result goes straight into pathBetweenFaces as a
        // face index, so callers need a mesh that has faces.
        int best = -1;
        float bestD = 1e30f;
        bool bestCovers = false;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroid(mesh, f, c);
            const float d = (c.getComponent<0>() - x) * (c.getComponent<0>() - x) +
                            (c.getComponent<1>() - y) * (c.getComponent<1>() - y) +
                            (c.getComponent<2>() - z) * (c.getComponent<2>() - z);
            const bool covers = coversPoint(mesh, f, x, y);
            // Covering outranks distance: the first covering face replaces any uncovering one
            // however near that is, and an uncovering face can't win the place back. Between two
            // of the same kind the smaller squared distance decides, and on a tie the lower index
            // stays because the comparison is strict.
            if ((covers && !bestCovers) || (covers == bestCovers && d < bestD))
            {
                // This may raise bestD. If an uncovering face at squared distance 1 gives way to a
                // covering one at 100, later covering faces have to beat 100, not 1.
                bestD = d;
                best = f;
                bestCovers = covers;
            }
        }
        return best;
    }

    /// Every call, in order, as a line of text.
    struct RecordingListener : Utils::ProgressListener
    {
        void chunkStarted(int chunk, int numChunks) override { add("started", chunk, numChunks); }
        void chunkGenerated(int chunk, const zvaiNavMesh&, int numChunks, float seconds) override
        {
            // Elapsed time differs from run to run, so it is only checked for being non-negative
            // and left out of the recorded line; the lines can then be compared exactly.
            EXPECT_GE(seconds, 0.0f);
            add("generated", chunk, numChunks);
        }
        void clusteringStarted(int chunk, int numChunks) override { add("clustering", chunk, numChunks); }
        void chunkClustered(int chunk, const zvaiNavMesh&, const zvaiDirectedGraphExplicitCost&, int numChunks,
                            float) override
        {
            add("clustered", chunk, numChunks);
        }
        void simplificationFinished(const zvaiNavMesh& stitched, float) override
        {
            calls.push_back("simplified");
            // The count is read during the call and kept as a number, so the listener holds no
            // pointer to a mesh it doesn't own.
            stitchedFaces = stitched.getNumFaces();
        }
        void add(const char* what, int chunk, int numChunks)
        {
            // The chunk number is written as received. The expected lines run from "1/3" to "3/3",
            // so listeners count chunks from 1, while shelvers index them from 0.
            calls.push_back(std::string(what) + " " + std::to_string(chunk) + "/" + std::to_string(numChunks));
        }
        std::vector<std::string> calls;
        // -1 means simplificationFinished was not called, which keeps that case apart from a
        // stitched mesh with 0 faces.
        int stitchedFaces = -1;
    };

    /// A memory shelver whose shelving or taking back of one kind of object fails.
    struct FailingShelver : Utils::MemoryChunkShelver
    {
        explicit FailingShelver(int n) : MemoryChunkShelver(n) {}
        zvResult shelveNavMesh(int chunk, zvaiNavMesh* mesh) override
        {
            // Fails before the base class sees the mesh, so nothing is stored for this chunk. The
            // other chunks take the normal path through MemoryChunkShelver.
            return chunk == failShelveChunk ? zvResult(ZV_FAILURE) : MemoryChunkShelver::shelveNavMesh(chunk, mesh);
        }
        zvResult unshelveNavMesh(int chunk, zvRefPtr<zvaiNavMesh>* holder) override
        {
            return chunk == failUnshelveChunk ? zvResult(ZV_FAILURE)
                                              : MemoryChunkShelver::unshelveNavMesh(chunk, holder);
        }
        zvResult unshelveClusterGraph(int chunk, zvRefPtr<zvaiDirectedGraphExplicitCost>* holder) override
        {
            // Reached only in runs that build cluster graphs, so a test of this fault has to
            // switch m_generateClusterGraphs on.
            return chunk == failGraphChunk ? zvResult(ZV_FAILURE)
                                           : MemoryChunkShelver::unshelveClusterGraph(chunk, holder);
        }
        // The three switches hold zero-based chunk indices. The default -1 matches no chunk, so an
        // untouched FailingShelver behaves like its base class.
        int failShelveChunk = -1;
        int failUnshelveChunk = -1;
        int failGraphChunk = -1;
    };

    // Shared starting point: a floor with boxes, a 2 x 2 split and chunks simplified one by one.
    // gtest constructs a new fixture for each test, so a test may change settings and split freely
    // without affecting the next one.
    struct zvaiSplitGenerationDriversTest : zvaiTest::FrontDoorTest
    {
        zvaiSplitGenerationDriversTest()
        {
            // Snapshots are written through the kit's file system, as a program set up the normal way has it.
            if (zvFileSystem::getInstancePtr() == ZV_NULL)
            {
                zvFileSystem::replaceInstance(new zvPosixFileSystem());
            }
            // With NONE the tests start without a character width applied to the mesh;
            // ARunOfOneChunkKeepsItsErosionRadius switches to BLOCK_EDGES for itself.
            settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
            // Works in the constructor body because the member initialisers below, which allocate
            // geometry and meshOut, have already run.
            zvaiSplitTest::addFloorWithBoxes(*geometry);
            split.m_simplificationOptions = Utils::SIMPLIFY_INDIVIDUALLY;
            split.m_numX = 2;
            split.m_numY = 2;
        }
        ~zvaiSplitGenerationDriversTest() override
        {
            // Gives back the references that came with new in the member initialisers. Tests that
            // use meshOut must therefore not release it themselves.
            meshOut->removeReference();
            geometry->removeReference();
        }

        // Generates the reference mesh from the current settings in one piece, ignoring split.
        // Call it after changing settings, or the comparison mixes two setups. The caller owns the
        // returned mesh and releases it with removeReference.
        zvaiNavMesh* unsplit()
        {
            zvaiNavMesh* mesh = new zvaiNavMesh;
            // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and
            // can't be used in a function that returns a pointer.
            EXPECT_EQ(GENERATION_SUCCESS,
                      zvaiNavMeshGenerationUtils::generateNavMeshOnly(settings, *geometry, *mesh, ZV_NULL));
            return mesh;
        }

        zvaiNavMeshGenerationSettings settings;
        Utils::Settings split;
        zvGeometry* geometry = new zvGeometry;
        zvaiNavMesh* meshOut = new zvaiNavMesh;
    };
} // namespace

// Each simplification option is compared with one unsplit mesh by total area, number of connected
// pieces and searched paths. Area alone would not reveal an unjoined seam, since chunks lying side
// by side unconnected cover the same floor; the component count and the paths do.
TEST_F(zvaiSplitGenerationDriversTest, AFloorSplitInFourStitchesIntoOneSoundMeshWithTheUnsplitAreaAndPaths)
{
    zvaiNavMesh* whole = unsplit();
    for (int option : {Utils::SIMPLIFY_INDIVIDUALLY, Utils::SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE,
                       Utils::SIMPLIFY_ALL_AT_ONCE, Utils::SIMPLIFY_TWO_PASS})
    {
        SCOPED_TRACE(option);
        split.m_simplificationOptions = zvUint8(option);
        zvaiNavMesh* mesh = new zvaiNavMesh;
        ASSERT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, ZV_NULL, ZV_NULL).m_enum);
        EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*mesh, true));
        // Simplification may move borders a little, so the areas have to agree within 1 % of the
        // unsplit area rather than exactly.
        EXPECT_NEAR(zvaiSplitTest::meshArea(*whole), zvaiSplitTest::meshArea(*mesh),
                    0.01 * zvaiSplitTest::meshArea(*whole));
        // The floor stays one piece, as unsplit, and short ways across the borders are found.
        EXPECT_EQ(zvaiSplitTest::countComponents(*whole), zvaiSplitTest::countComponents(*mesh));
        // Each row is start x, start y, goal x, goal y. The first two rows pass diagonally over
        // both x = 20 and y = 20, the third crosses only x = 20, and the last two cross only y =
        // 20, near x = 2 and x = 38.
        const float ways[][4] = {{18, 18, 22, 22}, {18, 22, 22, 18}, {19, 2, 21, 2}, {2, 19, 2, 21}, {38, 19, 38, 21}};
        for (const auto& w : ways)
        {
            EXPECT_TRUE(
                zvaiTest::pathBetweenFaces(*mesh, faceNearest(*mesh, w[0], w[1], 0), faceNearest(*mesh, w[2], w[3], 0)))
                << w[0] << "," << w[1] << " -> " << w[2] << "," << w[3];
        }
        mesh->removeReference();
    }
    whole->removeReference();
}

// Pins the exact sequence of calls for a run on the calling thread, where a chunk is reported
// generated before the next one starts. Cluster graphs are off here, so no clustering lines are
// expected.
TEST_F(zvaiSplitGenerationDriversTest, ListenerHearsEveryChunkInOrderAndTheWholeSimplificationOnce)
{
    split.m_numX = 3;
    split.m_numY = 1;
    for (int option : {Utils::SIMPLIFY_INDIVIDUALLY, Utils::SIMPLIFY_ALL_AT_ONCE, Utils::SIMPLIFY_TWO_PASS})
    {
        SCOPED_TRACE(option);
        split.m_simplificationOptions = zvUint8(option);
        // Created anew for each option, so the lines of the previous run don't mix into the
        // comparison.
        RecordingListener listener;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, ZV_NULL, &listener).m_enum);
        std::vector<std::string> expected = {"started 1/3",   "generated 1/3", "started 2/3",
                                             "generated 2/3", "started 3/3",   "generated 3/3"};
        // SIMPLIFY_INDIVIDUALLY finishes its simplification inside the chunks, so there is no pass
        // over the stitched mesh to report. The other two options report it once, after the last
        // chunk.
        if (option != Utils::SIMPLIFY_INDIVIDUALLY)
            expected.push_back("simplified");
        EXPECT_EQ(expected, listener.calls);
        if (option != Utils::SIMPLIFY_INDIVIDUALLY)
        {
            // The listener is handed the stitched mesh, which the simplification took as its working storage.
            EXPECT_EQ(0, listener.stitchedFaces);
        }
        mesh->removeReference();
    }
}

// The first half runs with the fixture's SIMPLIFY_INDIVIDUALLY and checks the merged graph against
// the faces; the second half requests a graph under SIMPLIFY_TWO_PASS and expects a message, a
// successful run and an empty graph.
TEST_F(zvaiSplitGenerationDriversTest, ClusterGraphsAreBuiltPerChunkAndMergedOnlyForTheOptionsThatKeepChunks)
{
    split.m_generateClusterGraphs = true;
    split.m_desiredFacesPerCluster = 4;
    RecordingListener listener;
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost;
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *geometry, *meshOut, graph, &listener).m_enum);
    // Entries 0 and 1 are the started and generated calls of the first chunk, so its clustering
    // follows directly at 2 and 3, before the second chunk begins.
    EXPECT_EQ("clustering 1/4", listener.calls[2]);
    EXPECT_EQ("clustered 1/4", listener.calls[3]);
    // Guards the checks below: with no nodes, the loop over uses would pass without testing
    // anything.
    ASSERT_GT(graph->getNumNodes(), 0);
    // Every node is used by a face and every face's cluster is a node.
    std::vector<int> uses(size_t(graph->getNumNodes()), 0);
    for (const zvaiNavMesh::Face& face : meshOut->m_faces)
    {
        // These two must stop the test instead of just recording a failure, because the cluster
        // index is used to address uses right after; -1 or a value past the end would write
        // outside the vector.
        ASSERT_GE(face.m_clusterIndex, 0);
        ASSERT_LT(face.m_clusterIndex, graph->getNumNodes());
        ++uses[size_t(face.m_clusterIndex)];
    }
    for (int u : uses)
        EXPECT_GT(u, 0);

    // With the whole mesh simplified again there are no chunk graphs to merge.
    split.m_simplificationOptions = Utils::SIMPLIFY_TWO_PASS;
    // A fresh graph is needed, since the first one already has nodes and could not show that this
    // run adds none.
    zvaiDirectedGraphExplicitCost* untouched = new zvaiDirectedGraphExplicitCost;
    RecordingListener second;
    zvaiNavMesh* mesh = new zvaiNavMesh;
    {
        // The capture lives only in this block, around the run whose message is checked. The
        // message does not fail the run, hence the success expected next to it.
        zvTest::MessageCapture capture;
        ASSERT_EQ(ZV_SUCCESS,
                  Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, untouched, &second).m_enum);
        EXPECT_TRUE(capture.hasId(0x4E83749C));
        EXPECT_TRUE(capture.contains("Cluster graph requested, but simplification is SIMPLIFY_ALL_AT_ONCE or "
                                     "SIMPLIFY_TWO_PASS, so cluster graphs can't be generated."));
    }
    EXPECT_EQ(0, untouched->getNumNodes());
    // The text "cluster" is contained in both "clustering" and "clustered", so one search rules
    // out both kinds of call.
    for (const std::string& call : second.calls)
        EXPECT_EQ(std::string::npos, call.find("cluster"));
    mesh->removeReference();
    untouched->removeReference();
    graph->removeReference();
}

// Looks at the chunks themselves by calling generateChunks with hand-made boxes, then repeats the
// empty input through the whole pipeline, where stitching also has to cope with meshes without
// faces.
TEST_F(zvaiSplitGenerationDriversTest, NoTrianglesGiveEmptyChunksWithTheZeroBoxAndAnEmptyResult)
{
    zvGeometry* empty = new zvGeometry;
    Utils::MemoryChunkShelver shelver(4);
    zvArray<zvAabb> boxes;
    zvAabb box;
    box.m_min.set(0, 0, 0, 0);
    // Deliberately not a zero box: the chunks must come out with a zero m_aabb, which then can't
    // have been copied from the box passed in.
    box.m_max.set(10, 10, 10, 0);
    boxes.pushBack(box);
    boxes.pushBack(box);
    ASSERT_EQ(ZV_SUCCESS, Utils::generateChunks(shelver, 2, *empty, settings, split, boxes, ZV_NULL).m_enum);
    for (int i = 0; i < 2; ++i)
    {
        // An empty chunk is still shelved as a mesh object, not left null. The check has to stop
        // the test because the next lines dereference the pointer.
        ASSERT_NE(ZV_NULL, shelver.m_chunkNavMeshes[i]);
        EXPECT_EQ(0, shelver.m_chunkNavMeshes[i]->getNumFaces());
        EXPECT_TRUE(shelver.m_chunkNavMeshes[i]->m_aabb.m_min.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
        EXPECT_TRUE(shelver.m_chunkNavMeshes[i]->m_aabb.m_max.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    }
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *empty, *meshOut, ZV_NULL, ZV_NULL).m_enum);
    EXPECT_EQ(0, meshOut->getNumFaces());
    empty->removeReference();
}

// One run per fault: storing chunk 2, taking back the mesh of chunk 1, and taking back the cluster
// graph of chunk 3. Each must turn the result of the whole run into ZV_FAILURE.
TEST_F(zvaiSplitGenerationDriversTest, AChunkThatCannotBeShelvedOrTakenBackFailsTheRun)
{
    struct Case
    {
        int shelve, unshelve, graph;
    };
    // Exactly one field per case is a real index and the others are -1, so a failure can be put
    // down to a single cause.
    for (const Case c : {Case{2, -1, -1}, Case{-1, 1, -1}, Case{-1, -1, 3}})
    {
        FailingShelver shelver(4);
        shelver.failShelveChunk = c.shelve;
        shelver.failUnshelveChunk = c.unshelve;
        shelver.failGraphChunk = c.graph;
        // split keeps only the address of this local shelver, so it is valid for the current pass
        // of the loop and has to be set again in the next one.
        split.m_shelver = &shelver;
        // Without cluster graphs the third case would never call unshelveClusterGraph and the run
        // would succeed.
        split.m_generateClusterGraphs = true;
        zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost;
        zvaiNavMesh* mesh = new zvaiNavMesh;
        {
            zvTest::MessageCapture capture;
            EXPECT_EQ(ZV_FAILURE, Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, graph, ZV_NULL).m_enum)
                << c.shelve << " " << c.unshelve << " " << c.graph;
        }
        mesh->removeReference();
        graph->removeReference();
    }
}

// With one chunk there are no borders between chunks, so the result is held to the unsplit run
// closely: the same radius exactly, and the area within 0.1 % instead of the 1 % allowed for four
// chunks.
TEST_F(zvaiSplitGenerationDriversTest, ARunOfOneChunkKeepsItsErosionRadius)
{
    split.m_numX = 1;
    split.m_numY = 1;
    // Has to be set before unsplit(), so that both runs use the same width handling.
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::BLOCK_EDGES;
    zvaiNavMesh* whole = unsplit();
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *geometry, *meshOut, ZV_NULL, ZV_NULL).m_enum);
    EXPECT_EQ(whole->m_erosionRadius, meshOut->m_erosionRadius);
    EXPECT_NEAR(zvaiSplitTest::meshArea(*whole), zvaiSplitTest::meshArea(*meshOut),
                1e-3 * zvaiSplitTest::meshArea(*whole));
    whole->removeReference();
}

// A normal run writes the snapshot as a side effect, and the rerun from that file must give the
// same mesh. Deleting the file afterwards turns the same name into the missing-file case.
TEST_F(zvaiSplitGenerationDriversTest, ASnapshotRerunsToTheSameMeshAndAMissingOneFails)
{
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string name = ::testing::TempDir() + "zvaiSplitDrivers" + std::to_string(getpid()) + ".zvt";
    split.m_saveInputSnapshot = true;
    split.m_snapshotFilename = name.c_str();
    ASSERT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *geometry, *meshOut, ZV_NULL, ZV_NULL).m_enum);
    zvaiNavMesh* rerun = new zvaiNavMesh;
    ASSERT_EQ(ZV_SUCCESS, Utils::generateFromSnapshotFile(name.c_str(), *rerun, ZV_NULL).m_enum);
    EXPECT_TRUE(zvaiSplitTest::sameMesh(*meshOut, *rerun));
    rerun->removeReference();
    std::remove(name.c_str());

    zvaiNavMesh* none = new zvaiNavMesh;
    {
        zvTest::MessageCapture capture;
        // A missing file is reported through the result and a message, and the output mesh passed
        // in stays without faces.
        EXPECT_EQ(ZV_FAILURE, Utils::generateFromSnapshotFile(name.c_str(), *none, ZV_NULL).m_enum);
        EXPECT_TRUE(capture.hasId(0x11D3F5C9));
        EXPECT_TRUE(capture.contains("Couldn't load snapshot."));
    }
    EXPECT_EQ(0, none->getNumFaces());
    none->removeReference();
}

// The file is written directly through the serializer instead of by a run, so it can carry
// switches and values of the test's choosing. The first rerun must succeed yet create none of the
// named files; the second must be refused for its height.
TEST_F(zvaiSplitGenerationDriversTest, ARerunWritesNoFilesTheSnapshotNamesAndRefusesSettingsOutOfRange)
{
    const std::string base = ::testing::TempDir() + "zvaiSplitCrafted" + std::to_string(getpid());
    const std::string file = base + ".zvt";
    const std::string named = base + "_named.zvt";
    const std::string chunkSnapshot = base + "_gen_meshsnapshot_0.zvt";
    // A crafted file: every snapshot switch on, pointing at names of its own.
    split.m_saveInputSnapshot = true;
    split.m_snapshotFilename = named.c_str();
    settings.m_saveInputSnapshot = true;
    settings.m_snapshotFilename = (base + "_gen.zvt").c_str();
    settings.m_simplificationSettings.m_saveInputSnapshot = true;
    settings.m_simplificationSettings.m_snapshotFilename = (base + "_simp.zvt").c_str();
    // Captures by reference, so each call saves the settings as they are at that moment. The
    // second call thus stores the changed height and replaces the first file.
    auto write = [&]
    {
        zvaiSplitGenerationSnapshot* snapshot = new zvaiSplitGenerationSnapshot(*geometry, settings, split);
        zvOstream* stream = new zvOstream(file.c_str());
        // An ASSERT inside the lambda leaves only the lambda, not the test; the checks after
        // write() still run.
        ASSERT_TRUE(stream->isOk());
        ASSERT_TRUE(zvSerializeUtil::saveTagfile(snapshot, zvaiSplitGenerationSnapshotClass, stream->getStreamWriter())
                        .isSuccess());
        // Releasing the stream ends the writing before the file is opened again for the rerun.
        stream->removeReference();
        delete snapshot;
    };
    write();
    zvaiNavMesh* rerun = new zvaiNavMesh;
    EXPECT_EQ(ZV_SUCCESS, Utils::generateFromSnapshotFile(file.c_str(), *rerun, ZV_NULL).m_enum);
    // Shows that the rerun really generated something, so the absence of the files below isn't
    // just the result of a run that did nothing.
    EXPECT_GT(rerun->getNumFaces(), 0);
    // access returns 0 when the file exists, so a non-zero result is the proof that it was not
    // created.
    for (const std::string& name : {named, chunkSnapshot, base + "_gen.zvt", base + "_simp.zvt"})
        EXPECT_NE(0, access(name.c_str(), F_OK)) << name;
    rerun->removeReference();

    // A height no character can have.
    settings.m_characterHeight = -1.0f;
    // Writes to the same path as before, now with the negative height; nothing else in the
    // settings has changed, so the refusal comes down to that value.
    write();
    zvaiNavMesh* refused = new zvaiNavMesh;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_FAILURE, Utils::generateFromSnapshotFile(file.c_str(), *refused, ZV_NULL).m_enum);
        // The same message id as for a missing file: a snapshot with refused settings counts as
        // one that couldn't be loaded.
        EXPECT_TRUE(capture.hasId(0x11D3F5C9));
    }
    EXPECT_EQ(0, refused->getNumFaces());
    refused->removeReference();
    std::remove(file.c_str());
}

// Saving the snapshot is not essential to generation: both runs must succeed and produce faces
// although the directory doesn't exist.
TEST_F(zvaiSplitGenerationDriversTest, AnUnwritableSnapshotWarnsOnceAndTheRunGoesOn)
{
    split.m_saveInputSnapshot = true;
    split.m_snapshotFilename = "/nonexistent-directory/split.zvt";
    // Stands outside the loop so that it counts over both runs. A capture per run could not show
    // that the second one stays silent.
    zvTest::MessageCapture capture;
    for (int run = 0; run < 2; ++run)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh;
        EXPECT_EQ(ZV_SUCCESS, Utils::generateSplitNavMesh(settings, split, *geometry, *mesh, ZV_NULL, ZV_NULL).m_enum);
        EXPECT_GT(mesh->getNumFaces(), 0);
        mesh->removeReference();
    }
    EXPECT_EQ(1, capture.countId(0x73955703));
    // The warning may show again for the next test.
    zvError::getInstance().setEnabled(int(0x73955703), true);
}

namespace
{
    /// A 4 x 4 grid of unit quads with its lower corner at (x, y).
    zvaiNavMesh* gridAt(float x, float y)
    {
        // The caller receives the reference that comes with new and has to release it.
        zvaiNavMesh* mesh = new zvaiNavMesh;
        zvaiTest::buildGrid(*mesh, 4, 4, 0.0f);
        for (zvVector4f& p : mesh->m_vertices)
            p.setAdd(p, zvVector4f(x, y, 0, 0));
        // Moving the vertices leaves m_aabb describing the grid at its old place, so the box is
        // computed again from the shifted vertices.
        zvaiNavMeshUtils::recalcMeshAabb(*mesh, zvVector4f(0, 0, 0, 0), mesh->m_aabb);
        return mesh;
    }

    bool hasSet(const zvaiNavMesh& mesh, zvUint32 thisUid, zvUint32 oppositeUid)
    {
        // A set for the right pair of UIDs that has no connections doesn't count, since it joins
        // nothing.
        for (const zvaiStreamingSet& set : mesh.m_streamingSets)
            if (set.m_thisUid == thisUid && set.m_oppositeUid == oppositeUid && !set.m_meshConnections.isEmpty())
                return true;
        return false;
    }
} // namespace

// Calls combineChunks on hand-built grids, so the seams are known exactly and generation plays no
// part. The fourth grid ends at x = 8 and the fifth starts at 8.2, a gap of 0.2.
TEST(zvaiSplitGenerationCombineTest, FourChunksMeetingAtTheirSidesJoinAndAFarChunkStaysApart)
{
    zvaiNavMeshGenerationSettings settings;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    Utils::Settings split;
    split.m_simplificationOptions = Utils::SIMPLIFY_INDIVIDUALLY;
    // Positions 0..3: (0,0), (4,0), (0,4), (4,4); a fifth chunk more than 0.1 away stays apart.
    std::vector<zvaiNavMesh*> meshes = {gridAt(0, 0), gridAt(4, 0), gridAt(0, 4), gridAt(4, 4), gridAt(8.2f, 0)};
    Utils::MemoryChunkShelver shelver(int(meshes.size()));
    for (size_t k = 0; k < meshes.size(); ++k)
    {
        // The shelver takes a reference of its own.
        ASSERT_TRUE(shelver.shelveNavMesh(int(k), meshes[k]).isSuccess());
    }
    zvaiNavMesh* out = new zvaiNavMesh;
    ASSERT_EQ(ZV_SUCCESS,
              Utils::combineChunks(shelver, int(meshes.size()), settings, split, *out, ZV_NULL, ZV_NULL).m_enum);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*out, true));
    // Five grids of 4 x 4 units give 80; joining must neither lose nor duplicate area.
    EXPECT_NEAR(16.0 * 5, zvaiSplitTest::meshArea(*out), 1e-3);
    // One piece made of the four touching grids, plus the far grid by itself.
    EXPECT_EQ(2, zvaiSplitTest::countComponents(*out));
    // Sections k have the UIDs k * k + 1: positions 2 and 3 are 5 and 10. The diagonal pairs touch at a
    // corner only, so only the four side-by-side pairs share edges.
    EXPECT_TRUE(hasSet(*meshes[2], 5, 10));
    // The pair 5 and 10 is looked up from both sides, because each mesh keeps its own set with its
    // own UID first.
    EXPECT_TRUE(hasSet(*meshes[3], 10, 5));
    EXPECT_TRUE(hasSet(*meshes[0], 1, 2));
    EXPECT_TRUE(hasSet(*meshes[1], 2, 10));
    // The far chunk may have sets, but none of them may hold a connection.
    for (const zvaiStreamingSet& set : meshes[4]->m_streamingSets)
        EXPECT_TRUE(set.m_meshConnections.isEmpty());
    for (zvaiNavMesh* mesh : meshes)
        mesh->removeReference();
    out->removeReference();
}

// One chunk's border edge ends 3 cm short of the neighbour's corner, well within the edge-match tolerance,
// so the long edges are matched end to end; the 3 cm piece that leaves on each side must still join.
TEST(zvaiSplitGenerationCombineTest, APieceLeftAtATJunctionOfTheBorderJoins)
{
    zvModuleRegistration::registerModule();
    zvaiNavMeshGenerationSettings settings;
    settings.m_characterWidthUsage = zvaiNavMeshGenerationSettings::NONE;
    Utils::Settings split;
    split.m_simplificationOptions = Utils::SIMPLIFY_INDIVIDUALLY;
    // The left quad has one border edge at x = 1, of length 2. The right polygon has an extra
    // corner at y = 0.03, which splits its border into pieces of 1.97 and 0.03.
    zvaiNavMesh* left = new zvaiNavMesh;
    zvaiTest::addPolygon(*left, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 2, 0), zvVector4f(0, 2, 0)});
    zvaiNavMesh* right = new zvaiNavMesh;
    zvaiTest::addPolygon(*right, {zvVector4f(1, 0, 0), zvVector4f(2, 0, 0), zvVector4f(2, 2, 0), zvVector4f(1, 2, 0),
                                  zvVector4f(1, 0.03f, 0)});
    Utils::MemoryChunkShelver shelver(2);
    ASSERT_TRUE(shelver.shelveNavMesh(0, left).isSuccess());
    ASSERT_TRUE(shelver.shelveNavMesh(1, right).isSuccess());
    zvaiNavMesh* out = new zvaiNavMesh;
    ASSERT_EQ(ZV_SUCCESS, Utils::combineChunks(shelver, 2, settings, split, *out, ZV_NULL, ZV_NULL).m_enum);
    EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*out, true));
    EXPECT_NEAR(4.0, zvaiSplitTest::meshArea(*out), 1e-3);
    int openOnBorder = 0;
    for (const zvaiNavMesh::Edge& edge : out->m_edges)
    {
        // Both ends must lie on x = 1. Testing just one would also count the outer edges that
        // start at a corner of the border.
        const bool onBorder = std::fabs(out->m_vertices[edge.m_a].getComponent<0>() - 1.0f) < 1e-4f &&
                              std::fabs(out->m_vertices[edge.m_b].getComponent<0>() - 1.0f) < 1e-4f;
        openOnBorder += onBorder && !edge.hasOpposite() ? 1 : 0;
    }
    // Any edge left without an opposite on the shared line, however short, would be a gap in the
    // seam.
    EXPECT_EQ(0, openOnBorder);
    left->removeReference();
    right->removeReference();
    out->removeReference();
}

// Faces use clusters 4, none and 1, so nodes 0, 2 and 3 have to go. The survivors keep their
// order: old 1 becomes 0 and old 4 becomes 1.
TEST(zvaiSplitGenerationCombineTest, UnusedClustersAreRemovedAndTheRestRenumberedDensely)
{
    zvaiNavMesh* mesh = new zvaiNavMesh;
    zvaiTest::buildGrid(*mesh, 3, 1, 0.0f);
    ASSERT_EQ(3, mesh->getNumFaces());
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost;
    // Each node's x equals its original index, so the positions tell afterwards which nodes
    // survived.
    for (int n = 0; n < 5; ++n)
        zvaiTestDetail::addNode(*graph, zvVector4f(float(n), 0, 0));
    mesh->m_faces[0].m_clusterIndex = 4;
    mesh->m_faces[1].m_clusterIndex = -1;
    mesh->m_faces[2].m_clusterIndex = 1;
    ASSERT_EQ(ZV_SUCCESS, Utils::removeUnusedClusters(*mesh, *graph).m_enum);
    EXPECT_EQ(2, graph->getNumNodes());
    EXPECT_EQ(1, mesh->m_faces[0].m_clusterIndex);
    // -1 means the face has no cluster; it must neither be renumbered nor used as an index.
    EXPECT_EQ(-1, mesh->m_faces[1].m_clusterIndex);
    EXPECT_EQ(0, mesh->m_faces[2].m_clusterIndex);
    // Positions have to move along with the indices: new node 0 carries x = 1 from old node 1, and
    // new node 1 carries x = 4 from old node 4.
    EXPECT_EQ(1.0f, graph->m_positions[0].getComponent<0>());
    EXPECT_EQ(4.0f, graph->m_positions[1].getComponent<0>());
    graph->removeReference();
    mesh->removeReference();
}

// Source bit b lands at 3 + b, so bits 0 and 34 end up at 3 and 37, while the target's own bit 1
// stays. With 35 bits appended at an offset of 3, the copy can't be a plain move of the first 32
// bits.
TEST(zvaiSplitGenerationCombineTest, CuttingTrianglesAppendAfterTheTargetsBits)
{
    zvBitField target(3, 0);
    target.set(1);
    zvBitField source(35, 0);
    source.set(0);
    source.set(34);
    Utils::appendCuttingTriangles(target, source);
    ASSERT_EQ(38, target.getSize());
    for (int b = 0; b < 38; ++b)
        EXPECT_EQ(b == 1 || b == 3 || b == 37 ? 1 : 0, target.get(b)) << b;
}

TEST(zvaiSplitGenerationCombineTest, NullMediatorAnswersOnlyBoxQueries)
{
    zvaiNavMesh* mesh = new zvaiNavMesh;
    // Three faces in a row along x, covering 0 to 1, 1 to 2 and 2 to 3.
    zvaiTest::buildGrid(*mesh, 3, 1, 0.0f);
    Utils::NullMediator* mediator = new Utils::NullMediator(mesh);
    zvaiNavMeshQueryMediator::AabbQueryInput query;
    // Touching the second face's right side only (closed bounds) and the third face.
    query.m_aabb.m_min.set(2.0f, 0.2f, -1.0f, 0.0f);
    query.m_aabb.m_max.set(2.5f, 0.4f, 1.0f, 0.0f);
    zvArray<zvUint32> hits;
    mediator->queryAabb(query, hits);
    ASSERT_EQ(2, hits.getSize());
    // Keys are packed with section 0 and come in face order. Face 1 counts although it meets the
    // box only at x = 2.
    EXPECT_EQ(zvaiGetPackedKey(0, 1), hits[0]);
    EXPECT_EQ(zvaiGetPackedKey(0, 2), hits[1]);
    // Under each heap request refused in turn after a key already listed: both faces, or, said, the list as it
    // was with a failure (a refused push dropped a face unsaid).
    const std::vector<zvUint32> whole = {7u, zvaiGetPackedKey(0, 1), zvaiGetPackedKey(0, 2)};
    zvResult result = ZV_SUCCESS;
    // Takes three steps: prepare the list, run the query, check the outcome. The result is kept
    // outside the lambdas so that the check can read what the query returned.
    const int numRefused = zvTest::underEachRefusal(
        [&]
        {
            // Freeing the storage, not just emptying the list, makes each round start from the
            // same state, so the query has to ask the heap for room again.
            hits.clearAndDeallocate();
            hits.pushBack(7u);
        },
        [&] { result = mediator->queryAabb(query, hits); },
        [&](bool refused, const zvTest::MessageCapture& said)
        {
            // Failure and message must go together: no silent failure, and no message on success.
            EXPECT_EQ(result.isFailure(), said.hasId(0x5A1D0A08));
            EXPECT_TRUE(result.isSuccess() || refused);
            // All or nothing: success gives the earlier key 7 followed by both faces, and failure
            // leaves 7 alone, with no half-filled list.
            EXPECT_EQ(result.isSuccess() ? whole : std::vector<zvUint32>{7u},
                      std::vector<zvUint32>(hits.begin(), hits.end()));
        });
    // If no request had been refused, the checks above would have covered just the ordinary case.
    EXPECT_GT(numRefused, 0);
    hits.clearAndDeallocate();

    zvTest::MessageCapture capture;
    zvaiNavMeshQueryMediator::GetClosestPointInput closest;
    zvVector4f point;
    // A closest-point query is answered with the invalid key and a message rather than a result.
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator->getClosestPoint(closest, point));
    EXPECT_TRUE(capture.hasId(0x195AA92A));
    zvaiNavMeshQueryMediator::GetClosestBoundaryEdgeInput edge;
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator->getClosestBoundaryEdge(edge, point));
    // Still 1 after both unsupported queries: the second returns the invalid key too, but adds no
    // further message with this id.
    EXPECT_EQ(1, capture.countId(0x195AA92A));
    mediator->removeReference();
    mesh->removeReference();
}
