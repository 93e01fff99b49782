#pragma once

// The records every stage of a Tazu build shares: one per primitive in the
// scratch area, and the split directions the assembler owns.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvpTazuExtent
{
    zvReal m_min;
    zvReal m_max;
};

/// 16 pointer-free bytes, sorted in place by the splitter: small records
/// sort faster than pairs of keys and indices that are gathered after.
struct zvpTazuCompilerPrimitive
{
    /// The child's shape key.
    zvUint32 m_primitiveId;
    /// 0, or the child's cached-extent index.
    zvUint32 m_userData;
    /// Along the direction last stored by projectAndStorePrimitives.
    zvpTazuExtent m_extent;
};
static_assert(sizeof(zvpTazuCompilerPrimitive) == 16, "primitive record: 16 bytes, no pointers");

struct zvpTazuSplittingPlaneDirection
{
    /// Unit length, w = 0.
    zvVector4f m_direction;
    /// Fixed cost of splitting on this direction; the table is sorted by it.
    zvReal m_cost;
    zvInt32 m_directionIndex;
};
static_assert(sizeof(zvpTazuSplittingPlaneDirection) == 32);
