#pragma once

// The nav mesh's enum records, shared with the records that store its edge
// flags (the edge path's edges), so that they all name the very same record.

#include <Common/Base/Reflection/zvClassEnum.h>

/// FaceFlagBits, NavMeshFlagBits, Constants, EdgeFlagBits.
extern const zvClassEnum zvaiNavMeshEnums[4];
