/*
 * Chunk objects go onto a shelver by index and come back into a reference-counted holder, and
 * these tests pin down who owns what at each step. The in-memory shelver keeps a reference to the
 * very object it was given and hands that over once. The file-backed one writes each chunk to a
 * file named after a base path and builds a new object whenever it is read. The fixture for the
 * file tests puts a file system in place, picks a base name for the process and deletes the chunk
 * files afterwards. The later tests replace, damage or block those files and expect either a
 * failure or an object that passes its own checks.
 */
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiChunkShelver.h>

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiCuttingGeometryInfo.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestRefusals.h>

#include "../../NavMesh/zvaiNavMeshFileSupport.h"

#include <gtest/gtest.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
    typedef zvaiSplitGenerationUtils::ChunkShelver Shelver;
    typedef zvaiSplitGenerationUtils::MemoryChunkShelver MemoryShelver;
    typedef zvaiSplitGenerationUtils::SerializingChunkShelver FileShelver;

    // Message id expected once per unshelve call whose index lies outside the arrays.
    constexpr zvUint32 OUT_OF_RANGE = 0x394E9C6C;

    // The caller owns the one reference the new mesh starts with and must remove it. Counts
    // checked in the tests include that reference.
    zvaiNavMesh* newGrid(int n)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, n, n);
        return mesh;
    }

    // Builds two triangles whatever numBits is, so the caller decides whether the bits match them.
    // With 2 the info is consistent and only triangle 1 cuts; with 1 there are fewer bits than
    // triangles, which unshelving from a file must reject.
    zvaiCuttingGeometryInfo* newCuttingGeometry(int numBits)
    {
        zvaiCuttingGeometryInfo* info = new zvaiCuttingGeometryInfo();
        for (int i = 0; i < 4; ++i)
        {
            // The points (0,0), (1,1), (2,4), (3,9) lie on a parabola, so no three are in line and
            // both triangles have area.
            info->m_geometry.m_vertices.pushBack(zvVector4f(zvReal(i), zvReal(i * i), 1));
        }
        info->m_geometry.m_triangles.expandBy(1)->set(0, 1, 2, 5);
        info->m_geometry.m_triangles.expandBy(1)->set(1, 2, 3, 6);
        info->m_cuttingTriangles.setSizeAndFill(numBits, 0);
        // Bit 1 exists only from two bits up.
        if (numBits > 1)
        {
            info->m_cuttingTriangles.set(1);
        }
        return info;
    }

    class zvaiChunkShelverFileTest : public zvaiTest::FrontDoorTest
    {
    protected:
        void SetUp() override
        {
            // A file system that is already installed is kept; one is created only when there is
            // none.
            if (zvFileSystem::getInstancePtr() == ZV_NULL)
            {
                zvFileSystem::replaceInstance(new zvPosixFileSystem());
            }
            // The process id keeps test processes running side by side from writing each other's
            // chunks. The extension must stay four characters long, because chunkFile cuts off
            // exactly that many.
            m_base = testing::TempDir() + "zvaiShelver" + std::to_string(getpid()) + ".zvt";
        }
        void TearDown() override
        {
            // Names that were not created are harmless here, as the result of std::remove is
            // ignored. Only chunks 0 and 1 are covered, so a test that shelves another index has
            // to add its names.
            for (const char* suffix : {"_mesh_0.zvt", "_mesh_1.zvt", "_cluster_0.zvt", "_cluster_1.zvt",
                                       "_cuttingGeometry_0.zvt", "_cuttingGeometry_1.zvt"})
            {
                std::remove(chunkFile(suffix).c_str());
            }
        }
        // Rebuilds the name the shelver gives a chunk without calling it: a base of
        // "x/zvaiShelver42.zvt" and the suffix "_mesh_0.zvt" give "x/zvaiShelver42_mesh_0.zvt".
        std::string chunkFile(const char* suffix) const { return m_base.substr(0, m_base.size() - 4) + suffix; }

        std::string m_base;
    };
} // namespace

