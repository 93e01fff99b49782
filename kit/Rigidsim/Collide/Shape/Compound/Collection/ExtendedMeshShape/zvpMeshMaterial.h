#pragma once

// Head of every mesh material record: the collision filter word of the
// children that use it. Longer records append their own fields.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvpMeshMaterial
{
    zvUint32 m_filterInfo = 0;
};
static_assert(sizeof(zvpMeshMaterial) == 4);
