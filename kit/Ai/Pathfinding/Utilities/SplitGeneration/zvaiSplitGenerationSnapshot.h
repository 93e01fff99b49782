#pragma once

// Everything needed to rerun a split generation: the input geometry, a copy of
// the generation settings and a copy of the split settings.

#include <Ai/Pathfinding/Utilities/Serialize/Generation/zvaiNavMeshGenerationSnapshot.h>
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

struct zvaiSplitGenerationSnapshot
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiSplitGenerationSnapshot)

    /// The geometry is a view of the caller's storage, as in the generation snapshot; a generation
    /// settings copy that ran out of memory is left partial (see zvaiNavMeshGenerationSettings::assign).
    zvaiSplitGenerationSnapshot(const zvGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                const zvaiSplitGenerationUtils::Settings& splitSettings);
    explicit zvaiSplitGenerationSnapshot(zvFinishFlag flag) : m_generationSnapshot(flag), m_splitSettings(flag) {}
    zvaiSplitGenerationSnapshot(const zvaiSplitGenerationSnapshot&) = delete;
    zvaiSplitGenerationSnapshot& operator=(const zvaiSplitGenerationSnapshot&) = delete;

    zvaiNavMeshGenerationSnapshot m_generationSnapshot;
    /// Only the stored members survive a file round trip; the borrowed pointers come back null.
    zvaiSplitGenerationUtils::Settings m_splitSettings;
};

extern zvClass zvaiSplitGenerationSnapshotClass;
extern const zvTypeInfo zvaiSplitGenerationSnapshotTypeInfo;
void zvaiSplitGenerationSnapshot_finishCtor(void* object, int finishFlag);