TEST(zvaiChunkShelver, ShelvingPastTheEndGrowsOnlyThatArray)
{
    // Each of the three arrays starts with two slots. Shelving at index 5 must grow the mesh array
    // to six, leave slots 0 to 4 null and keep the other two arrays at two.
    MemoryShelver shelver(2);
    zvaiNavMesh* mesh = newGrid(1);
    EXPECT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(5, mesh).m_enum);
    // One reference belongs to the test and one to the shelver.
    EXPECT_EQ(2, mesh->getReferenceCount());
    ASSERT_EQ(6, shelver.m_chunkNavMeshes.getSize());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(nullptr, shelver.m_chunkNavMeshes[i]) << i;
    }
    EXPECT_EQ(2, shelver.m_chunkCuttingGeometries.getSize());
    EXPECT_EQ(2, shelver.m_chunkClusterGraphs.getSize());
    mesh->removeReference();
}

TEST(zvaiChunkShelver, EachObjectIsTakenBackOnce)
{
    // Held by its base type, so both the calls and the delete further down go through the common
    // interface.
    Shelver* shelver = new MemoryShelver(3);
    zvaiNavMesh* mesh = newGrid(2);
    zvaiCuttingGeometryInfo* info = newCuttingGeometry(2);
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveNavMesh(1, mesh).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveCuttingGeometry(1, info).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveClusterGraph(1, graph).m_enum);

    zvRefPtr<zvaiNavMesh> meshHolder;
    zvRefPtr<zvaiCuttingGeometryInfo> infoHolder;
    zvRefPtr<zvaiDirectedGraphExplicitCost> graphHolder;
    EXPECT_EQ(ZV_SUCCESS, shelver->unshelveNavMesh(1, &meshHolder).m_enum);
    EXPECT_EQ(mesh, meshHolder.val());
    // The shelver's reference has moved to meshHolder: still two, the test's and the holder's. A
    // count of three would mean that the slot kept its own.
    EXPECT_EQ(2, mesh->getReferenceCount());
    EXPECT_EQ(ZV_SUCCESS, shelver->unshelveCuttingGeometry(1, &infoHolder).m_enum);
    EXPECT_EQ(ZV_SUCCESS, shelver->unshelveClusterGraph(1, &graphHolder).m_enum);
    {
        // A second take finds the slots empty and fails for all three kinds. Missing cutting
        // geometry fails without any message, while a missing mesh and a missing graph each report
        // one id.
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_FAILURE, shelver->unshelveCuttingGeometry(1, &infoHolder).m_enum);
        EXPECT_EQ(0, int(capture.lines().size())) << capture.text();
        EXPECT_EQ(nullptr, infoHolder.val());
        EXPECT_EQ(ZV_FAILURE, shelver->unshelveNavMesh(1, &meshHolder).m_enum);
        EXPECT_EQ(1, capture.countId(0x505E5A42)) << capture.text();
        EXPECT_EQ(ZV_FAILURE, shelver->unshelveClusterGraph(1, &graphHolder).m_enum);
        EXPECT_EQ(1, capture.countId(0x505E5A43)) << capture.text();
    }
    // Only the test's reference is left, which shows that the failed second take also emptied
    // meshHolder.
    EXPECT_EQ(1, mesh->getReferenceCount());

    // Objects never taken back are released with the shelver.
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveNavMesh(2, mesh).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveCuttingGeometry(0, info).m_enum);
    // Shelving in slot 2 adds the shelver's reference again, so the drop to one after the delete
    // can only come from its destructor.
    EXPECT_EQ(2, mesh->getReferenceCount());
    delete shelver;
    EXPECT_EQ(1, mesh->getReferenceCount());
    EXPECT_EQ(1, info->getReferenceCount());
    mesh->removeReference();
    info->removeReference();
    graph->removeReference();
}

// Index 2 is the first one past a two-slot shelver, and negative indices are tried as well.
// Unshelving outside the range fails, unlike shelving past the end, which grows the array; a
// negative index fails in both directions.
TEST(zvaiChunkShelver, ChunksOutsideTheArraysAreReportedAndFail)
{
    MemoryShelver shelver(2);
    zvaiNavMesh* mesh = newGrid(1);
    // The holder adds a second reference to the mesh, which makes any change to the holder visible
    // in the count.
    zvRefPtr<zvaiNavMesh> meshHolder(mesh);
    zvRefPtr<zvaiCuttingGeometryInfo> infoHolder;
    zvRefPtr<zvaiDirectedGraphExplicitCost> graphHolder;
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveNavMesh(2, &meshHolder).m_enum);
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveNavMesh(-1, &meshHolder).m_enum);
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveCuttingGeometry(7, &infoHolder).m_enum);
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveClusterGraph(-3, &graphHolder).m_enum);
    EXPECT_EQ(4, capture.countId(OUT_OF_RANGE)) << capture.text();
    // The holder's object was not the shelver's to touch.
    EXPECT_EQ(mesh, meshHolder.val());

    EXPECT_EQ(ZV_FAILURE, shelver.shelveNavMesh(-1, mesh).m_enum);
    EXPECT_EQ(ZV_FAILURE, shelver.shelveClusterGraph(-2, ZV_NULL).m_enum);
    EXPECT_EQ(2, shelver.m_chunkNavMeshes.getSize());
    // The two references are the test's and the holder's, so the refused shelve took none.
    EXPECT_EQ(2, mesh->getReferenceCount());
    mesh->removeReference();
}

