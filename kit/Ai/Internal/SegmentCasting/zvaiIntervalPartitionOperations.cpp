// Set operations, envelopes and sliding-window filters of interval partitions.
// Each is one merged pass that builds its result in one temporary array
// (through appendMerging) and swaps it in.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvaiIntervalPartition::Interval Interval;
    typedef zvaiIntervalPartition::Op Op;

    // The piece's line and data on [leftX, rightX]; zero-length pieces vanish.
    void appendPiece(zvaiIntervalPartition& out, const Interval& piece, zvReal leftX, zvReal rightX)
    {
        Interval cut = piece;
        cut.m_leftX = leftX;
        cut.m_rightX = rightX;
        // Cuts must arrive in ascending x, as the merge step only looks at the last piece written.
        // It also rejoins a line that was split merely because the other operand had a boundary
        // there.
        out.appendMerging(cut);
    }

    // A walk over one partition's intervals; m_cur is the part of the current one not yet used.
    struct Cursor
    {
        // Reads the first element at once, so the array must not be empty; the callers return
        // early in that case.
        explicit Cursor(const zvArray<Interval>& all) : m_all(all), m_index(0), m_cur(all[0]) {}

        bool done() const { return m_index >= m_all.getSize(); }

        void next()
        {
            // At the end m_cur keeps its old content, so done() has to be asked before it is used.
            if (++m_index < m_all.getSize())
            {
                m_cur = m_all[m_index];
            }
        }

        // Uses the current interval up to x, moving on when nothing is left of it. A NaN x (from a
        // NaN end) compares false both ways and would hold the walk where it stands: move on.
        void consumeTo(zvReal x)
        {
            if (m_cur.m_rightX <= x || !(x == x))
            {
                next();
            }
            else
            {
                // The line is absolute in x, so moving the left end is enough. With a on [0, 4]
                // and b on [0, 2], consuming to 2 advances b and leaves a as [2, 4].
                m_cur.m_leftX = x;
            }
        }

        void appendRest(zvaiIntervalPartition& out) const
        {
            if (done())
            {
                return;
            }
            // The current interval may be partly used up, so its remainder is taken from m_cur;
            // the later ones are still whole in the array.
            out.appendMerging(m_cur);
            for (int i = m_index + 1; i < m_all.getSize(); ++i)
            {
                out.appendMerging(m_all[i]);
            }
        }

        // A reference, not a copy: the array must stay unchanged during the walk. The callers
        // therefore write to a separate result and swap it in afterwards.
        const zvArray<Interval>& m_all;
        int m_index;
        Interval m_cur;
    };

    // Both cursors stand at the same x; their overlap ends at the nearer right end.
    zvReal overlapEnd(const Cursor& a, const Cursor& b)
    {
        // Exact equality holds because the callers copy one left end onto the other before asking.
        // The result is one of the two right ends, so consuming up to it moves at least one cursor
        // on.
        ZV_ASSERT(0x2B7C5A20, a.m_cur.m_leftX == b.m_cur.m_leftX, "intervalA.m_leftX == intervalB.m_leftX");
        return zvMin2(a.m_cur.m_rightX, b.m_cur.m_rightX);
    }

    // The lower (OP_MIN) or higher (OP_MAX) of the lines of x and y on [l, r], cut at
    // their crossing. Identical lines keep x unless tieTakesY.
    template <Op OP>
    void appendEnvelope(zvaiIntervalPartition& out, const Interval& x, const Interval& y, zvReal l, zvReal r,
                        bool tieTakesY)
    {
        // Parallel lines have no crossing, so one of them wins the whole stretch. On equal offsets
        // the lines are identical, and the tie rule only decides whose data survives.
        if (x.m_slope == y.m_slope)
        {
            const bool yWins = OP == zvaiIntervalPartition::OP_MIN
                                   ? (tieTakesY ? y.m_offset <= x.m_offset : y.m_offset < x.m_offset)
                                   : (tieTakesY ? y.m_offset >= x.m_offset : y.m_offset > x.m_offset);
            appendPiece(out, yWins ? y : x, l, r);
            return;
        }
        zvVector2f crossing;
        x.intersectLines(y, crossing);
        // If the lines cross outside [l, r], the clamp makes one of the two pieces zero-length and
        // appendPiece drops it, so no separate case is needed.
        const zvReal xc = zvClamp(crossing.m_x, l, r);
        // Left of the crossing the steeper line is the lower one.
        const bool xFirst = (OP == zvaiIntervalPartition::OP_MIN) == (x.m_slope > y.m_slope);
        appendPiece(out, xFirst ? x : y, l, xc);
        appendPiece(out, xFirst ? y : x, xc, r);
    }

    // The part of a on the overlap [l, r] where a is strictly below b.
    void appendWhereBelow(zvaiIntervalPartition& out, const Interval& a, const Interval& b, zvReal l, zvReal r)
    {
        if (a.m_slope == b.m_slope)
        {
            // Strictly below: where both lines coincide, nothing of a is kept.
            if (a.m_offset < b.m_offset)
            {
                appendPiece(out, a, l, r);
            }
            return;
        }
        zvVector2f crossing;
        a.intersectLines(b, crossing);
        const zvReal x = crossing.m_x;
        // The whole overlap lies right of the crossing, where the line with the smaller slope is
        // the lower one. The next case is its mirror image.
        if (x <= l)
        {
            if (a.m_slope < b.m_slope)
            {
                appendPiece(out, a, l, r);
            }
        }
        else if (x >= r)
        {
            if (a.m_slope > b.m_slope)
            {
                appendPiece(out, a, l, r);
            }
        }
        else if (a.m_slope > b.m_slope)
        {
            // The crossing is inside, so a survives on one side of it. For a as y = x and b as y =
            // 2 on [0, 5], the crossing is 2 and a keeps [0, 2].
            appendPiece(out, a, l, x);
        }
        else
        {
            appendPiece(out, a, x, r);
        }
    }
} // namespace

