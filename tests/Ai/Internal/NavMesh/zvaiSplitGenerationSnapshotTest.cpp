/*
 * Fills a small geometry, generation settings and split settings with recognisable values, builds
 * a snapshot from them and puts it through a round trip. The callback then inspects the loaded
 * object: the geometry counts, the character height and the plain split settings must return,
 * while the snapshot flag, the file name and the pointers must come back cleared. Before that, the
 * test checks that the snapshot holds its own copy of the file name.
 */
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationSnapshot.h>

#include <Common/Base/Types/Geometry/zvGeometry.h>

#include "../../Pathfinding/NavMesh/zvaiNavMeshFileSupport.h"

#include <gtest/gtest.h>

namespace
{
    typedef zvaiSplitGenerationUtils Utils;
    typedef zvaiSplitGenerationUtils::Settings SplitSettings;
    typedef zvaiNavMeshGenerationSettings GenSettings;
    // TEST_F takes the suite name from the fixture name it is given, so this alias puts the tests
    // in a suite of their own on the shared fixture.
    typedef zvaiTest::FrontDoorTest zvaiSplitGenerationSnapshotTest;
} // namespace

TEST_F(zvaiSplitGenerationSnapshotTest, StoredMembersRoundTripAndTheOthersComeBackDefault)
{
    zvGeometry g;
    for (int i = 0; i < 6; ++i)
    {
        g.m_vertices.pushBack(zvVector4f(zvReal(i), zvReal(i % 2), 0));
    }
    g.m_triangles.expandBy(1)->set(0, 1, 2, 3);
    g.m_triangles.expandBy(1)->set(3, 4, 5, 4);
    GenSettings settings;
    settings.m_characterHeight = 2.25f;
    SplitSettings split;
    split.m_simplificationOptions = Utils::SIMPLIFY_ALL_AT_ONCE;
    split.m_splitMethod = Utils::SPLIT_UNIFORM;
    split.m_generateClusterGraphs = true;
    split.m_desiredFacesPerCluster = 7;
    split.m_borderPreserveShrinkSize = 0.25f;
    split.m_streamingEdgeMatchTolerance = 0.3f;
    split.m_numX = 5;
    split.m_numY = 6;
    split.m_maxSplits = 2;
    split.m_desiredTrisPerChunk = 1234;
    split.m_saveInputSnapshot = true;
    split.m_snapshotFilename = "split.zvt";
    // Only a non-null address is needed to show that the pointer is not restored; the test never
    // calls through it.
    split.m_shelver = reinterpret_cast<Utils::ChunkShelver*>(&g);
    const zvaiSplitGenerationSnapshot snapshot(g, settings, split);
    EXPECT_STREQ("split.zvt", snapshot.m_splitSettings.m_snapshotFilename.cString());
    // EXPECT_STREQ compares the text, while EXPECT_NE on the same strings compares addresses:
    // equal text at a different address means a separate copy.
    EXPECT_NE(split.m_snapshotFilename.cString(), snapshot.m_splitSettings.m_snapshotFilename.cString());

    zvaiTest::expectRoundTrips(snapshot, zvaiSplitGenerationSnapshotClass, "zvaiSplitGenerationSnapshot",
                               [](const zvaiSplitGenerationSnapshot& loaded)
                               {
                                   EXPECT_EQ(6, loaded.m_generationSnapshot.m_geometry.m_vertices.getSize());
                                   EXPECT_EQ(2, loaded.m_generationSnapshot.m_geometry.m_triangles.getSize());
                                   EXPECT_EQ(2.25f, loaded.m_generationSnapshot.m_settings.m_characterHeight);
                                   const SplitSettings& s = loaded.m_splitSettings;
                                   EXPECT_EQ(Utils::SIMPLIFY_ALL_AT_ONCE, s.m_simplificationOptions);
                                   EXPECT_EQ(Utils::SPLIT_UNIFORM, s.m_splitMethod);
                                   EXPECT_TRUE(s.m_generateClusterGraphs);
                                   EXPECT_EQ(7, s.m_desiredFacesPerCluster);
                                   EXPECT_EQ(0.25f, s.m_borderPreserveShrinkSize);
                                   // 0.3f has no exact binary form, yet exact comparison is right
                                   // because the same float value must return.
                                   EXPECT_EQ(0.3f, s.m_streamingEdgeMatchTolerance);
                                   EXPECT_EQ(5, s.m_numX);
                                   EXPECT_EQ(6, s.m_numY);
                                   EXPECT_EQ(2, s.m_maxSplits);
                                   EXPECT_EQ(1234, s.m_desiredTrisPerChunk);
                                   // This was set to true before the snapshot was built, as the
                                   // name and the shelver were set, so the cleared values cannot
                                   // be the input's.
                                   EXPECT_FALSE(s.m_saveInputSnapshot);
                                   EXPECT_EQ(nullptr, s.m_snapshotFilename.cString());
                                   EXPECT_EQ(nullptr, s.m_shelver);
                                   EXPECT_EQ(nullptr, s.m_costModifier);
                               });
}
