// The AI internal library's entries of the module's static class list and
// static type-info list, in link order (CONSTANT: a wholly constant type
// info). Its edge-matching record is defined with the structure in the
// path-finding library, whose records embed it.

#ifndef ZV_AI_INTERNAL_STATIC_LIST_DECLARATIONS
#define ZV_AI_INTERNAL_STATIC_LIST_DECLARATIONS
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVAI_INTERNAL_CLASS_RECORDS(X) X(zvaiNavMeshEdgeMatchingParameters, CONSTANT)
#endif

#ifdef ZV_STATIC_LIST_ENTRY
ZVAI_INTERNAL_CLASS_RECORDS(ZV_STATIC_LIST_ROW)
#endif