void zvaiIntervalPartition::intersectWith(const zvaiIntervalPartition& other)
{
    const int an = m_intervals.getSize();
    const int bn = other.m_intervals.getSize();
    if (an == 0)
    {
        return;
    }
    if (bn == 0)
    {
        clear();
        return;
    }
    zvaiIntervalPartition result;
    result.reserve(2 * (an + bn));
    // bi is not reset per interval: left ends ascend in both arrays, so an interval of other that
    // was passed once cannot matter again.
    int bi = 0;
    for (int ai = 0; ai < an; ++ai)
    {
        Interval a = m_intervals[ai];
        while (bi < bn && a.m_leftX >= other.m_intervals[bi].m_rightX)
        {
            ++bi;
        }
        while (bi < bn && other.m_intervals[bi].m_leftX < a.m_rightX)
        {
            const Interval& b = other.m_intervals[bi];
            const zvReal l = zvMax2(a.m_leftX, b.m_leftX);
            const zvReal r = zvMin2(a.m_rightX, b.m_rightX);
            if (r > l)
            {
                // The line and data come from this partition; other supplies only the bounds. For
                // a on [0, 10] and other on [1, 3] and [5, 12], the result is [1, 3] and [5, 10].
                appendPiece(result, a, l, r);
            }
            a.m_leftX = r;
            // a is used up, but b may reach on into the next interval, so bi is not advanced here.
            if (!(a.m_rightX > a.m_leftX))
            {
                break;
            }
            ++bi;
        }
    }
    swap(result);
}

void zvaiIntervalPartition::subtractDomain(const zvaiIntervalPartition& other)
{
    const int an = m_intervals.getSize();
    const int bn = other.m_intervals.getSize();
    if (an == 0 || bn == 0)
    {
        return;
    }
    zvaiIntervalPartition result;
    result.reserve(2 * (an + bn));
    int bi = 0;
    for (int ai = 0; ai < an; ++ai)
    {
        Interval a = m_intervals[ai];
        // a is eaten from the left. Taking [2, 4] and [8, 12] out of [0, 10] writes [0, 2], then
        // [4, 8], and ends when the left end jumps to 12.
        while (a.m_rightX > a.m_leftX)
        {
            while (bi < bn && a.m_leftX >= other.m_intervals[bi].m_rightX)
            {
                ++bi;
            }
            // No further interval of other touches what is left of a, so it is kept in one go.
            if (bi == bn || other.m_intervals[bi].m_leftX >= a.m_rightX)
            {
                result.appendMerging(a);
                break;
            }
            const Interval& b = other.m_intervals[bi];
            if (b.m_leftX > a.m_leftX)
            {
                appendPiece(result, a, a.m_leftX, b.m_leftX);
            }
            // This may land beyond a's right end, which ends the loop. bi stays, so the same b is
            // tested against the next interval.
            a.m_leftX = b.m_rightX;
        }
    }
    swap(result);
}

