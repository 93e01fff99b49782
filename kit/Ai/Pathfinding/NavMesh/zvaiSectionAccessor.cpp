#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

bool SameSectionFilter::isNavMeshInstanceEnabled(const zvaiNavMeshInstance* instance, zvUint32, zvUlong) const
{
    return instance == ZV_NULL || m_sectionRuntimeId == -1 || instance->getRuntimeId() == m_sectionRuntimeId;
}
