/*
 * Checks what saving a generation or simplification snapshot leaves on disk, both when the write
 * succeeds and when the file system stops taking bytes part way. The first test writes through the
 * installed file system and loads the result back. The second swaps in ShortFileSystem and then
 * looks at the warning count and at whether the path exists. The installed file system and the
 * enabled state of the warning are process-wide, so the ShortFiles guard sets both and has to
 * outlive each save made under it.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    typedef zvaiNavMeshGenerationSettings Settings;
    // Id of the message counted after a save. It fits a signed int, so the casts in the calls to
    // setEnabled keep its value.
    constexpr zvUint32 NOT_WRITTEN = 0x73955703;

    std::string tempFile(const char* name)
    {
        // The process id keeps test processes that run side by side from sharing a file.
        return testing::TempDir() + "zvaiSnapshotFaults" + std::to_string(getpid()) + "_" + name;
    }

    bool fileExists(const std::string& path)
    {
        // stat succeeds for whatever the path names, a device as well as a plain file, and a
        // failure of any kind counts as absent.
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    /// Takes the first bytes it is given, then fails, as a full disk does.
    class ShortWriter : public zvStreamWriter
    {
    public:
        // Takes over the caller's reference to file: none is added here, and the destructor drops
        // one.
        ShortWriter(zvStreamWriter* file, int capacity) : m_file(file), m_capacity(capacity) {}
        ~ShortWriter() override { m_file->removeReference(); }
        // Turns false as soon as the capacity is used up, even when the last write was taken
        // whole.
        bool isOk() const override { return m_capacity > 0 && m_file->isOk(); }
        int write(const void* buf, int nbytes) override
        {
            // Passes on what still fits and reports that smaller count. With a capacity of 100, a
            // write of 60 bytes passes on 60, a second one of 60 passes on 40, and later ones
            // return 0 without reaching the file.
            const int n = nbytes < m_capacity ? nbytes : m_capacity;
            m_capacity -= n;
            return n > 0 ? m_file->write(buf, n) : 0;
        }

    private:
        zvStreamWriter* m_file;
        int m_capacity;
    };

    /// Posix files whose writers fail after 100 bytes.
    class ShortFileSystem : public zvPosixFileSystem
    {
    public:
        zvStreamWriter* openWriter(const char* path, int flags) override
        {
            // The file itself is opened unbuffered and the full flags go to wrapWriter around the
            // ShortWriter, so no buffer sits between the limit and the file.
            zvStreamWriter* file = zvPosixFileSystem::openWriter(path, flags & ~OPEN_BUFFERED);
            return file == ZV_NULL ? ZV_NULL : wrapWriter(new ShortWriter(file, 100), flags);
        }
        zvStreamWriter* openWriterBeside(const char* path, zvStringPtr& temporaryOut, zvStringPtr& realOut) override
        {
            // The base class fills in both path strings and only the writer is exchanged. Without
            // this override, a save that writes beside its target would escape the limit.
            zvStreamWriter* file = zvPosixFileSystem::openWriterBeside(path, temporaryOut, realOut);
            return file == ZV_NULL ? ZV_NULL : new ShortWriter(file, 100);
        }
    };

    /// Installs the short-writing file system for the test's life; the once-per-process warning may
    /// show again afterwards.
    struct ShortFiles
    {
        ShortFiles() : m_previous(zvFileSystem::getInstancePtr())
        {
            // The extra reference keeps the previous file system alive while the short one is
            // installed; the destructor hands it back to replaceInstance. If there was none
            // before, null is put back.
            if (m_previous != ZV_NULL)
            {
                m_previous->addReference();
            }
            zvFileSystem::replaceInstance(new ShortFileSystem());
            // An earlier test may have used up the single showing, and the count expected after
            // the first save would then be 0.
            zvError::getInstance().setEnabled(int(NOT_WRITTEN), true);
        }
        ~ShortFiles()
        {
            zvFileSystem::replaceInstance(m_previous);
            zvError::getInstance().setEnabled(int(NOT_WRITTEN), true);
        }
        zvFileSystem* m_previous;
    };

    void fillGeometry(zvGeometry& geometry)
    {
        // Consecutive vertices form the triangles (0, 1, 2) to (27, 28, 29), 28 in all, each with
        // its own index as material. The 30 vertices have 120 components, more than the 100 bytes
        // a ShortWriter takes.
        for (int i = 0; i < 30; ++i)
        {
            geometry.m_vertices.pushBack(zvVector4f(float(i), float(i % 3), 0));
        }
        for (int i = 0; i + 2 < 30; ++i)
        {
            geometry.m_triangles.expandBy(1)->set(i, i + 1, i + 2, i);
        }
    }

    class zvaiNavMeshGenerationSnapshotFaultsTest : public zvaiTest::FrontDoorTest
    {
    };
} // namespace

TEST_F(zvaiNavMeshGenerationSnapshotFaultsTest, TheStoredSettingsAskForNeitherSnapshot)
{
    // The save needs a file system to write through. One installed here stays for the tests that
    // follow.
    if (zvFileSystem::getInstancePtr() == ZV_NULL)
    {
        zvFileSystem::replaceInstance(new zvPosixFileSystem());
    }
    const std::string file = tempFile("flags.zvt");
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    Settings* settings = new Settings;
    // Both requests are switched on so that the false values read back show that the save cleared
    // them.
    settings->m_saveInputSnapshot = true;
    settings->m_snapshotFilename = file.c_str();
    settings->m_simplificationSettings.m_saveInputSnapshot = true;
    settings->m_simplificationSettings.m_snapshotFilename = "simplification.zvt";
    {
        zvTest::MessageCapture capture;
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        EXPECT_EQ(0, capture.countId(NOT_WRITTEN)) << capture.text();
    }
    // Clearing happens in what is stored, so the caller's own settings still ask for their
    // snapshot.
    EXPECT_TRUE(settings->m_simplificationSettings.m_saveInputSnapshot);

    zvResource* resource = zvSerializeUtil::loadOnHeapFromFile(file.c_str());
    ASSERT_NE(nullptr, resource);
    const zvaiNavMeshGenerationSnapshot* loaded =
        static_cast<const zvaiNavMeshGenerationSnapshot*>(resource->getContentsPointer(
            "zvaiNavMeshGenerationSnapshot", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(28, loaded->m_geometry.m_triangles.getSize());
    EXPECT_FALSE(loaded->m_settings.m_saveInputSnapshot);
    EXPECT_FALSE(loaded->m_settings.m_simplificationSettings.m_saveInputSnapshot);
    EXPECT_STREQ("simplification.zvt", loaded->m_settings.m_simplificationSettings.m_snapshotFilename.cString());
    // What loaded points to belongs to the resource, so this release comes after the last check.
    resource->removeReference();

    settings->removeReference();
    geometry->removeReference();
    std::remove(file.c_str());
}

TEST_F(zvaiNavMeshGenerationSnapshotFaultsTest, AWriteThatFailsPartWayIsWarnedAboutAndLeavesNoFileBehind)
{
    const std::string file = tempFile("short.zvt");
    // The path has to be absent at first, because a file that was there before is kept, as the
    // last part of this test shows.
    std::remove(file.c_str());
    zvGeometry* geometry = new zvGeometry;
    fillGeometry(*geometry);
    Settings* settings = new Settings;
    settings->m_snapshotFilename = file.c_str();
    {
        ShortFiles shortFiles;
        zvTest::MessageCapture capture;
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        EXPECT_EQ(1, capture.countId(NOT_WRITTEN)) << capture.text();
        EXPECT_FALSE(fileExists(file));

        // The simplification snapshot goes the same way.
        zvaiNavMeshSimplificationSnapshot* simplification = new zvaiNavMeshSimplificationSnapshot;
        settings->m_simplificationSettings.m_snapshotFilename = file.c_str();
        // No mesh, geometry or carvers are given, so the settings alone have to exceed 100 bytes
        // for this save to fail.
        ASSERT_TRUE(simplification->setSettingsAndNavMesh(ZV_NULL, *settings).isSuccess());
        // The save above has used up the warning. Enabling it again and clearing the capture makes
        // the next count speak of this save alone.
        zvError::getInstance().setEnabled(int(NOT_WRITTEN), true);
        capture.clear();
        simplification->save();
        EXPECT_EQ(1, capture.countId(NOT_WRITTEN)) << capture.text();
        EXPECT_FALSE(fileExists(file));
        delete simplification;

        // A path that was there before may be no plain file (a device, say), so it stays.
        std::ofstream(file) << "older";
        zvError::getInstance().setEnabled(int(NOT_WRITTEN), true);
        capture.clear();
        zvaiNavMeshGenerationUtils::saveInputSnapshot(*settings, *geometry);
        EXPECT_EQ(1, capture.countId(NOT_WRITTEN));
        EXPECT_TRUE(fileExists(file));
    }
    settings->removeReference();
    geometry->removeReference();
    // The last save left the older file in place, so it is removed here.
    std::remove(file.c_str());
}