void zvaiIntervalPartition::keepWhereBelow(const zvaiIntervalPartition& other)
{
    if (m_intervals.isEmpty() || other.m_intervals.isEmpty())
    {
        // Where other is undefined this partition is kept, so an empty other changes nothing.
        return;
    }
    zvaiIntervalPartition result;
    result.reserve(2 * (m_intervals.getSize() + other.m_intervals.getSize()));
    Cursor a(m_intervals), b(other.m_intervals);
    while (!a.done() && !b.done())
    {
        // Before the overlap can be handled both cursors must start at the same x. What a has to
        // itself is written out, because other is undefined there; what b has to itself is
        // skipped.
        if (a.m_cur.m_leftX < b.m_cur.m_leftX)
        {
            if (a.m_cur.m_rightX <= b.m_cur.m_leftX)
            {
                result.appendMerging(a.m_cur);
                a.next();
                continue;
            }
            appendPiece(result, a.m_cur, a.m_cur.m_leftX, b.m_cur.m_leftX);
            a.m_cur.m_leftX = b.m_cur.m_leftX;
        }
        else if (b.m_cur.m_leftX < a.m_cur.m_leftX)
        {
            if (b.m_cur.m_rightX <= a.m_cur.m_leftX)
            {
                b.next();
                continue;
            }
            b.m_cur.m_leftX = a.m_cur.m_leftX;
        }
        const zvReal r = overlapEnd(a, b);
        appendWhereBelow(result, a.m_cur, b.m_cur, a.m_cur.m_leftX, r);
        // r is computed once and applied to both cursors, so neither can run ahead of the other.
        a.consumeTo(r);
        b.consumeTo(r);
    }
    ZV_ASSERT(0x2B7C5A21, a.done() || b.done(), "ai == an || bi == bn");
    // Nothing of other lies over the remainder of a, so it is kept whole. A remainder of b adds
    // nothing.
    a.appendRest(result);
    swap(result);
}

template <zvaiIntervalPartition::Op OP> void zvaiIntervalPartition::insertInterval(const Interval& interval)
{
    const int n = m_intervals.getSize();
    // Intervals before i0 end at or before the new piece's start and stay untouched.
    const int i0 = findFirstByRightX(interval.m_leftX);
    // Only the neighbourhood of the insertion is checked: a whole check per piece would make the
    // window filters, which insert every piece, quadratic.
    ZV_ASSERT(0x2B7C5A22, isOkAround(i0 - 1, i0 + 1), "isOk()");
    ZV_ASSERT(0x2B7C5A23, interval.isOk(), "interval.isOk()");
    if (i0 == n)
    {
        appendMerging(interval);
        return;
    }
    // run collects the replacement for the slots from i0 up to, but not including, iEnd. The array
    // itself is not changed until the splice at the end, so p stays valid throughout.
    zvaiIntervalPartition run;
    int iEnd = i0;
    const Interval* p = m_intervals.begin();
    // The new piece fits in the gap before i0. iEnd still equals i0, so the splice removes nothing
    // and only inserts.
    if (p[i0].m_leftX >= interval.m_rightX)
    {
        run.m_intervals.pushBack(interval);
    }
    else
    {
        // The stretch before the overlap belongs to whichever of the two starts first. If both
        // start together the second branch yields a zero-length piece, which vanishes.
        if (p[i0].m_leftX > interval.m_leftX)
        {
            appendPiece(run, interval, interval.m_leftX, p[i0].m_leftX);
        }
        else
        {
            appendPiece(run, p[i0], p[i0].m_leftX, interval.m_leftX);
        }
        for (int i = i0;; ++i)
        {
            if (i > i0)
            {
                // The new piece ends inside the gap before p[i], so its tail closes the run and
                // p[i] stays out of it. When the two merely touch, the walk goes on, so that p[i]
                // can be merged with the run if it continues the same line.
                if (p[i].m_leftX > interval.m_rightX)
                {
                    appendPiece(run, interval, p[i - 1].m_rightX, interval.m_rightX);
                    iEnd = i;
                    break;
                }
                // The gap between two old pieces is filled by the new piece alone.
                appendPiece(run, interval, p[i - 1].m_rightX, p[i].m_leftX);
            }
            const zvReal l = zvMax2(p[i].m_leftX, interval.m_leftX);
            const zvReal r = zvMin2(p[i].m_rightX, interval.m_rightX);
            // The tie flag makes OP_MAX take the new piece's data on identical lines, while OP_MIN
            // keeps the old data.
            appendEnvelope<OP>(run, p[i], interval, l, r, OP == OP_MAX);
            // The old piece outlasts the new one; its remainder keeps its own line and the walk
            // ends.
            if (p[i].m_rightX > interval.m_rightX)
            {
                appendPiece(run, p[i], interval.m_rightX, p[i].m_rightX);
                iEnd = i + 1;
                break;
            }
            if (i == n - 1)
            {
                appendPiece(run, interval, p[i].m_rightX, interval.m_rightX);
                iEnd = i + 1;
                break;
            }
        }
    }
    // Inserting y = 0 on [2, 6] into y = 1 on [0, 4] with OP_MIN builds [0, 2] at 1 and [2, 4] at
    // 0; the tail [4, 6] merges into the latter, and these two pieces replace one slot.
    m_intervals.spliceInto(i0, iEnd - i0, run.m_intervals.begin(), run.m_intervals.getSize());
}

