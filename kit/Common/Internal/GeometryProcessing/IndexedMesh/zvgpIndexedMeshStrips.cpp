/*
 * Breaks the mesh into triangle strips of vertex indices and lists the triangles left over.
 * Candidates are sorted by how many triangles meet at their corners; each round tries strips from
 * the three edges of the unused ones, keeps the longest found within the search depth and walks it
 * again to claim its triangles. A flag on each triangle tells the walks and the scan which ones
 * are taken. Trial walks must therefore clear their marks, while an accepted strip keeps them.
 */
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMeshSort.h>

namespace
{
    typedef zvgpIndexedMesh::Triangle Triangle;
    typedef zvgpIndexedMesh::Edge Edge;

    constexpr zvUint32 STRIP_MARK = Triangle::FLAG_STRIP_MARK;

    // Clears just the marks of this walk: a walk does not enter a marked triangle, so none of an
    // accepted strip's can be in the list.
    void clearMarks(const zvArray<Edge>& strip)
    {
        for (const Edge& e : strip)
        {
            e.m_triangle->m_flags &= ~STRIP_MARK;
        }
    }
} // namespace

// Follows a strip from edge K of T and leaves its triangles marked; the caller clears them if the
// walk was only a trial. STRIP holds one edge per triangle, and is empty only if its first
// allocation failed. T must be unmarked on entry.
void zvgpIndexedMesh::walkStrip(Triangle* t, int k, zvArray<Edge>& strip, const StripConfig& config) const
{
    strip.clear();
    if (strip.getCapacity() == 0 && strip.reserve(1).isFailure())
    {
        return;
    }
    strip.pushBackUnchecked(Edge(t, k));
    t->m_flags |= STRIP_MARK;
    const zvInt32 material = t->m_material;
    // N triangles need N + 2 vertices, so a maxLength of 6 stops the walk at 4 triangles.
    while (strip.getSize() + 2 < config.maxLength)
    {
        const Edge last = strip.back();
        // The strip turns alternately across the end side and the start side.
        const Edge out = (strip.getSize() & 1) ? last.next() : last.prev();
        if (out.isNaked())
        {
            break;
        }
        const Edge twin = out.link();
        // A mark belongs either to an accepted strip or to this walk, so a strip that curls back
        // on itself ends here too.
        if ((twin.m_triangle->m_flags & STRIP_MARK) || twin.m_triangle->m_material != material)
        {
            break;
        }
        // A refused growth ends the strip here: a marked triangle left out of it would be lost.
        if (strip.reserve(strip.getSize() + 1).isFailure())
        {
            break;
        }
        strip.pushBackUnchecked(twin);
        twin.m_triangle->m_flags |= STRIP_MARK;
    }
}

