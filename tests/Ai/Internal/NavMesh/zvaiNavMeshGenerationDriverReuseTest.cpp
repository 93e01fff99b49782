// A generated mesh as the rest of the kit takes it: through the file formats.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Support/zvTestSupport.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;
    using namespace zvaiGenerationScenes;

    zvGeometry* roomWithBoxes()
    {
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 12, 12, 0);
        addBox(*g, 2, 2, 0, 4, 3, 1.5f);
        addBox(*g, 7, 6, 0, 8, 9, 1.0f);
        addBox(*g, 5, 5, 2.5f, 11, 11, 2.7f);
        return g;
    }

    void sceneSettings(Settings& s)
    {
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = Settings::NONE;
    }

    zvaiTest::Bytes meshBytes(const zvaiNavMesh& mesh)
    {
        return zvaiTest::saveToBytes(&mesh, zvaiNavMeshClass, zvaiTest::BINARY_TAGFILE);
    }

    bool sameBytes(const zvaiTest::Bytes& a, const zvaiTest::Bytes& b)
    {
        return a.getSize() == b.getSize() && std::equal(a.begin(), a.end(), b.begin());
    }

    /// The file formats need the kit's registries, made as a program's start-up makes them.
    class zvaiNavMeshGenerationDriverReuseTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

TEST_F(zvaiNavMeshGenerationDriverReuseTest, AGeneratedMeshSurvivesTheFileFormats)
{
    Settings settings;
    sceneSettings(settings);
    zvGeometry* g = roomWithBoxes();
    zvaiNavMesh* mesh = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS, Utils::generateNavMeshOnly(settings, *g, *mesh, ZV_NULL));
    ASSERT_GT(mesh->getNumFaces(), 0);
    const zvaiTest::Bytes original = meshBytes(*mesh);
    for (zvaiTest::FileFormat format : {zvaiTest::BINARY_TAGFILE, zvaiTest::PACKFILE})
    {
        SCOPED_TRACE(zvaiTest::s_fileFormatNames[format]);
        const zvaiTest::Bytes bytes = zvaiTest::saveToBytes(mesh, zvaiNavMeshClass, format);
        zvResource* resource = ZV_NULL;
        const zvaiNavMesh* loaded = zvaiTest::loadFromBytes<zvaiNavMesh>(bytes, "zvaiNavMesh", resource);
        ASSERT_NE(nullptr, loaded);
        EXPECT_TRUE(sameBytes(original, meshBytes(*loaded)));
        resource->removeReference();
    }
    mesh->removeReference();
    g->removeReference();
}

// A tool that regenerates into the mesh it already holds gets the mesh a fresh object would get,
// with or without simplification, not the new faces appended to the old.
TEST_F(zvaiNavMeshGenerationDriverReuseTest, GeneratingIntoAFilledMeshReplacesItsContent)
{
    zvGeometry* g = roomWithBoxes();
    for (const bool simplify : {false, true})
    {
        SCOPED_TRACE(simplify ? "simplified" : "unsimplified");
        Settings settings;
        sceneSettings(settings);
        settings.m_enableSimplification = simplify;
        zvaiNavMesh* fresh = new zvaiNavMesh;
        zvaiNavMesh* reused = new zvaiNavMesh;
        ASSERT_EQ(GENERATION_SUCCESS, Utils::generateNavMeshOnly(settings, *g, *fresh, ZV_NULL));
        for (int run = 0; run < 2; ++run)
        {
            ASSERT_EQ(GENERATION_SUCCESS, Utils::generateNavMeshOnly(settings, *g, *reused, ZV_NULL));
        }
        EXPECT_TRUE(sameBytes(meshBytes(*fresh), meshBytes(*reused)));
        fresh->removeReference();
        reused->removeReference();
    }
    g->removeReference();
}

// A generation asked for its input snapshot writes one that, loaded back, regenerates the same mesh
// byte for byte: the snapshot is how a failing level is sent in and replayed.
TEST_F(zvaiNavMeshGenerationDriverReuseTest, AnInputSnapshotReplaysToTheSameMesh)
{
    if (zvFileSystem::getInstancePtr() == ZV_NULL)
    {
        zvFileSystem::replaceInstance(new zvPosixFileSystem());
    }
    const std::string file = testing::TempDir() + "zvaiReplay" + std::to_string(getpid()) + ".zvt";
    Settings* settings = new Settings;
    sceneSettings(*settings);
    settings->m_saveInputSnapshot = true;
    settings->m_snapshotFilename = file.c_str();
    zvGeometry* g = roomWithBoxes();
    zvaiNavMesh* mesh = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS, Utils::generateNavMeshOnly(*settings, *g, *mesh, ZV_NULL));

    zvResource* resource = zvSerializeUtil::loadOnHeapFromFile(file.c_str());
    ASSERT_NE(nullptr, resource);
    const zvaiNavMeshGenerationSnapshot* snapshot =
        static_cast<const zvaiNavMeshGenerationSnapshot*>(resource->getContentsPointer(
            "zvaiNavMeshGenerationSnapshot", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    ASSERT_NE(nullptr, snapshot);
    EXPECT_FALSE(snapshot->m_settings.m_saveInputSnapshot);
    zvaiNavMesh* replayed = new zvaiNavMesh;
    ASSERT_EQ(GENERATION_SUCCESS,
              Utils::generateNavMeshOnly(snapshot->m_settings, snapshot->m_geometry, *replayed, ZV_NULL));
    EXPECT_TRUE(sameBytes(meshBytes(*mesh), meshBytes(*replayed)));

    replayed->removeReference();
    resource->removeReference();
    mesh->removeReference();
    g->removeReference();
    settings->removeReference();
    std::remove(file.c_str());
}
