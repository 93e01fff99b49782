#pragma once

// Caller storage into which a container may build a temporary child shape.
// The child lives until the buffer is reused and is never reference counted.

#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(16) zvpShapeBufferStorage
{
    enum
    {
        BUFFER_SIZE = 512
    };
    zvUint8 m_data[BUFFER_SIZE];
};
static_assert(sizeof(zvpShapeBufferStorage) == 512 && alignof(zvpShapeBufferStorage) == 16);
