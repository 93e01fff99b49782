// Start-up registration of the AI internal library: the streaming set-up of
// the path-finding library reaches the edge-pair tests through its slots, so
// a program that links this library joins sections with them, and the
// nav-mesh cutter matches cut edges with them and divides faces with the face
// cutter.

#include <Ai/Internal/FaceCutter/zvaiAbstractFaceCutter.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Internal/Registration/zvAiInternalStaticLists.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>

ZV_REGISTRATION_UNIT(zvAiInternalEdgeMatching, 100)
{
    zvaiNavMeshEdgeMatchingHooks::s_matchEdgePair = &zvaiNavMeshGenerationUtils::matchEdgePair;
    zvaiNavMeshEdgeMatchingHooks::s_resolveEdgeMatches = &zvaiNavMeshGenerationUtils::resolveEdgeMatches;
    zvaiNavMeshEdgeMatchingHooks::s_snapSharedIntervals = &zvaiNavMeshGenerationUtils::snapSharedIntervals;
    zvaiNavMeshEdgeMatchingHooks::s_gatherSharedEdgeSplits = &zvaiNavMeshGenerationUtils::gatherSharedEdgeSplits;
    zvaiAbstractFaceCutter::installHooks();
}

ZV_REGISTRATION_UNIT(zvAiInternalTypeInfos, 100)
{
    ZVAI_INTERNAL_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)
}
