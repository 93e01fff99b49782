/*
 * Cuts a face that collapses to a segment by working in one parameter t along it. The order is
 * reset and init, then addSilLoop for each silhouette, then computeCxDecomp. A cutting loop is
 * clipped against the projected segment and leaves a covered range in m_intervals; computeCxDecomp
 * merges and sorts the ranges and writes a piece for each gap that remains. Clipping uses the ends
 * projected across up, while output vertices are interpolated between the unprojected ends, so
 * pieces keep the face's heights. Ranges last until reset, so without it the next face would be
 * cut by the previous one's silhouettes.
 */
#include <Ai/Internal/Triangulation/zvaiDegenerateFaceCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <algorithm>
#include <cmath>

namespace
{
    float dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent(0) * b.getComponent(0) + a.getComponent(1) * b.getComponent(1) +
               a.getComponent(2) * b.getComponent(2);
    }

    // Removes the part of p along up. The dot product is not divided by up's squared length, so up
    // must be a unit vector: with up (0, 0, 1), (3, 4, 7) becomes (3, 4, 0).
    zvVector4f acrossUp(const zvVector4f& p, const zvVector4f& up)
    {
        const float k = dot3(p, up);
        zvVector4f q;
        q.set(p.getComponent(0) - k * up.getComponent(0), p.getComponent(1) - k * up.getComponent(1),
              p.getComponent(2) - k * up.getComponent(2), 0.0f);
        return q;
    }

    zvVector4f lerp(const zvVector4f& a, const zvVector4f& b, float t)
    {
        zvVector4f q;
        q.set(a.getComponent(0) + t * (b.getComponent(0) - a.getComponent(0)),
              a.getComponent(1) + t * (b.getComponent(1) - a.getComponent(1)),
              a.getComponent(2) + t * (b.getComponent(2) - a.getComponent(2)), 0.0f);
        return q;
    }
} // namespace

zvaiDegenerateFaceCutter::zvaiDegenerateFaceCutter() : m_edgeAB(-1), m_edgeBA(-1), m_intervals(MAX_INTERVALS)
{
    m_projectedStart.setZero();
    m_projectedEnd.setZero();
    m_start.setZero();
    m_end.setZero();
}

void zvaiDegenerateFaceCutter::init(const zvVector4f& a, const zvVector4f& b, zvInt32 edgeAB, zvInt32 edgeBA,
                                    const zvVector4f& up)
{
    m_projectedStart = acrossUp(a, up);
    m_projectedEnd = acrossUp(b, up);
    m_start = a;
    m_end = b;
    m_edgeAB = edgeAB;
    m_edgeBA = edgeBA;
}

bool zvaiDegenerateFaceCutter::addSilLoop(const zvVector4f* vertices, int numVertices, bool isCutting,
                                          const zvVector4f& up)
{
    if (!isCutting)
    {
        ZV_WARN_ONCE(0x6A1D3D01, "Non-cutting silhouettes are ignored on degenerate faces, so the material will not "
                                 "be applied to the resulting faces.");
        return true;
    }
    zvReal tEnter, tExit;
    if (clipSegment(vertices, numVertices, up, tEnter, tExit))
    {
        addInterval(tEnter, tExit);
    }
    return true;
}

