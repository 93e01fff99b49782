/*
 * Plane geometry on point sets: convex hulls by two methods, the smallest enclosing rectangle and
 * a strict segment crossing test. The general hull sorts indices, walks a lower and then an upper
 * chain, and appends indices into the caller's unsorted points; with two or more distinct points
 * the first index is repeated at the end. The point hull and the rectangle are built on that list.
 * The polyline hull does not sort but relies on the input order, growing the hull at both ends of
 * an index deque.
 */
#include <Common/Base/Math/Util/zvVector2fUtil.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

namespace
{
    ZV_FORCE_INLINE bool pointLess(const zvVector2f& p, const zvVector2f& q)
    {
        // Points sharing an x end up adjacent, lowest first; the hull finds its vertical end
        // columns that way.
        return p.m_x < q.m_x || (p.m_x == q.m_x && p.m_y < q.m_y);
    }

    /// Sorts idx[lo..hi] by the point order of pts[idx[i]].
    void sortIndices(int* idx, const zvVector2f* pts, int lo, int hi)
    {
        while (lo < hi)
        {
            // The pivot is held as a point, since swaps may move its index. Keys 3, 1, 2 give
            // pivot 1; one swap makes 1, 3, 2 and the loop goes on with the last two.
            const zvVector2f pivot = pts[idx[(lo + hi) >> 1]];
            int i = lo;
            int j = hi;
            do
            {
                // Both scans stop at points equal to the pivot, which keeps them inside the range.
                while (pointLess(pts[idx[i]], pivot))
                    i++;
                while (pointLess(pivot, pts[idx[j]]))
                    j--;
                if (j < i)
                    break;
                if (i != j)
                {
                    const int t = idx[i];
                    idx[i] = idx[j];
                    idx[j] = t;
                }
                i++;
                j--;
            } while (i <= j);
            if (lo < j)
                sortIndices(idx, pts, lo, j);
            // Only the lower part recurses; the upper part is the next pass of this loop.
            lo = i;
        }
    }

    /// Index deque over a local buffer: entries [m_bot, m_top) are live.
    class IndexDeque
    {
    public:
        // Both ends begin at start, which leaves start slots for the bottom to grow into and size
        // - start for the top.
        IndexDeque(int size, int start) : m_buffer(size), m_bot(start), m_top(start)
        {
            for (int i = 0; i < m_buffer.getSize(); ++i)
                m_buffer.begin()[i] = -1;
        }
        bool isOk() const { return m_buffer.begin() != ZV_NULL; }
        int getSize() const { return m_top - m_bot; }

        bool pushBottom(int index)
        {
            if (!checkPos(m_bot - 1))
                return false;
            m_buffer.begin()[--m_bot] = index;
            return true;
        }
        bool pushTop(int index)
        {
            if (!checkPos(m_top))
                return false;
            m_buffer.begin()[m_top++] = index;
            return true;
        }
        void popBottom()
        {
            ZV_ASSERT(0x4D4C4A63, m_bot < m_top, "m_bot <= m_top");
            // Apart from the assert, popping an empty deque changes nothing.
            if (m_bot < m_top)
                m_buffer.begin()[m_bot++] = -1;
        }
        void popTop()
        {
            ZV_ASSERT(0x4D4C4A63, m_bot < m_top, "m_bot <= m_top");
            if (m_bot < m_top)
                m_buffer.begin()[--m_top] = -1;
        }
        /// i-th entry from the bottom / from the top (0 = the end entry).
        int fromBottom(int i) const { return at(m_bot + i); }
        int fromTop(int i) const { return at(m_top - 1 - i); }

    private:
        bool checkPos(int i) const
        {
            const bool ok = i >= 0 && i < m_buffer.getSize();
            ZV_ASSERT(0x394E9C6D, ok, "i >= 0 && i < m_size");
            return ok;
        }
        // The check is against the buffer, not the live range; popped and unused slots hold -1 as
        // well.
        int at(int i) const { return checkPos(i) ? m_buffer.begin()[i] : -1; }

        zvLocalBuffer<int> m_buffer;
        int m_bot;
        int m_top;
    };
} // namespace

