// Writing the generation and simplification snapshots: the stored settings
// are outside input, so a file name that cannot be written, or a write that
// fails once the file is open, is warned about and generation goes on. A
// file the failed write created is removed, so no truncated snapshot is left
// to be replayed; a path that existed before (it may be a device) is kept.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

namespace
{
    void writeTagfile(const char* fileName, const void* object, const zvClass& klass)
    {
        if (fileName == ZV_NULL || fileName[0] == '\0')
        {
            zvaiWarnSnapshotNotWritten();
            return;
        }
        zvFileSystem* fileSystem = zvFileSystem::getInstancePtr();
        zvFileSystem::PathInfo existing;
        const bool existed = fileSystem != ZV_NULL && fileSystem->stat(fileName, existing) == zvFileSystem::RESULT_OK;
        zvOstream* stream = new zvOstream(fileName);
        if (stream == ZV_NULL)
        {
            zvaiWarnSnapshotNotWritten();
            return;
        }
        const bool opened = stream->isOk();
        bool written = false;
        if (opened)
        {
            written = zvSerializeUtil::saveTagfile(object, klass, stream->getStreamWriter()).isSuccess();
            stream->flush();
            written = written && stream->isOk();
        }
        stream->removeReference();
        if (!written)
        {
            zvaiWarnSnapshotNotWritten();
            if (opened && !existed)
            {
                fileSystem->remove(fileName);
            }
        }
    }
} // namespace

void zvaiNavMeshGenerationUtils::saveInputSnapshot(const zvaiNavMeshGenerationSettings& settings,
                                                   const zvGeometry& geometry)
{
    zvaiNavMeshGenerationSnapshot* snapshot = new zvaiNavMeshGenerationSnapshot(geometry);
    if (snapshot == ZV_NULL || snapshot->m_settings.assign(settings).isFailure())
    {
        zvaiWarnSnapshotNotWritten();
        delete snapshot;
        return;
    }
    // Replaying the snapshot must not write over it, nor over the simplification's.
    snapshot->m_settings.m_saveInputSnapshot = false;
    snapshot->m_settings.m_simplificationSettings.m_saveInputSnapshot = false;
    writeTagfile(settings.m_snapshotFilename.cString(), snapshot, zvaiNavMeshGenerationSnapshotClass);
    delete snapshot;
}

void zvaiNavMeshSimplificationSnapshot::save() const
{
    writeTagfile(m_settings.m_simplificationSettings.m_snapshotFilename.cString(), this,
                 zvaiNavMeshSimplificationSnapshotClass);
}
