#pragma once

// How the nav-mesh path search turns a corridor (start face, crossed edges,
// goal) into path points: the string puller, or for agents narrower than the
// search's threshold a cheaper portal smoother; and the straight line of a
// successful line-of-sight check. Points go into a growable array, a fixed
// caller block, or both.

#include <Ai/Pathfinding/Character/zvaiPathPointBuffer.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

class zvaiNavMeshPathSmoothingUtil
{
public:
    typedef zvaiStreamingCollection::InstanceInfo InstanceInfo;
    typedef zvArray<InstanceInfo> Sections;

    struct SimpleSmoothInput
    {
        SimpleSmoothInput(zvaiSectionAccessor* accessor, int numSections, const zvArrayBase<zvaiPackedKey>& corridor,
                          const zvVector4f& startPoint, const zvVector4f& goalPoint, const zvVector4f& up,
                          zvaiPackedKey startFaceKey, zvaiPathPointBuffer* buffer)
            : m_accessor(accessor), m_numSections(numSections), m_corridor(corridor), m_startPoint(startPoint),
              m_goalPoint(goalPoint), m_up(up), m_startFaceKey(startFaceKey), m_buffer(buffer)
        {
        }

        zvaiSectionAccessor* m_accessor;
        int m_numSections;
        const zvArrayBase<zvaiPackedKey>& m_corridor;
        zvVector4f m_startPoint;
        zvVector4f m_goalPoint;
        zvVector4f m_up;
        zvaiPackedKey m_startFaceKey;
        zvaiPathPointBuffer* m_buffer;
    };

    /// False when a fixed block filled up, the corridor could not be read, or the heap refused the array a
    /// point (the array is then given back as it was). lengthOut, when given, gets the length of the points
    /// written.
    static bool smoothPath(const Sections& sections, const zvArrayBase<zvaiPackedKey>& corridor,
                           zvaiPackedKey startFaceKey, const zvVector4f& startPoint, const zvVector4f& goalPoint,
                           bool projected, bool computeNormals, const zvVector4f& up, zvReal radius, bool useSimple,
                           zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut, int blockCapacity,
                           zvReal* lengthOut = ZV_NULL);
    /// The straight line from start to goal across the corridor; false as for smoothPath. edgeEnds as for
    /// zvaiStringPulling::straightPath.
    static bool addStraightPath(const Sections& sections, const zvArrayBase<zvaiPackedKey>& corridor,
                                zvaiPackedKey startFaceKey, const zvVector4f& startPoint, const zvVector4f& goalPoint,
                                bool projected, bool computeNormals, const zvVector4f& up, zvReal radius,
                                zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut,
                                int blockCapacity, const zvArrayBase<zvVector4f>* edgeEnds = ZV_NULL);
    /// One point per portal, relaxed across the portals; ignores the radius.
    static bool simpleSmooth(const SimpleSmoothInput& input, bool computeNormals);
};
