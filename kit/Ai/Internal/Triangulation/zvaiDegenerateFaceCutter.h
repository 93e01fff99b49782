#pragma once

// Cuts a face seen edge-on (its boundary projects onto a segment across up):
// cutting silhouettes cover parameter intervals of the segment, and each
// uncovered gap becomes one piece of four edges and no area. At most 16
// intervals are kept; a further disjoint one widens its nearest neighbour.

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

struct zvaiFaceCutResults;

class alignas(16) zvaiDegenerateFaceCutter
{
public:
    /// A range of the segment parameter, 0 at the start and 1 at the end.
    struct Interval
    {
        enum IntervalType
        {
            CUT = 0
        };
        zvReal m_left;
        zvReal m_right;
        /// Touching intervals overlap.
        bool overlaps(const Interval& o) const { return m_right >= o.m_left && o.m_right >= m_left; }
    };
    static constexpr int MAX_INTERVALS = 16;

    zvaiDegenerateFaceCutter();

    void reset() { m_intervals.clear(); }
    void init(const zvVector4f& a, const zvVector4f& b, zvInt32 edgeAB, zvInt32 edgeBA, const zvVector4f& up);
    /// isCutting false: the loop paints, which an edge-on face cannot show (reported once per run).
    bool addSilLoop(const zvVector4f* vertices, int numVertices, bool isCutting, const zvVector4f& up);
    /// The part of the projected segment inside the convex loop; false when it misses. The loop is
    /// closed from its last vertex back to its first unless the first is repeated at the end.
    bool clipSegment(const zvVector4f* vertices, int numVertices, const zvVector4f& up, zvReal& tEnter,
                     zvReal& tExit) const;
    void addInterval(zvReal left, zvReal right);
    void mergeOverlapping();
    void sortIntervals();
    /// False when the results block could not be had (the record is then empty).
    bool computeCxDecomp(zvaiFaceCutResults& results, zvUint32 faceKey, int numFaceLoopVertices);

    int getNumIntervals() const { return m_intervals.getSize(); }
    const Interval& getInterval(int i) const { return m_intervals[i]; }

private:
    friend struct zvAiInternalTrackerLayouts;
    zvVector4f m_projectedStart;
    zvVector4f m_projectedEnd;
    zvVector4f m_start;
    zvVector4f m_end;
    zvInt32 m_edgeAB;
    zvInt32 m_edgeBA;
    zvLocalArray<Interval> m_intervals;
};