// STRIPS and LEFTOVERS are replaced, while TRIANGLEMAP is appended to: first the ids of the
// strips' triangles in strip order, then one id for each leftover triangle. An empty mesh succeeds
// and adds nothing to the map.
zvResult zvgpIndexedMesh::buildStrips(zvArray<zvArray<zvInt32>>& strips, zvArray<zvInt32>& leftovers,
                                      zvArray<zvInt32>& triangleMap, const StripConfig& config)
{
    ZV_ASSERT(0x87784, config.minLength >= 3, "minLength must lie between 3 and maxLength");
    ZV_ASSERT(0x87785, config.maxLength > config.minLength, "maxLength must be greater than minLength");
    ZV_ASSERT(0x87785, config.searchDepth >= 0, "search depth must be greater or equal to zero");

    for (zvArray<zvInt32>& s : strips)
    {
        s.clearAndDeallocate();
    }
    strips.clearAndDeallocate();
    leftovers.clearAndDeallocate();
    const int numTriangles = m_triangles.getSize();
    if (numTriangles == 0)
    {
        return ZV_SUCCESS;
    }
    const int mapStart = triangleMap.getSize();
    zvArray<Triangle*> candidates;
    zvArray<int> nextCandidate;
    zvArray<Edge> strip;
    // Refused, the outputs go back to what the caller had and no triangle keeps a mark.
    auto refused = [&]()
    {
        for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            t->m_flags &= ~STRIP_MARK;
        }
        for (zvArray<zvInt32>& s : strips)
        {
            s.clearAndDeallocate();
        }
        strips.clearAndDeallocate();
        leftovers.clearAndDeallocate();
        triangleMap.setSizeUnchecked(mapStart);
        strip.clearAndDeallocate();
        nextCandidate.clearAndDeallocate();
        candidates.clearAndDeallocate();
        ZV_WARN(0x5a17e2b1, "Triangle strips: out of memory, no strips built");
        return ZV_FAILURE;
    };
    // A walk holds at most maxLength - 2 triangles, each once: with this room it never grows.
    if (candidates.reserveExactly(numTriangles).isFailure() ||
        nextCandidate.reserveExactly(numTriangles).isFailure() ||
        strip.reserveExactly(zvMin2(config.maxLength, numTriangles + 2)).isFailure() ||
        triangleMap.reserve(mapStart + numTriangles).isFailure())
    {
        return refused();
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        // A successful build leaves the marks on its strips' triangles, so those of an earlier
        // call go first.
        t->m_flags &= ~STRIP_MARK;
        candidates.pushBackUnchecked(t);
    }
    if (candidates.getSize() >= 2)
    {
        zvgpIndexedMeshSort::quickSort(candidates.begin(), 0, candidates.getSize() - 1,
                                       [](const Triangle* t) {
                                           // Triangles whose corners have few triangles around
                                           // them come first: counts of 1, 2 and 3 give 6, ahead
                                           // of an inner triangle with 6 at each corner, which
                                           // gives 18.
                                           return t->vertices[0]->m_numTriangles + t->vertices[1]->m_numTriangles +
                                                  t->vertices[2]->m_numTriangles;
                                       });
    }

    // The candidates stay in sorted order; used ones are unlinked when the scan meets them,
    // which keeps the order of the rest without moving the array.
    nextCandidate.setSizeUnchecked(candidates.getSize());
    for (int i = 0; i < candidates.getSize(); i++)
    {
        nextCandidate[i] = i + 1 < candidates.getSize() ? i + 1 : -1;
    }
    int head = 0;

    for (;;)
    {
        Edge best;
        // Starting from minLength with a test of at least, a strip of just that length qualifies,
        // and among equal lengths the last one tried wins.
        zvInt32 bestLength = config.minLength;
        zvInt32 examined = 0;
        for (int prev = -1, c = head; c >= 0;)
        {
            Triangle* t = candidates[c];
            if (t->m_flags & STRIP_MARK)
            {
                c = nextCandidate[c];
                (prev < 0 ? head : nextCandidate[prev]) = c;
                continue;
            }
            for (int k = 0; k < 3; k++)
            {
                walkStrip(t, k, strip, config);
                // Without this the next trial would stop at these triangles and the scan would
                // drop them as used.
                clearMarks(strip);
                if (strip.getSize() + 2 >= bestLength)
                {
                    bestLength = strip.getSize() + 2;
                    best = Edge(t, k);
                }
            }
            // Counting starts with the first candidate that yields a strip. A searchDepth of 2
            // looks at two more unused candidates after it; 0 stops right there.
            if (best.m_triangle && ++examined > config.searchDepth)
            {
                break;
            }
            prev = c;
            c = nextCandidate[c];
        }
        // With no strip found, the scan ran to the end of the list and unlinked each marked
        // candidate on its way, so the list from head now holds the leftovers alone.
        if (!best.m_triangle)
        {
            break;
        }
        // The marks are as they were at the trial, so this walk repeats the winning strip, and
        // this time its marks stay.
        walkStrip(best.m_triangle, best.m_index, strip, config);
        if (strip.getSize() == 0 || strips.reserve(strips.getSize() + 1).isFailure())
        {
            return refused();
        }
        strips.setSizeUnchecked(strips.getSize() + 1);
        zvArray<zvInt32>& out = strips.back();
        if (out.reserveExactly(strip.getSize() + 2).isFailure())
        {
            return refused();
        }
        // The first edge gives two vertices, each later triangle's edge one more, and the last
        // apex closes the strip. For a triangle A, B, C followed by one across B-C with apex D,
        // the second edge is C-B and the output is A, B, C, D.
        out.pushBackUnchecked(strip[0].start()->m_index);
        for (int j = 0; j < strip.getSize(); j++)
        {
            out.pushBackUnchecked(((j & 1) ? strip[j].start() : strip[j].end())->m_index);
            triangleMap.pushBackUnchecked(strip[j].m_triangle->m_id);
        }
        out.pushBackUnchecked(strip.back().apex()->m_index);
    }

    for (int c = head; c >= 0; c = nextCandidate[c])
    {
        const Triangle* t = candidates[c];
        ZV_ASSERT(0x989454, !(t->m_flags & STRIP_MARK), "Invalid triangle");
        if (leftovers.reserve(leftovers.getSize() + 3).isFailure())
        {
            return refused();
        }
        for (const Vertex* v : t->vertices)
        {
            leftovers.pushBackUnchecked(v->m_index);
        }
        triangleMap.pushBackUnchecked(t->m_id);
    }
    strip.clearAndDeallocate();
    nextCandidate.clearAndDeallocate();
    candidates.clearAndDeallocate();
    return ZV_SUCCESS;
}