TEST(zvaiChunkShelver, ChunkFilesReplaceTheBaseNamesExtension)
{
    // The last four characters of the base give way to the formatted suffix: "out/level.zvt"
    // becomes "out/level", then "_mesh_3.zvt" is added.
    EXPECT_STREQ("out/level_mesh_3.zvt", FileShelver::makeChunkFilename("out/level.zvt", "_mesh_%d.zvt", 3).cString());
    EXPECT_STREQ("out/level_cuttingGeometry_12.zvt",
                 FileShelver::makeChunkFilename("out/level.zvt", "_cuttingGeometry_%d.zvt", 12).cString());
    // A base shorter than four characters leaves nothing in front of the suffix, as "a.z" shows,
    // and neither does an empty one.
    EXPECT_STREQ("_cluster_0.zvt", FileShelver::makeChunkFilename("a.z", "_cluster_%d.zvt", 0).cString());
    EXPECT_STREQ("_mesh_1.zvt", FileShelver::makeChunkFilename("", "_mesh_%d.zvt", 1).cString());
}

TEST_F(zvaiChunkShelverFileTest, MeshesGraphsAndCuttingGeometryRoundTripThroughFiles)
{
    Shelver* shelver = new FileShelver(m_base.c_str());
    zvaiNavMesh* mesh = newGrid(3);
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    zvaiTest::buildFiveNodeGraph(*graph);
    zvaiCuttingGeometryInfo* info = newCuttingGeometry(2);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveNavMesh(1, mesh).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveClusterGraph(1, graph).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver->shelveCuttingGeometry(0, info).m_enum);
    // Looks for the file directly, so the round trip cannot pass on objects merely kept in memory.
    EXPECT_EQ(0, access(chunkFile("_mesh_1.zvt").c_str(), R_OK));

    zvRefPtr<zvaiNavMesh> meshHolder;
    ASSERT_EQ(ZV_SUCCESS, shelver->unshelveNavMesh(1, &meshHolder).m_enum);
    ASSERT_NE(nullptr, meshHolder.val());
    EXPECT_EQ(mesh->getNumFaces(), meshHolder->getNumFaces());
    EXPECT_EQ(mesh->m_edges[5].m_oppositeEdge, meshHolder->m_edges[5].m_oppositeEdge);
    // The mesh was built from the file, so the holder has the only reference to it, apart from the
    // original that the test still owns.
    EXPECT_EQ(1, meshHolder->getReferenceCount());

    zvRefPtr<zvaiDirectedGraphExplicitCost> graphHolder;
    ASSERT_EQ(ZV_SUCCESS, shelver->unshelveClusterGraph(1, &graphHolder).m_enum);
    EXPECT_EQ(5, graphHolder->m_nodes.getSize());
    EXPECT_EQ(graph->m_edges.getSize(), graphHolder->m_edges.getSize());

    zvRefPtr<zvaiCuttingGeometryInfo> infoHolder;
    ASSERT_EQ(ZV_SUCCESS, shelver->unshelveCuttingGeometry(0, &infoHolder).m_enum);
    EXPECT_EQ(2, infoHolder->m_geometry.m_triangles.getSize());
    // Material 6 was set on the second triangle only; finding it at index 1 shows that triangle
    // order and materials survive.
    EXPECT_EQ(6, infoHolder->m_geometry.m_triangles[1].m_material);
    EXPECT_EQ(2, infoHolder->m_cuttingTriangles.getSize());
    // The two bits differ, so swapped or cleared bits would be noticed.
    EXPECT_EQ(0, infoHolder->m_cuttingTriangles.get(0));
    EXPECT_EQ(1, infoHolder->m_cuttingTriangles.get(1));
    // The files stay: a second take reads them again.
    zvRefPtr<zvaiCuttingGeometryInfo> again;
    EXPECT_EQ(ZV_SUCCESS, shelver->unshelveCuttingGeometry(0, &again).m_enum);
    EXPECT_NE(infoHolder.val(), again.val());

    delete shelver;
    mesh->removeReference();
    graph->removeReference();
    info->removeReference();
}

