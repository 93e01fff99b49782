/*
 * Both forms hand out the address of the settings' own member whatever the face data, so the
 * pointer is valid only as long as that settings object lives.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationSettings.h>

const zvaiNavMeshEdgeMatchingParameters* zvaiNavMeshGenerationSettings::getEdgeMatchingParameters(zvInt32,
                                                                                                  zvInt32) const
{
    return &m_edgeMatchingParameters;
}

const zvaiNavMeshEdgeMatchingParameters*
zvaiNavMeshGenerationSettings::getEdgeMatchingParameters(const zvaiNavMeshGenerationSettings& settings,
                                                         zvInt32 faceDataA, zvInt32 faceDataB)
{
    return settings.getEdgeMatchingParameters(faceDataA, faceDataB);
}
