#pragma once

// Boxes in integer space.

#include <Common/Base/Types/zvBaseTypes.h>

/// 16-bit box: three minimum coordinates and a word, three maximum coordinates and a word.
struct alignas(16) zvAabb16
{
    zvUint16 m_min[3];
    zvUint16 m_key;
    zvUint16 m_max[3];
    zvUint16 m_key1;
};
static_assert(sizeof(zvAabb16) == 16 && alignof(zvAabb16) == 16);

/// 32-bit box of the broadphases, which read min and max only.
struct alignas(16) zvAabbUint32
{
    zvUint32 m_min[3];
    zvUint8 m_expansionMin[3];
    zvUint8 m_expansionShift;
    zvUint32 m_max[3];
    zvUint8 m_expansionMax[3];
    zvUint8 m_shapeKeyByte;
};
static_assert(sizeof(zvAabbUint32) == 32 && alignof(zvAabbUint32) == 16);