TEST_F(zvaiChunkShelverFileTest, MissingForeignOrInconsistentFilesFailAndEmptyTheHolder)
{
    FileShelver shelver(m_base.c_str());
    zvaiNavMesh* held = newGrid(1);
    zvRefPtr<zvaiNavMesh> meshHolder(held);
    // From here the holder owns the mesh alone. The failing unshelve below empties the holder and
    // thereby destroys the mesh, so held must not be used after it.
    held->removeReference();
    // Nothing has been shelved yet, so the file for chunk 0 does not exist.
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveNavMesh(0, &meshHolder).m_enum);
    EXPECT_EQ(nullptr, meshHolder.val());

    // A mesh file where a cluster graph should be.
    zvaiNavMesh* mesh = newGrid(2);
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(0, mesh).m_enum);
    // The renamed file is intact and readable but holds the wrong kind of object, so the failure
    // must come from checking its type.
    ASSERT_EQ(0, std::rename(chunkFile("_mesh_0.zvt").c_str(), chunkFile("_cluster_0.zvt").c_str()));
    zvRefPtr<zvaiDirectedGraphExplicitCost> graphHolder;
    EXPECT_EQ(ZV_FAILURE, shelver.unshelveClusterGraph(0, &graphHolder).m_enum);
    EXPECT_EQ(nullptr, graphHolder.val());

    // One bit for two triangles cannot say which triangles cut.
    zvaiCuttingGeometryInfo* info = newCuttingGeometry(1);
    // Writing does not check the info; the mismatch is found when the file is read back, with one
    // message.
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveCuttingGeometry(1, info).m_enum);
    zvRefPtr<zvaiCuttingGeometryInfo> infoHolder;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZV_FAILURE, shelver.unshelveCuttingGeometry(1, &infoHolder).m_enum);
        EXPECT_EQ(1, capture.countId(0x505E5A50)) << capture.text();
    }
    EXPECT_EQ(nullptr, infoHolder.val());
    mesh->removeReference();
    info->removeReference();
}

// A chunk shelved again under each heap request refused in turn leaves its file holding the new chunk whole or the
// one shelved before, which unshelves; never a truncated file that loses both.
TEST_F(zvaiChunkShelverFileTest, AFailedShelveKeepsTheChunkShelvedBefore)
{
    FileShelver shelver(m_base.c_str());
    const std::string file = chunkFile("_mesh_0.zvt");
    // A file that cannot be opened gives the text "missing", which then compares unequal to either
    // chunk's bytes.
    const auto bytesOf = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "missing";
    };
    zvaiNavMesh* before = newGrid(2);
    zvaiNavMesh* after = newGrid(3);
    // The new chunk is shelved once without refusals, only to record what its complete file looks
    // like. The old chunk is then shelved over it and becomes the state to be kept.
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(0, after).m_enum);
    const std::string whole = bytesOf(file);
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(0, before).m_enum);
    const std::string kept = bytesOf(file);
    // If both files had the same bytes, the comparison below could not tell which chunk survived.
    ASSERT_NE(kept, whole);

    zvResult shelved = ZV_FAILURE;
    // The first callback puts the old chunk back before each attempt, the second shelves the new
    // one while a request is refused, and the third checks the file. Without the first, a
    // successful attempt would leave the new chunk in place for the next round.
    const int refused =
        zvTest::underEachRefusal([&] { ASSERT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(0, before).m_enum); },
                                 [&] { shelved = shelver.shelveNavMesh(0, after); },
                                 [&](bool wasRefused, const zvTest::MessageCapture&)
                                 {
                                     const std::string now = bytesOf(file);
                                     EXPECT_TRUE(now == (shelved == ZV_SUCCESS ? whole : kept))
                                         << (shelved == ZV_SUCCESS ? "shelved" : "failed") << " with " << now.size()
                                         << " bytes";
                                     // Failing is acceptable only when a request really was
                                     // refused.
                                     EXPECT_TRUE(shelved == ZV_SUCCESS || wasRefused);
                                     // No temporary file may stay behind, whether the attempt
                                     // succeeded or not.
                                     EXPECT_EQ("missing", bytesOf(file + ".partial"));
                                 });
    // With no refusals at all, the checks above would have proved nothing about failure.
    EXPECT_GT(refused, 0);
    zvRefPtr<zvaiNavMesh> holder;
    EXPECT_EQ(ZV_SUCCESS, shelver.unshelveNavMesh(0, &holder).m_enum);
    before->removeReference();
    after->removeReference();
}

