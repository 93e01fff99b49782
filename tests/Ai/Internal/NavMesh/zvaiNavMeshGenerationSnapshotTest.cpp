/*
 * Saves generation and simplification snapshots, loads them back and compares what was stored with
 * what went in, down to carver volumes that must still answer point queries. Other tests make the
 * save fail, through paths that cannot be opened or filled and through refused heap requests, and
 * check the warning or the file that remains. The tests that save to a file create a
 * WarningEnabledAgain first, so that a file system is installed and the warning can show again
 * afterwards. Loaded objects are read through pointers into a zvResource, which is released only
 * after the last check on them.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
    typedef zvaiNavMeshGenerationSettings Settings;
    // Id of the one warning shared by both kinds of snapshot when the file could not be written.
    constexpr zvUint32 NOT_WRITTEN = 0x73955703;

    std::string tempFile(const char* name)
    {
        return testing::TempDir() + "zvaiSnapshot" + std::to_string(getpid()) + "_" + name;
    }

    // Returns a pointer into the resource handed out through resourceOut, which the caller must
    // release after its last use of the object. T and typeName have to name the same class, since
    // the static_cast cannot check that. When the file does not load, the expectation fails, both
    // pointers are null and the caller's own ASSERT_NE ends the test.
    template <typename T> T* load(const std::string& file, const char* typeName, zvResource*& resourceOut)
    {
        resourceOut = zvSerializeUtil::loadOnHeapFromFile(file.c_str());
        EXPECT_NE(nullptr, resourceOut) << file;
        if (resourceOut == ZV_NULL)
        {
            return ZV_NULL;
        }
        return static_cast<T*>(
            resourceOut->getContentsPointer(typeName, zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    }

    /// Files are written through the kit's file system, as a program set up the normal way has it; the
    /// once-per-process warning may show again for the next test.
    struct WarningEnabledAgain
    {
        WarningEnabledAgain()
        {
            // A file system that is already installed is kept; one installed here stays after the
            // test.
            if (zvFileSystem::getInstancePtr() == ZV_NULL)
            {
                zvFileSystem::replaceInstance(new zvPosixFileSystem());
            }
        }
        ~WarningEnabledAgain()
        {
            // Does nothing when no error handler is installed.
            if (zvError* handler = zvError::getInstancePtr())
            {
                handler->setEnabled(int(NOT_WRITTEN), true);
            }
        }
    };

    class zvaiNavMeshGenerationSnapshotTest : public zvaiTest::FrontDoorTest
    {
    };

    // One triangle with material 7, the number that the material pair and the override setting of
    // the first test use too.
    void fillGeometry(zvGeometry& geometry)
    {
        geometry.m_vertices.pushBack(zvVector4f(0, 0, 0));
        geometry.m_vertices.pushBack(zvVector4f(1, 0, 0));
        geometry.m_vertices.pushBack(zvVector4f(0, 1, 0));
        geometry.m_triangles.expandBy(1)->set(0, 1, 2, 7);
    }
} // namespace

TEST_F(zvaiNavMeshGenerationSnapshotTest, TheWrittenSnapshotLoadsBackWithoutAskingForAnother)
{
    WarningEnabledAgain again;
    const std::string file = tempFile("generation.zvt");
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    // Remembered to show after the save that the caller's vertex array has not been moved or
    // replaced.
    const zvVector4f* vertices = geometry->m_vertices.begin();
    Settings* settings = new Settings;
    // Switched on so that the false read back below shows that the stored settings had it cleared.
    settings->m_saveInputSnapshot = true;
    settings->m_snapshotFilename = file.c_str();
    settings->m_characterHeight = 2.5f;
    settings->addMaterialConstructionPair(7, Settings::MATERIAL_CUTTING);
    // The unit box becomes six planes, which are counted again after loading. The test keeps its
    // own reference to the volume and drops it at the end.
    zvaiPlaneVolume* volume = new zvaiPlaneVolume;
    volume->setFromAabb(zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(1, 1, 1, 0)));
    // The loaded carver's m_flags of 0 goes back to the false passed here.
    settings->addCarver(volume, false);
    settings->m_overrideSettings.pushBack(Settings::OverrideSettings());
    settings->m_overrideSettings[0].m_material = 7;
    settings->m_overrideSettings[0].m_maxWalkableSlope = 0.25f;
    // This array lies two structures below the settings, so loading has to restore nested arrays
    // as well as those at the top.
    settings->m_simplificationSettings.m_extraVertexSettings.m_userVertices.pushBack(zvVector4f(3, 4, 5));
    {
        zvTest::MessageCapture capture;
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        EXPECT_EQ(0, capture.countId(NOT_WRITTEN)) << capture.text();
    }
    // The caller's arrays are only viewed.
    EXPECT_EQ(vertices, geometry->m_vertices.begin());
    EXPECT_EQ(3, geometry->m_vertices.getSize());
    EXPECT_EQ(1.0f, geometry->m_vertices[1].getComponent<0>());
    EXPECT_TRUE(settings->m_saveInputSnapshot);

    zvResource* resource = ZV_NULL;
    const zvaiNavMeshGenerationSnapshot* loaded =
        load<zvaiNavMeshGenerationSnapshot>(file, "zvaiNavMeshGenerationSnapshot", resource);
    // Fatal, as the checks below read through the pointer; the same goes for the sizes asserted
    // before an element is read.
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(3, loaded->m_geometry.m_vertices.getSize());
    ASSERT_EQ(1, loaded->m_geometry.m_triangles.getSize());
    EXPECT_EQ(7, loaded->m_geometry.m_triangles[0].m_material);
    const Settings& s = loaded->m_settings;
    EXPECT_FALSE(s.m_saveInputSnapshot);
    EXPECT_EQ(2.5f, s.m_characterHeight);
    EXPECT_STREQ(file.c_str(), s.m_snapshotFilename.cString());
    ASSERT_EQ(1, s.m_materialMap.getSize());
    EXPECT_EQ(7, s.m_materialMap[0].m_materialIndex);
    ASSERT_EQ(1, s.m_carvers.getSize());
    EXPECT_EQ(0u, s.m_carvers[0]->m_flags);
    // The carver gives its volume only by a general type; the cast holds because a plane volume
    // was added above.
    const zvaiPlaneVolume* loadedVolume = static_cast<const zvaiPlaneVolume*>(s.m_carvers[0]->getVolume());
    ASSERT_NE(nullptr, loadedVolume);
    EXPECT_EQ(6, loadedVolume->m_planes.getSize());
    // The bit starts at 0, so a 1 can come only from calcPointsInside finding (0.5, 0.5, 0.5) in
    // the unit box. This shows that the loaded volume can be queried, beyond having the right
    // number of planes.
    zvBitField bits(1, 0);
    const zvVector4f inside(0.5f, 0.5f, 0.5f, 0.0f);
    loadedVolume->calcPointsInside(&inside, 1, bits);
    EXPECT_EQ(1, bits.get(0));
    ASSERT_EQ(1, s.m_overrideSettings.getSize());
    EXPECT_EQ(0.25f, s.m_overrideSettings[0].m_maxWalkableSlope);
    EXPECT_EQ(1, s.m_simplificationSettings.m_extraVertexSettings.m_userVertices.getSize());
    EXPECT_EQ(0, s.m_edgeMatchingParams.m_useSafeEdgeTraversibilityHorizontalEpsilon);
    // The test never sets this field, so it is compared with the caller's settings instead of a
    // fixed number and still holds if the default changes.
    EXPECT_EQ(settings->m_edgeMatchingParams.m_cosPlanarAlignmentAngle,
              s.m_edgeMatchingParams.m_cosPlanarAlignmentAngle);
    resource->removeReference();

    settings->removeReference();
    volume->removeReference();
    geometry->removeReference();
    std::remove(file.c_str());
}

TEST_F(zvaiNavMeshGenerationSnapshotTest, AnUnwritableFileIsWarnedAboutOncePerProcess)
{
    WarningEnabledAgain again;
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    Settings* settings = new Settings;
    // The directory does not exist, so here the save already fails at opening the file.
    settings->m_snapshotFilename = "/nonexistent-directory/for/snapshot.zvt";
    zvaiNavMeshSimplificationSnapshot* simplification = new zvaiNavMeshSimplificationSnapshot;
    ASSERT_TRUE(simplification->setSettingsAndNavMesh(ZV_NULL, *settings).isSuccess());
    {
        zvTest::MessageCapture capture;
        // Three failing saves of two kinds give one message: the first showing uses up the warning
        // for the generation and the simplification snapshot alike.
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        simplification->save();
        EXPECT_EQ(1, capture.countId(NOT_WRITTEN));
        EXPECT_TRUE(capture.contains("Couldn't create snapshot."));
    }
    // A file that opens but cannot take the bytes is warned about the same way.
    if (zvError* handler = zvError::getInstancePtr())
    {
        // Without this the second capture would count 0, since the first part has used up the
        // warning.
        handler->setEnabled(int(NOT_WRITTEN), true);
    }
    // On Linux this device opens for writing, but each write fails as if the disk were full, so
    // the failure comes only after a successful open.
    settings->m_snapshotFilename = "/dev/full";
    {
        zvTest::MessageCapture capture;
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        EXPECT_EQ(1, capture.countId(NOT_WRITTEN));
    }
    delete simplification;
    settings->removeReference();
    geometry->removeReference();
}

// A snapshot written again under each heap request refused in turn leaves its file holding the new snapshot whole
// or the one written before, which still replays; never a truncated one.
TEST_F(zvaiNavMeshGenerationSnapshotTest, AFailedSnapshotKeepsTheOneWrittenBefore)
{
    WarningEnabledAgain again;
    const std::string file = tempFile("again.zvt");
    // An unreadable path gives the word "missing", so an absent file compares unequal to both
    // snapshots and can be tested like any other content.
    const auto bytesOf = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "missing";
    };
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    Settings* settings = new Settings;
    settings->m_snapshotFilename = file.c_str();
    settings->m_characterHeight = 3.0f;
    // Makes the two contents to compare against: whole, saved with height 3, and kept, saved with
    // height 2. Only the height differs between them.
    zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
    const std::string whole = bytesOf(file);
    settings->m_characterHeight = 2.0f;
    zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
    const std::string kept = bytesOf(file);
    // If both were the same, the check below could not tell the new snapshot from the older one.
    ASSERT_NE(kept, whole);

    settings->m_characterHeight = 3.0f;
    // The first callback puts the height 2 snapshot back into the file, the second saves height 3
    // over it while a request is refused, and the third judges the file.
    const int refused = zvTest::underEachRefusal(
        [&]
        {
            settings->m_characterHeight = 2.0f;
            zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
            // The height goes back to 3 here because the second callback saves the settings as it
            // finds them.
            settings->m_characterHeight = 3.0f;
        },
        [&] { zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry); },
        [&](bool wasRefused, const zvTest::MessageCapture&)
        {
            const std::string now = bytesOf(file);
            // A run without a refusal must leave the new snapshot. A refused run may leave either
            // one, as the save can get past some refusals, but a mixture or a missing file fails.
            EXPECT_TRUE(now == whole || (wasRefused && now == kept)) << now.size() << " bytes";
            // No temporary file may stay beside the target, whichever way the save ended.
            EXPECT_EQ("missing", bytesOf(file + ".partial"));
        });
    // With 0 refusals the checks above would have seen only successful saves and shown nothing
    // about failing ones.
    EXPECT_GT(refused, 0);
    zvResource* resource = ZV_NULL;
    const zvaiNavMeshGenerationSnapshot* loaded =
        load<zvaiNavMeshGenerationSnapshot>(file, "zvaiNavMeshGenerationSnapshot", resource);
    ASSERT_NE(nullptr, loaded);
    // The file must also load as a snapshot of height 3, beyond matching the expected bytes.
    EXPECT_EQ(3.0f, loaded->m_settings.m_characterHeight);
    resource->removeReference();
    settings->removeReference();
    geometry->removeReference();
    std::remove(file.c_str());
}

TEST_F(zvaiNavMeshGenerationSnapshotTest, TheSimplificationSnapshotRoundTripsItsInputs)
{
    WarningEnabledAgain again;
    const std::string file = tempFile("simplification.zvt");
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    zvaiPlaneVolume* volume = new zvaiPlaneVolume;
    volume->setFromAabb(zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(2, 2, 2, 0)));
    zvaiCarver* carver = new zvaiCarver(volume);
    zvArray<const zvaiCarver*> carvers;
    carvers.pushBack(carver);
    // 40 bits do not fit one 32-bit word and bit 37 lies past the first 32, so a field cut off
    // after its first word would show.
    zvBitField cutting(40, 0);
    cutting.set(0);
    cutting.set(37);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    Settings* settings = new Settings;
    settings->m_simplificationSettings.m_saveInputSnapshot = true;
    settings->m_simplificationSettings.m_snapshotFilename = file.c_str();
    settings->m_simplificationSettings.m_maxPartitionSize = 77;

    zvaiNavMeshSimplificationSnapshot* snapshot = new zvaiNavMeshSimplificationSnapshot;
    ASSERT_TRUE(snapshot->setInputs(geometry, carvers, cutting).isSuccess());
    ASSERT_TRUE(snapshot->setSettingsAndNavMesh(mesh, *settings).isSuccess());
    // One reference comes from new and one from the snapshot, which shares these objects instead
    // of copying them.
    EXPECT_EQ(2, geometry->getReferenceCount());
    EXPECT_EQ(2, carver->getReferenceCount());
    EXPECT_EQ(2, mesh->getReferenceCount());
    {
        zvTest::MessageCapture capture;
        snapshot->save();
        EXPECT_EQ(0, capture.countId(NOT_WRITTEN)) << capture.text();
    }
    // Deleting the snapshot gives its references back, so each count falls from 2 to 1 and the
    // test's own reference is the last.
    delete snapshot;
    EXPECT_EQ(1, geometry->getReferenceCount());
    EXPECT_EQ(1, carver->getReferenceCount());
    EXPECT_EQ(1, mesh->getReferenceCount());

    zvResource* resource = ZV_NULL;
    const zvaiNavMeshSimplificationSnapshot* loaded =
        load<zvaiNavMeshSimplificationSnapshot>(file, "zvaiNavMeshSimplificationSnapshot", resource);
    ASSERT_NE(nullptr, loaded);
    ASSERT_NE(nullptr, loaded->m_geometry);
    EXPECT_EQ(3, loaded->m_geometry->m_vertices.getSize());
    ASSERT_EQ(1, loaded->m_carvers.getSize());
    const zvaiPlaneVolume* loadedVolume = static_cast<const zvaiPlaneVolume*>(loaded->m_carvers[0]->getVolume());
    ASSERT_NE(nullptr, loadedVolume);
    // The box was built up to 2 on each axis, so the carver's volume has come back with its own
    // bounds.
    EXPECT_EQ(2.0f, loadedVolume->m_aabb.m_max.getComponent<0>());
    ASSERT_EQ(40, loaded->m_cuttingTriangles.getSize());
    EXPECT_EQ(1, loaded->m_cuttingTriangles.get(37));
    // The neighbour of bit 37 must be clear, which a field shifted by one or filled with ones
    // would fail.
    EXPECT_EQ(0, loaded->m_cuttingTriangles.get(36));
    EXPECT_NE(nullptr, loaded->m_unsimplifiedNavMesh);
    EXPECT_EQ(77, loaded->m_settings.m_simplificationSettings.m_maxPartitionSize);
    resource->removeReference();

    settings->removeReference();
    mesh->removeReference();
    carver->removeReference();
    volume->removeReference();
    geometry->removeReference();
    std::remove(file.c_str());
}

TEST_F(zvaiNavMeshGenerationSnapshotTest, LoadedVolumesAnswerAsStoredAndAPlaneVolumeWithoutItsBoxGetsItBack)
{
    zvaiPlaneVolume* plane = new zvaiPlaneVolume;
    plane->setFromAabb(zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(1, 2, 3, 0)));
    // Inversion swaps the answers: (0.5, 1, 1) lies in the box and must give 0, while (5, 1, 1)
    // lies beyond x = 1 and must give 1.
    plane->m_isInverted = true;
    // The first pass stores the box as it is. The second empties it before storing, and the checks
    // stay the same, so loading has to bring back the maximum of 3 on z from what else was stored.
    for (const bool boxStored : {true, false})
    {
        if (!boxStored)
        {
            plane->m_aabb.setEmpty();
        }
        zvaiTest::expectRoundTrips(*plane, zvaiPlaneVolumeClass, "zvaiPlaneVolume",
                                   [](const zvaiPlaneVolume& loaded)
                                   {
                                       EXPECT_TRUE(loaded.m_isInverted);
                                       EXPECT_EQ(6, loaded.m_planes.getSize());
                                       EXPECT_EQ(3.0f, loaded.m_aabb.m_max.getComponent<2>());
                                       zvBitField bits(2, 0);
                                       const zvVector4f points[] = {zvVector4f(0.5f, 1, 1, 0), zvVector4f(5, 1, 1, 0)};
                                       loaded.calcPointsInside(points, 2, bits);
                                       EXPECT_EQ(0, bits.get(0));
                                       EXPECT_EQ(1, bits.get(1));
                                   });
    }
    plane->removeReference();

    zvaiInvertedAabbVolume* outside =
        new zvaiInvertedAabbVolume(zvAabb(zvVector4f(0, 0, 0, 0), zvVector4f(1, 1, 1, 0)));
    zvaiTest::expectRoundTrips(*outside, zvaiInvertedAabbVolumeClass, "zvaiInvertedAabbVolume",
                               [](const zvaiInvertedAabbVolume& loaded)
                               {
                                   // The geometry has the eight corners of the box.
                                   EXPECT_EQ(8, loaded.m_geometry.m_vertices.getSize());
                                   // The volume is the space outside the unit box, so a box from 2
                                   // to 3 on each axis is contained in it.
                                   EXPECT_TRUE(
                                       loaded.containsAabb(zvAabb(zvVector4f(2, 2, 2, 0), zvVector4f(3, 3, 3, 0))));
                               });
    outside->removeReference();
}
