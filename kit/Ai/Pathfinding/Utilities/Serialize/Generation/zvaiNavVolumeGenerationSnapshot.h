#pragma once

// What a nav volume was generated from: the input triangles and the settings,
// stored together so that a generation can be rerun from a file.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeGenerationSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvClass;
class zvTypeInfo;

struct zvaiNavVolumeGenerationSnapshot
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavVolumeGenerationSnapshot)

    zvaiNavVolumeGenerationSnapshot() {}
    explicit zvaiNavVolumeGenerationSnapshot(zvFinishFlag flag) : m_geometry(flag), m_settings(flag) {}

    zvGeometry m_geometry;
    zvaiNavVolumeGenerationSettings m_settings;
};

extern zvClass zvaiNavVolumeGenerationSnapshotClass;
extern const zvTypeInfo zvaiNavVolumeGenerationSnapshotTypeInfo;
void zvaiNavVolumeGenerationSnapshot_finishCtor(void* object, int finishFlag);