TEST_F(zvaiChunkShelverFileTest, AChunkFileThatCannotBeCreatedFails)
{
    // The directories in this path are not created, so opening the chunk file for writing has to
    // fail.
    const std::string base = testing::TempDir() + "no/such/directory/level.zvt";
    FileShelver shelver(base.c_str());
    zvaiNavMesh* mesh = newGrid(1);
    zvTest::MessageCapture capture;
    EXPECT_EQ(ZV_FAILURE, shelver.shelveNavMesh(0, mesh).m_enum);
    mesh->removeReference();
}

TEST_F(zvaiChunkShelverFileTest, DamagedChunkFilesFailOrGiveObjectsThatPassTheirChecks)
{
    FileShelver shelver(m_base.c_str());
    zvaiNavMesh* mesh = newGrid(3);
    zvaiDirectedGraphExplicitCost* graph = new zvaiDirectedGraphExplicitCost();
    zvaiTest::buildFiveNodeGraph(*graph);
    zvaiCuttingGeometryInfo* info = newCuttingGeometry(2);
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveNavMesh(0, mesh).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveClusterGraph(0, graph).m_enum);
    ASSERT_EQ(ZV_SUCCESS, shelver.shelveCuttingGeometry(0, info).m_enum);
    // The originals are no longer needed: from here on the files are the only source.
    mesh->removeReference();
    graph->removeReference();
    info->removeReference();

    // The fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(208);
    int loaded = 0;
    zvTest::MessageCapture capture;
    for (const char* suffix : {"_mesh_0.zvt", "_cluster_0.zvt", "_cuttingGeometry_0.zvt"})
    {
        const std::string file = chunkFile(suffix);
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(original.empty());
        for (int round = 0; round < 150; ++round)
        {
            std::vector<char> bytes = original;
            // A few bytes changed, or the file cut short.
            if (round % 5 == 4)
            {
                // Rounds 4, 9, 14 and so on cut the file to between zero and size - 1 bytes. An
                // empty result skips the loop below, which would otherwise divide by zero.
                bytes.resize(random() % bytes.size());
            }
            // The limit is drawn anew on each pass. The first pass always runs and a fifth never
            // does, so one to four bytes are overwritten.
            for (int k = 0; k < 1 + int(random() % 4) && !bytes.empty(); ++k)
            {
                bytes[random() % bytes.size()] = char(random());
            }
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // on file before the unshelve reads them.
            std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
            SCOPED_TRACE(testing::Message() << suffix << " round " << round);
            zvRefPtr<zvaiNavMesh> m;
            zvRefPtr<zvaiDirectedGraphExplicitCost> g;
            zvRefPtr<zvaiCuttingGeometryInfo> c;
            // The letters after the underscore pick the call: 'm' for the mesh, "cl" for the
            // cluster graph, 'u' in third place for the cutting geometry. A failed take falls
            // through to branches whose letters do not match, so nothing else is tried.
            if (suffix[1] == 'm' && shelver.unshelveNavMesh(0, &m).isSuccess())
            {
                EXPECT_TRUE(zvaiNavMeshUtils::validateMesh(*m, false));
                ++loaded;
            }
            else if (suffix[1] == 'c' && suffix[2] == 'l' && shelver.unshelveClusterGraph(0, &g).isSuccess())
            {
                EXPECT_TRUE(g->validate());
                ++loaded;
            }
            else if (suffix[2] == 'u' && shelver.unshelveCuttingGeometry(0, &c).isSuccess())
            {
                EXPECT_TRUE(c->isConsistent());
                ++loaded;
            }
        }
    }
    // Some damage lands in values the checks accept.
    EXPECT_GT(loaded, 0);
}