template <zvaiIntervalPartition::Op OP, bool UNION>
void zvaiIntervalPartition::combine(const zvaiIntervalPartition& other)
{
    if (m_intervals.isEmpty())
    {
        assign(other);
        return;
    }
    if (other.m_intervals.isEmpty())
    {
        return;
    }
    zvaiIntervalPartition result;
    result.reserve(2 * (m_intervals.getSize() + other.m_intervals.getSize()));
    Cursor a(m_intervals), b(other.m_intervals);
    while (!a.done() && !b.done())
    {
        // The one that starts first contributes alone up to the other's start.
        Cursor* early = b.m_cur.m_leftX > a.m_cur.m_leftX ? &a : (a.m_cur.m_leftX > b.m_cur.m_leftX ? &b : ZV_NULL);
        if (early != ZV_NULL)
        {
            const Cursor& late = early == &a ? b : a;
            // There is no overlap with the current late piece, so early is finished as a whole; an
            // intersection drops it.
            if (late.m_cur.m_leftX > early->m_cur.m_rightX)
            {
                if (UNION)
                {
                    result.appendMerging(early->m_cur);
                }
                early->next();
                continue;
            }
            if (UNION)
            {
                appendPiece(result, early->m_cur, early->m_cur.m_leftX, late.m_cur.m_leftX);
            }
            // Copies the other start exactly, which is what overlapEnd requires.
            early->m_cur.m_leftX = late.m_cur.m_leftX;
        }
        const zvReal r = overlapEnd(a, b);
        // On identical lines OP_MIN takes the data of other and OP_MAX keeps this partition's, the
        // reverse of insertInterval.
        appendEnvelope<OP>(result, a.m_cur, b.m_cur, a.m_cur.m_leftX, r, OP == OP_MIN);
        a.consumeTo(r);
        b.consumeTo(r);
    }
    ZV_ASSERT(0x2B7C5A21, a.done() || b.done(), "ai == an || bi == bn");
    if (UNION)
    {
        // At least one cursor is done and appends nothing, so the order of these two calls does
        // not matter.
        a.appendRest(result);
        b.appendRest(result);
    }
    swap(result);
}

template <zvaiIntervalPartition::Op OP>
void zvaiIntervalPartition::combineIntersection(const zvaiIntervalPartition& other)
{
    combine<OP, false>(other);
}

template <zvaiIntervalPartition::Op OP> void zvaiIntervalPartition::combineUnion(const zvaiIntervalPartition& other)
{
    combine<OP, true>(other);
}