// Shrinks [0, 1] by the half-plane behind each loop edge in turn. For a segment from x = 0 to x =
// 10 and a loop spanning x = 2 to 5, the left edge gives r = -10, l = 2, u = 0.2 and the right
// edge r = 10, l = -5, u = 0.5. After a false return the two outputs hold leftovers.
bool zvaiDegenerateFaceCutter::clipSegment(const zvVector4f* v, int n, const zvVector4f& up, zvReal& tEnter,
                                           zvReal& tExit) const
{
    tEnter = 0.0f;
    tExit = 1.0f;
    if (n < 2)
    {
        return false;
    }
    zvVector4f d;
    d.setSub(m_projectedEnd, m_projectedStart);
    const bool repeated = v[n - 1].equal(v[0]).allAreSet();
    const int numEdges = repeated ? n - 1 : n;
    for (int i = 0; i < numEdges; ++i)
    {
        const zvVector4f& a = v[i];
        const zvVector4f& b = v[(i + 1) % n];
        const float ex = b.getComponent(0) - a.getComponent(0), ey = b.getComponent(1) - a.getComponent(1),
                    ez = b.getComponent(2) - a.getComponent(2);
        // (b - a) x up, outward for a counter-clockwise loop seen from up.
        float nx = ey * up.getComponent(2) - ez * up.getComponent(1);
        float ny = ez * up.getComponent(0) - ex * up.getComponent(2);
        float nz = ex * up.getComponent(1) - ey * up.getComponent(0);
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A zero-length edge gets a zero normal, so r and l are both 0 below and the edge neither
        // narrows the range nor rejects the segment.
        if (len > 0.0f)
        {
            nx /= len, ny /= len, nz /= len;
        }
        else
        {
            nx = ny = nz = 0.0f;
        }
        zvVector4f normal;
        normal.set(nx, ny, nz, 0.0f);
        const float r = dot3(normal, d);
        // Distance of the segment's start from the edge line, positive outside. The normal is
        // perpendicular to up, so the loop's height relative to the face has no effect.
        const float l = dot3(normal, m_projectedStart) - dot3(normal, a);
        if (std::fabs(r) >= 1.1920929e-07f)
        {
            const float u = -l / r;
            if (r < 0.0f)
            {
                // Moving against the outward normal enters the half-plane, so the crossing is a
                // lower bound for t; moving with it leaves and gives an upper bound.
                tEnter = std::max(tEnter, u);
            }
            else
            {
                tExit = std::min(tExit, u);
            }
            if (tEnter > tExit)
            {
                return false;
            }
        }
        else if (l > 0.0f)
        {
            return false;
        }
    }
    return true;
}

// Widens the first stored range that overlaps and stops, so stored ranges may overlap each other
// afterwards: with [0.1, 0.2] and [0.4, 0.5], adding [0.15, 0.45] turns the first into [0.1,
// 0.45]. mergeOverlapping settles that later.
void zvaiDegenerateFaceCutter::addInterval(zvReal left, zvReal right)
{
    const Interval added = {left, right};
    for (Interval& i : m_intervals)
    {
        if (i.overlaps(added))
        {
            i.m_left = std::min(i.m_left, left);
            i.m_right = std::max(i.m_right, right);
            return;
        }
    }
    if (m_intervals.getSize() >= MAX_INTERVALS)
    {
        mergeOverlapping();
    }
    if (m_intervals.getSize() < MAX_INTERVALS)
    {
        m_intervals.pushBackUnchecked(added);
        return;
    }
    // Still full after merging: the nearest range is stretched to take in the new one and the gap
    // between them, so the face may lose more than the silhouettes cover, but no cut is dropped.
    int nearest = 0;
    zvReal best = 0.0f;
    for (int k = 0; k < m_intervals.getSize(); ++k)
    {
        const Interval& i = m_intervals[k];
        const zvReal d = i.overlaps(added)
                             ? 0.0f
                             : std::min(std::fabs(added.m_right - i.m_left), std::fabs(added.m_left - i.m_right));
        if (k == 0 || d < best)
        {
            best = d;
            nearest = k;
        }
    }
    Interval& i = m_intervals[nearest];
    i.m_left = std::min(i.m_left, left);
    i.m_right = std::max(i.m_right, right);
}

// Repeats until a pass changes nothing, because a range that grew may now reach one it was already
// compared with. A removed entry is refilled from the back, which disturbs the order, so sorting
// has to come after.
void zvaiDegenerateFaceCutter::mergeOverlapping()
{
    for (bool changed = true; changed;)
    {
        changed = false;
        for (int i = 0; i < m_intervals.getSize(); ++i)
        {
            for (int j = m_intervals.getSize() - 1; j > i; --j)
            {
                if (m_intervals[i].overlaps(m_intervals[j]))
                {
                    m_intervals[i].m_left = std::min(m_intervals[i].m_left, m_intervals[j].m_left);
                    m_intervals[i].m_right = std::max(m_intervals[i].m_right, m_intervals[j].m_right);
                    m_intervals[j] = m_intervals.back();
                    m_intervals.popBack();
                    changed = true;
                }
            }
        }
    }
}

