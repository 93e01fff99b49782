/*
 * Copies the settings' material and flags pairs into a lookup map, reserving all the room first so
 * that a refused allocation is reported before anything is inserted.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

void zvaiNavMeshGenerationUtils::buildMaterialFlagsMap(zvResult& resultOut,
                                                       const zvaiNavMeshGenerationSettings& settings,
                                                       zvaiMaterialFlagsMap& mapOut)
{
    const zvArray<zvaiNavMeshGenerationSettings::MaterialConstructionPair>& pairs = settings.m_materialMap;
    if (mapOut.reserve(pairs.getSize()).isFailure())
    {
        resultOut = ZV_FAILURE;
        return;
    }
    for (int i = 0; i < pairs.getSize(); ++i)
    {
        // Widened through zvUint32, so an index of -1 becomes key 0xFFFFFFFF and not a
        // sign-extended 64-bit key.
        mapOut.insert(zvUint64(zvUint32(pairs[i].m_materialIndex)), zvUint64(pairs[i].m_flags));
    }
    resultOut = ZV_SUCCESS;
}