// Monotone chain hull, appended after what indicesOut already holds. The square (0,0), (1,0),
// (1,1), (0,1) gives 0, 1, 2, 3, 0, counterclockwise and closed; a single distinct point gives one
// index.
zvResultEnum zvVector2fUtil::convexHullIndices(const zvArrayBase<zvVector2f>& points, zvArrayBase<int>& indicesOut)
{
    const int n = points.getSize();
    if (n <= 0)
    {
        return ZV_FAILURE;
    }
    zvLocalBuffer<zvVector2f> pts(n);
    zvLocalBuffer<int> ids(n);
    if (pts.getSize() < n || ids.getSize() < n)
    {
        return ZV_FAILURE;
    }
    int* id = ids.begin();
    for (int i = 0; i < n; ++i)
    {
        id[i] = i;
    }
    if (n > 1)
    {
        sortIndices(id, points.begin(), 0, n - 1);
    }
    zvVector2f* p = pts.begin();
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        const zvVector2f& q = points[id[i]];
        // Equal points are adjacent after the sort, so one index per group survives. m never
        // passes i, so compacting id in place overwrites no entry still to be read.
        if (m > 0 && q == p[m - 1])
        {
            continue;
        }
        p[m] = q;
        id[m] = id[i];
        m++;
    }

    ZV_ASSERT(0x52C91212, indicesOut.getCapacity() - indicesOut.getSize() >= m + 1,
              "You must set the capacity of indicesOut before calling this method.");
    // The pushes below are unchecked, so the room is settled here: at most each distinct point
    // once plus the closing index, 5 for a square.
    if (indicesOut.getCapacity() - indicesOut.getSize() < m + 1)
    {
        return ZV_FAILURE;
    }

    zvLocalBuffer<int> stackBuf(m);
    if (stackBuf.getSize() < m)
    {
        return ZV_FAILURE;
    }
    int* stack = stackBuf.begin();
    int sp = 0;

    const int minmin = 0;
    int minmax = 0;
    // Positions minmin to minmax are the column with the smallest x; maxmin to maxmax, found
    // below, the one with the largest.
    while (minmax + 1 < m && p[minmax + 1].m_x == p[0].m_x)
    {
        minmax++;
    }
    // All points share one x: the result is a single index, or lowest, highest, lowest.
    if (minmax == m - 1)
    {
        indicesOut.pushBackUnchecked(id[minmin]);
        if (p[m - 1].m_y != p[minmin].m_y)
        {
            indicesOut.pushBackUnchecked(id[m - 1]);
            indicesOut.pushBackUnchecked(id[minmin]);
        }
        return ZV_SUCCESS;
    }

    const int maxmax = m - 1;
    int maxmin = m - 1;
    while (maxmin > 0 && p[maxmin - 1].m_x == p[m - 1].m_x)
    {
        maxmin--;
    }

    // Lower chain, left to right below the line minmin -> maxmin.
    stack[sp++] = minmin;
    indicesOut.pushBackUnchecked(id[minmin]);
    for (int i = minmax; i <= maxmin; ++i)
    {
        // A point not below the line between the chain's ends cannot be on the lower chain; the
        // end point itself has to be taken.
        if (i != maxmin && !p[i].rightOfLine(p[minmin], p[maxmin]))
        {
            continue;
        }
        // The last entry goes while the new point makes no left turn with the last two. Stack and
        // output must shrink together.
        while (sp >= 2 && !p[i].leftOfLine(p[stack[sp - 2]], p[stack[sp - 1]]))
        {
            sp--;
            indicesOut.popBack();
        }
        stack[sp++] = i;
        indicesOut.pushBackUnchecked(id[i]);
    }

    // Upper chain, right to left above the line maxmax -> minmax.
    if (maxmax != maxmin)
    {
        indicesOut.pushBackUnchecked(id[maxmax]);
    }
    // Restarting the stack keeps the pops below from reaching output of the lower chain, and sp >=
    // 2 protects maxmax.
    sp = 0;
    stack[sp++] = maxmax;
    for (int i = maxmin - 1; i >= minmax; --i)
    {
        if (i != minmax && !p[i].rightOfLine(p[maxmax], p[minmax]))
        {
            continue;
        }
        while (sp >= 2 && !p[i].leftOfLine(p[stack[sp - 2]], p[stack[sp - 1]]))
        {
            sp--;
            indicesOut.popBack();
        }
        stack[sp++] = i;
        indicesOut.pushBackUnchecked(id[i]);
    }
    // With a single leftmost point, the loop above has already closed the hull by pushing minmax.
    if (minmax != minmin)
    {
        indicesOut.pushBackUnchecked(id[minmin]);
    }
    return ZV_SUCCESS;
}

