#pragma once

// The bounded writer through which searches, smoothing and string pulling
// emit path points: into a growable array, into caller storage of a fixed
// size, or both. It owns nothing it points at and never fails; points beyond
// the fixed storage are dropped but still count into the length.

#include <Ai/Pathfinding/Character/zvaiPath.h>

struct zvaiPathPointBuffer
{
    zvaiPathPointBuffer() = default;

    void setStorage(zvArray<zvaiPath::PathPoint>* array, zvaiPath::PathPoint* storage, int capacity);
    void addPoint(const zvVector4f& position, const zvVector4f& normal, int sectionId, zvUint32 userEdgeData,
                  zvUint8 flags);
    /// A terminating point into the fixed storage only, when room is left.
    void addInvalidPoint();

    zvArray<zvaiPath::PathPoint>* m_array = nullptr;
    zvaiPath::PathPoint* m_storage = nullptr;
    zvInt32 m_capacity = 0;
    zvInt32 m_numStored = 0;
    zvInt32 m_numAdded = 0;
    zvVector4f m_lastPosition = zvVector4f::getConstant<ZV_QUADREAL_0>();
    zvSimdReal m_length = zvSimdReal(0.0f);
};