template <zvaiIntervalPartition::Op OP, bool GAPS> void zvaiIntervalPartition::window(zvReal r)
{
    const int n = m_intervals.getSize();
    if (r == 0.0f || n == 0)
    {
        return;
    }
    const zvReal firstX = m_intervals[0].m_leftX;
    const zvReal lastX = m_intervals[n - 1].m_rightX;
    if (r >= lastX - firstX)
    {
        clear();
        return;
    }
    // mainPart takes the flat parts, which may overlap each other and so need the envelope insert.
    // The shifted slopes are moved by one common distance per array, so they stay in order and can
    // simply be appended. gaps collects the x whose window leaves the domain.
    zvaiIntervalPartition mainPart, shiftedLeft, shiftedRight, gaps;
    if (GAPS)
    {
        gaps.appendInterval(Interval::makeDomain(firstX - r, firstX + r));
    }
    for (int i = 0; i < n; ++i)
    {
        const Interval& piece = m_intervals[i];
        if (GAPS && i > 0 && m_intervals[i - 1].m_rightX < piece.m_leftX)
        {
            // A window touches the gap when its centre is within r of it, so the gap is widened by
            // r on both sides. The pieces are all zero domains, so the insert acts as a plain
            // union and the choice of OP_MIN has no effect on it.
            gaps.insertInterval<OP_MIN>(Interval::makeDomain(m_intervals[i - 1].m_rightX - r, piece.m_leftX + r));
        }
        if (piece.m_slope == 0.0f)
        {
            // A constant piece gives the same value to all windows that reach it, so widening it
            // by r is the whole answer.
            Interval grown = piece;
            grown.m_leftX -= r;
            grown.m_rightX += r;
            mainPart.insertInterval<OP>(grown);
            continue;
        }
        // The end where the piece attains the wanted extreme: windows to its other side see it.
        const bool extremeAtLeft = (OP == OP_MIN) == (piece.m_slope > 0.0f);
        const zvReal e = extremeAtLeft ? piece.m_leftX : piece.m_rightX;
        Interval shifted = piece;
        // Windows that no longer contain the extreme end take their value at the window edge
        // nearest to it. For OP_MIN, r = 1 and y = x on [0, 5], that is y = x - 1 on [1, 6]: at x
        // = 3 the window is [2, 4] and the minimum 2.
        shifted.translateX(extremeAtLeft ? r : -r);
        // Adding r can round both ends of a very short piece to the same value, and appendInterval
        // requires a positive length.
        if (shifted.m_leftX != shifted.m_rightX)
        {
            (extremeAtLeft ? shiftedRight : shiftedLeft).appendInterval(shifted);
        }
        // Windows that contain the extreme end see its value, so it is held constant for r on
        // either side. In the example above this is y = 0 on [-1, 1], which meets the shifted line
        // at x = 1.
        Interval flat = Interval::makeDomain(e - r, e + r);
        flat.m_offset = piece.evaluate(e);
        flat.m_intData = piece.m_intData;
        mainPart.insertInterval<OP>(flat);
    }
    if (GAPS)
    {
        // If the last gap already reaches the zone around the right end, it is stretched over it;
        // appending another piece would overlap and break the order.
        if (gaps.getExtremeX<OP_MAX>() >= lastX - r)
        {
            gaps.m_intervals.back().m_rightX = lastX + r;
        }
        else
        {
            gaps.appendInterval(Interval::makeDomain(lastX - r, lastX + r));
        }
    }
    // Only now may the source be replaced, as the loop reads its pieces by reference. Both shifted
    // sets are then merged in, since a slope can be beaten by a flat part of a neighbour.
    swap(mainPart);
    combineUnion<OP>(shiftedLeft);
    combineUnion<OP>(shiftedRight);
    if (GAPS)
    {
        // Done last, because the envelope reaches r beyond the domain. For y = x on [0, 5] with r
        // = 1 the gaps are [-1, 1] and [4, 6], which leaves [1, 4].
        subtractDomain(gaps);
    }
}

template <zvaiIntervalPartition::Op OP> void zvaiIntervalPartition::windowExtreme(zvReal r)
{
    window<OP, true>(r);
}

template <zvaiIntervalPartition::Op OP> void zvaiIntervalPartition::windowExtremeGrow(zvReal r)
{
    window<OP, false>(r);
}

// The template bodies live in this source file, so the public operations are instantiated here for
// both values of Op. A new public template operation has to be added to this list before other
// files can link to it.
#define ZVAI_PARTITION_OPS(OP)                                                                                         \
    template void zvaiIntervalPartition::insertInterval<OP>(const Interval&);                                          \
    template void zvaiIntervalPartition::combineIntersection<OP>(const zvaiIntervalPartition&);                        \
    template void zvaiIntervalPartition::combineUnion<OP>(const zvaiIntervalPartition&);                               \
    template void zvaiIntervalPartition::windowExtreme<OP>(zvReal);                                                    \
    template void zvaiIntervalPartition::windowExtremeGrow<OP>(zvReal);
ZVAI_PARTITION_OPS(zvaiIntervalPartition::OP_MIN)
ZVAI_PARTITION_OPS(zvaiIntervalPartition::OP_MAX)
#undef ZVAI_PARTITION_OPS