zvResultEnum zvVector2fUtil::convexHull(const zvArrayBase<zvVector2f>& points, zvArray<zvVector2f>& hullOut)
{
    const int n = points.getSize();
    ZV_ASSERT(0x1A776041, n > 0, "points.getSize()");
    if (n <= 0)
    {
        return ZV_FAILURE;
    }
    zvArray<int, zvContainerTempAllocator> indices;
    // n + 1 covers the largest need of convexHullIndices, when no point is a duplicate.
    if (indices.reserve(n + 1).isFailure())
    {
        return ZV_FAILURE;
    }
    if (convexHullIndices(points, indices) == ZV_FAILURE)
    {
        return ZV_FAILURE;
    }
    // Hull points go behind the existing content of hullOut, including the repeated first point.
    if (hullOut.reserve(hullOut.getSize() + indices.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < indices.getSize(); ++i)
    {
        hullOut.pushBackUnchecked(points[indices[i]]);
    }
    return ZV_SUCCESS;
}

zvResultEnum zvVector2fUtil::convexHullSimplePolyline(const zvArrayBase<zvVector2f>& points, zvArray<int>& indicesOut)
{
    const int n = points.getSize();
    ZV_ASSERT(0x1A776042, n >= 3, "points.getSize() >= 3");
    if (n < 3)
    {
        return ZV_FAILURE;
    }
    const zvVector2f* p = points.begin();
    // Melkman's algorithm, for a polyline that does not cross itself. Each end takes at most n - 1
    // pushes, which this size and start just fit: n = 4 gives 6 slots, bottom pushes using 2, 1, 0
    // and top pushes 3, 4, 5.
    IndexDeque d(2 * n - 2, n - 1);
    if (!d.isOk())
    {
        return ZV_FAILURE;
    }
    // The first triangle is stored counterclockwise with point 2 at both ends: 2, 0, 1, 2 for a
    // left turn, otherwise 2, 1, 0, 2.
    if (p[2].leftOfLine(p[0], p[1]))
    {
        d.pushBottom(0);
        d.pushTop(1);
    }
    else
    {
        d.pushBottom(1);
        d.pushTop(0);
    }
    d.pushBottom(2);
    d.pushTop(2);

    for (int j = 3; j < n; ++j)
    {
        // Both end edges meet at the hull point added last. As the polyline does not cross itself,
        // a point left of both lies inside the hull.
        if (p[j].leftOfLine(p[d.fromBottom(0)], p[d.fromBottom(1)]) &&
            p[j].leftOfLine(p[d.fromTop(1)], p[d.fromTop(0)]))
        {
            continue;
        }
        // Keep two entries: the edges below need them.
        while (d.getSize() > 2 && !p[j].leftOfLine(p[d.fromBottom(0)], p[d.fromBottom(1)]))
        {
            d.popBottom();
        }
        // The new point goes on both ends, so the list stays closed.
        if (!d.pushBottom(j))
        {
            return ZV_FAILURE;
        }
        while (d.getSize() > 2 && !p[j].leftOfLine(p[d.fromTop(1)], p[d.fromTop(0)]))
        {
            d.popTop();
        }
        if (!d.pushTop(j))
        {
            return ZV_FAILURE;
        }
    }

    const int len = d.getSize();
    if (indicesOut.getCapacity() < len)
    {
        // The old content is replaced, not extended, so its block can be freed first; if the
        // reservation then fails, the array is left empty.
        indicesOut.clearAndDeallocate();
        if (indicesOut.reserveExactly(len).isFailure())
        {
            return ZV_FAILURE;
        }
    }
    indicesOut.clear();
    for (int i = 0; i < len; ++i)
    {
        indicesOut.pushBackUnchecked(d.fromBottom(i));
    }
    return ZV_SUCCESS;
}

// A smallest enclosing rectangle has a side along some hull edge, so it is enough to try each edge
// direction and measure the hull's extent along it and across it.
zvReal zvVector2fUtil::minimumAreaRectangle(const zvArrayBase<zvVector2f>& points, zvVector2f& centreOut,
                                            zvVector2f& halfAxis0Out, zvVector2f& halfAxis1Out, zvResult& resultOut)
{
    const int n = points.getSize();
    zvArray<int> hull;
    if (n <= 0 || hull.reserve(n + 1).isFailure() || convexHullIndices(points, hull) == ZV_FAILURE)
    {
        resultOut = ZV_FAILURE;
        return 0.0f;
    }
    ZV_ASSERT(0x3984FEF6, hull[0] == hull.back(), "hullIndices[0] == hullIndices.back()");
    // Without the repeated closing index, the modulo below visits each edge once.
    hull.popBack();
    const int h = hull.getSize();

    zvReal best = 3.40282002e38f;
    for (int e = 0; e < h; ++e)
    {
        // Adding h - 1 instead of subtracting 1 keeps the index non-negative: e = 0 with h = 4
        // gives 3.
        const zvVector2f& b = points[hull[(e + h - 1) % h]];
        const zvVector2f& cur = points[hull[e]];
        zvVector2f d;
        d.setSub(cur, b);
        const zvReal len2 = d.lengthSquared();
        const zvReal inv =
            _mm_cvtss_f32(zvSseMath::quadSqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(_mm_set1_ps(len2)));
        d.mul(inv);
        // An edge whose length came out as zero has no direction to measure along.
        if (d.lengthSquared() == 0.0f)
        {
            continue;
        }
        zvVector2f nrm;
        nrm.setPerp(d);
        // b is a hull point and projects to 0 on both axes, so 0 is a valid start for all four
        // bounds.
        zvReal minU = 0.0f, maxU = 0.0f, minV = 0.0f, maxV = 0.0f;
        for (int k = 0; k < h; ++k)
        {
            zvVector2f rel;
            rel.setSub(points[hull[k]], b);
            const zvReal u = rel.dot(d);
            const zvReal v = rel.dot(nrm);
            minU = zvMin2(minU, u);
            maxU = zvMax2(maxU, u);
            minV = zvMin2(minV, v);
            maxV = zvMax2(maxV, v);
        }
        const zvReal area = (maxU - minU) * (maxV - minV);
        if (area < best)
        {
            best = area;
            // The extents are relative to b. With u from -1 to 3 and v from 0 to 2, the area is 8,
            // the centre lies 1 along d and 1 along nrm from b, and the half axes are 2 and 1
            // long.
            centreOut = b;
            centreOut.addMul(d, 0.5f * (maxU + minU));
            centreOut.addMul(nrm, 0.5f * (maxV + minV));
            halfAxis0Out.setMul(d, 0.5f * (maxU - minU));
            halfAxis1Out.setMul(nrm, 0.5f * (maxV - minV));
        }
    }
    resultOut = ZV_SUCCESS;
    return best;
}

bool zvVector2fUtil::segmentsIntersectStrictly(const zvVector2f& p0, const zvVector2f& p1, const zvVector2f& p2,
                                               const zvVector2f& p3)
{
    auto cross = [](const zvVector2f& u, const zvVector2f& v) { return u.m_x * v.m_y - u.m_y * v.m_x; };
    zvVector2f d01, d23, d20;
    d01.setSub(p1, p0);
    d23.setSub(p3, p2);
    d20.setSub(p0, p2);
    // The lines meet at fraction l / g along p0 to p1 and h / g along p2 to p3; comparing against
    // g avoids the division.
    zvReal g = cross(d01, d23);
    zvReal h = cross(d01, d20);
    zvReal l = cross(d23, d20);
    // Making g positive, with the other two flipped to match, lets one set of comparisons serve
    // both orientations.
    if (g < 0.0f)
    {
        g = -g;
        h = -h;
        l = -l;
    }
    // Touching end points fail the strict tests, and parallel segments fail because g = 0 leaves
    // no room for l. For (0,0)-(2,2) and (0,2)-(2,0), g = 8 and h = l = 4 after the flip, so they
    // cross at their midpoints.
    return l > 0.0f && h > 0.0f && l < g && h < g;
}