void zvaiDegenerateFaceCutter::sortIntervals()
{
    std::sort(m_intervals.begin(), m_intervals.end(),
              [](const Interval& a, const Interval& b) { return a.m_left < b.m_left; });
    for (int i = 0; i + 1 < m_intervals.getSize(); ++i)
    {
        ZV_ASSERT(0x6A1D3D02, !m_intervals[i].overlaps(m_intervals[i + 1]),
                  "!m_intervals[i].overlaps( m_intervals[i+1] )");
    }
}

bool zvaiDegenerateFaceCutter::computeCxDecomp(zvaiFaceCutResults& results, zvUint32 faceKey, int numFaceLoopVertices)
{
    mergeOverlapping();
    sortIntervals();
    const int numIntervals = m_intervals.getSize();
    zvLocalArray<zvReal> cuts(2 * numIntervals + 2);
    // Consecutive pairs of cuts are the gaps: ranges [0, 0.25] and [0.5, 0.75] give 0, 0, 0.25,
    // 0.5, 0.75, 1. With any other vertex count the list stays empty and the face gets no pieces.
    if (numFaceLoopVertices == 2)
    {
        cuts.pushBackUnchecked(0.0f);
        for (const Interval& i : m_intervals)
        {
            cuts.pushBackUnchecked(i.m_left);
            cuts.pushBackUnchecked(i.m_right);
        }
        cuts.pushBackUnchecked(1.0f);
    }
    int first = 0;
    int numGaps = cuts.getSize() / 2;
    if (numIntervals > 0 && numGaps > 0)
    {
        // A range that reaches an end to within about 1e-6 leaves no usable gap there. In the
        // example the gap [0, 0] goes and two remain; a single range [0, 1] drops both gaps, which
        // is a success with no pieces.
        if (m_intervals[0].m_left < 1e-6f)
        {
            ++first;
            --numGaps;
        }
        if (numGaps > 0 && m_intervals.back().m_right >= 0.999999f)
        {
            --numGaps;
        }
    }
    results.m_faceKey = faceKey;
    results.m_resultBits &= zvUint8(~zvaiFaceCutResults::NO_CUTS);
    if (!results.allocateData(numGaps, 4 * numGaps, 4 * numGaps) || (numGaps > 0 && results.m_data == ZV_NULL))
    {
        results.releaseData();
        results.m_numFaces = results.m_numEdges = results.m_numVertices = 0;
        return false;
    }
    results.m_numVertices = 0;
    zvaiFaceCutResultsWriter writer(results);
    zvVector4f* out = results.getVertices();
    for (int g = first; g < first + numGaps; ++g)
    {
        const zvReal t0 = cuts[2 * g];
        const zvReal t1 = cuts[2 * g + 1];
        const int v = results.m_numVertices;
        // The piece runs along the gap and back over the same positions. Its long sides keep the
        // connections of edges AB and BA, and its two zero-length ends get -1, no connection.
        out[v + 0] = lerp(m_start, m_end, t0);
        out[v + 1] = lerp(m_start, m_end, t1);
        out[v + 2] = out[v + 1];
        out[v + 3] = out[v + 0];
        results.m_numVertices = zvInt16(v + 4);
        const zvInt32 indices[4] = {v, v + 1, v + 2, v + 3};
        const zvInt32 connections[4] = {m_edgeAB, -1, m_edgeBA, -1};
        const zvUint8 bytes[4] = {4, 5, 4, 5};
        writer.addPiece(4, -1, indices, connections, bytes);
    }
    return true;
}
