// Writing the generation and simplification snapshots: the stored settings
// are outside input, so a file name that cannot be written, or a write that
// fails once the file is open, is warned about and generation goes on. A
// failed write leaves the snapshot that was there whole, and no truncated
// one to be replayed; a device is written straight.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

namespace
{
    void writeTagfile(const char* fileName, const void* object, const zvClass& klass)
    {
        if (fileName == ZV_NULL || fileName[0] == '\0' ||
            zvSerializeUtil::saveTagfileToFile(object, klass, fileName).isFailure())
        {
            zvaiWarnSnapshotNotWritten();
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
