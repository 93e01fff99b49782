/*
 * Builds, queries and edits a piecewise-linear function held as a sorted array of line pieces.
 * Since a line is stored against absolute x, cutting a piece needs only new end values, while
 * moving or rescaling x must rewrite the coefficients too. New pieces go on at the right end; the
 * binary searches and the shortcuts that look at the first or last piece depend on that order.
 * Edits that may drop pieces compact the array in place behind a write index that never passes the
 * read index. Point lookups treat a piece as half-open, so where two pieces touch the right-hand
 * one answers.
 */
#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

void zvaiIntervalPartition::Interval::setFromPoints(zvReal leftX, zvReal leftY, zvReal rightX, zvReal rightY,
                                                    int intData)
{
    // The slope below divides by this difference, so the ends must be apart and in ascending
    // order.
    ZV_ASSERT(0x2B7C5A10, rightX > leftX, "rightX > leftX");
    m_leftX = leftX;
    m_rightX = rightX;
    m_slope = (rightY - leftY) / (rightX - leftX);
    // The offset is the line's value at x = 0, not at leftX. From (2, 1) to (4, 5) the slope is 2
    // and the offset 1 - 2 * 2 = -3, so x = 4 gives 8 - 3 = 5.
    m_offset = leftY - m_slope * leftX;
    m_intData = intData;
}

zvaiIntervalPartition::Interval zvaiIntervalPartition::Interval::makeDomain(zvReal leftX, zvReal rightX)
{
    Interval piece;
    piece.m_leftX = leftX;
    piece.m_rightX = rightX;
    piece.m_slope = 0.0f;
    piece.m_offset = 0.0f;
    piece.m_intData = -1;
    return piece;
}

void zvaiIntervalPartition::Interval::setFromPoints(const zvVector2f& left, const zvVector2f& right, int intData)
{
    setFromPoints(left.m_x, left.m_y, right.m_x, right.m_y, intData);
}

void zvaiIntervalPartition::Interval::getLeftPoint(zvVector2f& pointOut) const
{
    pointOut.set(m_leftX, evaluate(m_leftX));
}

void zvaiIntervalPartition::Interval::getRightPoint(zvVector2f& pointOut) const
{
    pointOut.set(m_rightX, evaluate(m_rightX));
}

void zvaiIntervalPartition::Interval::intersectLines(const Interval& other, zvVector2f& pointOut) const
{
    // Solves m1 * x + b1 = m2 * x + b2 for x. For y = x and y = -x + 4 this is (4 - 0) / (1 + 1) =
    // 2. Equal slopes divide by zero, so callers must handle parallel lines first.
    const zvReal x = (other.m_offset - m_offset) / (m_slope - other.m_slope);
    pointOut.set(x, evaluate(x));
}

bool zvaiIntervalPartition::Interval::operator==(const Interval& other) const
{
    // The comparison is exact, with no tolerance: the same line reached through different
    // arithmetic may compare unequal, and a NaN field makes a piece unequal even to itself.
    return m_leftX == other.m_leftX && m_rightX == other.m_rightX && m_slope == other.m_slope &&
           m_offset == other.m_offset && m_intData == other.m_intData;
}

void zvaiIntervalPartition::Interval::translateX(zvReal dx)
{
    m_leftX += dx;
    m_rightX += dx;
    // The moved line is slope * (x - dx) + offset, so the offset gives up slope * dx. Moving y =
    // 2x + 1 by 3 gives offset -5, and x = 3 again yields 1.
    m_offset -= m_slope * dx;
}

zvReal zvaiIntervalPartition::Interval::getMinY() const
{
    // A line takes its extremes at its ends, so the sign of the slope picks the end. A flat piece
    // has the same value at both.
    return evaluate(m_slope > 0.0f ? m_leftX : m_rightX);
}

zvReal zvaiIntervalPartition::Interval::getMaxY() const
{
    return evaluate(m_slope > 0.0f ? m_rightX : m_leftX);
}

bool zvaiIntervalPartition::Interval::clipToYRange(zvReal minY, zvReal maxY)
{
    // An empty band keeps nothing, and the piece is left unedited. From here on the bounds may be
    // changed even when the result is false, so a caller must discard a rejected piece.
    if (minY >= maxY)
    {
        return false;
    }
    if (m_slope == 0.0f)
    {
        // A flat piece is kept or dropped whole. The band is half-open here: a value equal to minY
        // stays, one equal to maxY goes.
        return minY <= m_offset && m_offset < maxY;
    }
    // xa and xb are where the line enters and leaves the band, in ascending x. A falling line
    // meets maxY first, so the bounds trade places: y = -x + 10 in the band 4 to 8 gives xa = 2
    // and xb = 6.
    zvReal xa, xb;
    if (m_slope > 0.0f)
    {
        xa = (minY - m_offset) / m_slope;
        xb = (maxY - m_offset) / m_slope;
    }
    else
    {
        xa = (maxY - m_offset) / m_slope;
        xb = (minY - m_offset) / m_slope;
    }
    // Both ends are clamped into [xa, xb]. A piece that lies wholly to one side collapses onto a
    // single x and is reported as gone by the length test below.
    m_leftX = zvMin2(zvMax2(m_leftX, xa), xb);
    m_rightX = zvMin2(zvMax2(m_rightX, xa), xb);
    return m_rightX > m_leftX;
}

namespace
{
    typedef zvaiIntervalPartition::Interval Interval;

    // Keeps the part of the piece strictly above (ABOVE) or below the line.
    template <bool ABOVE> bool clipAgainstLine(Interval& piece, zvReal lineSlope, zvReal lineOffset)
    {
        // Signed heights of the piece over the line at its two ends. The difference of two lines
        // is itself linear, so equal signs at the ends hold for everything between them.
        const zvReal dl = piece.evaluate(piece.m_leftX) - (lineSlope * piece.m_leftX + lineOffset);
        const zvReal dr = piece.evaluate(piece.m_rightX) - (lineSlope * piece.m_rightX + lineOffset);
        const bool leftKept = ABOVE ? dl > 0.0f : dl < 0.0f;
        const bool rightKept = ABOVE ? dr > 0.0f : dr < 0.0f;
        // Both ends agree: the piece stays or goes whole. An end exactly on the line counts as not
        // kept, so a piece lying on the line is dropped by either variant.
        if (leftKept == rightKept)
        {
            return leftKept;
        }
        // The ends disagree, so the piece is cut at the crossing. The min and max below stop
        // rounding from moving an end outside the piece's old bounds.
        const zvReal x = (lineOffset - piece.m_offset) / (piece.m_slope - lineSlope);
        if (leftKept)
        {
            piece.m_rightX = zvMin2(piece.m_rightX, x);
        }
        else
        {
            piece.m_leftX = zvMax2(piece.m_leftX, x);
        }
        return piece.m_rightX > piece.m_leftX;
    }

    // Keeps, in order, the intervals for which keep(interval) is true; keep may edit them.
    template <typename KEEP> void filterIntervals(zvArray<Interval>& intervals, KEEP keep)
    {
        // n never exceeds i, so a write cannot overwrite an interval that is still to be read. The
        // callback works on a copy, and its edits are lost when it returns false. It should only
        // shrink a piece, since order between neighbours is not checked again here.
        int n = 0;
        for (int i = 0; i < intervals.getSize(); ++i)
        {
            Interval piece = intervals[i];
            if (keep(piece))
            {
                intervals[n++] = piece;
            }
        }
        intervals.setSize(n);
    }
} // namespace

bool zvaiIntervalPartition::Interval::clipAboveLine(zvReal lineSlope, zvReal lineOffset)
{
    return clipAgainstLine<true>(*this, lineSlope, lineOffset);
}

bool zvaiIntervalPartition::Interval::clipBelowLine(zvReal lineSlope, zvReal lineOffset)
{
    return clipAgainstLine<false>(*this, lineSlope, lineOffset);
}

void zvaiIntervalPartition::Interval::toWorldSegment(const zvVector4f& origin, const zvVector4f& xAxis,
                                                     const zvVector4f& yAxis, zvVector4f& startOut,
                                                     zvVector4f& endOut) const
{
    // A point is origin + x * xAxis + y * yAxis, so the lengths of the axes scale the result.
    // startOut is written before the inputs are read again for endOut, and so must not be the same
    // object as origin or an axis.
    startOut.setAddMul(origin, xAxis, zvSimdReal(m_leftX));
    startOut.addMul(yAxis, zvSimdReal(evaluate(m_leftX)));
    endOut.setAddMul(origin, xAxis, zvSimdReal(m_rightX));
    endOut.addMul(yAxis, zvSimdReal(evaluate(m_rightX)));
}

zvaiIntervalPartition::zvaiIntervalPartition()
{
    m_intervals.reserve(16);
}

zvaiIntervalPartition::zvaiIntervalPartition(const zvaiIntervalPartition& other)
{
    m_intervals.reserve(16);
    assign(other);
}

zvaiIntervalPartition& zvaiIntervalPartition::operator=(const zvaiIntervalPartition& other)
{
    if (this != &other)
    {
        assign(other);
    }
    return *this;
}

bool zvaiIntervalPartition::isOk() const
{
    // An empty partition passes, because the range becomes 0 to -1 and the loop does not run.
    return isOkAround(0, m_intervals.getSize() - 1);
}

bool zvaiIntervalPartition::isOkAround(int first, int last) const
{
    // Clamping lets a caller ask for the neighbours of an index without testing whether they
    // exist.
    first = zvMax2(first, 0);
    last = zvMin2(last, m_intervals.getSize() - 1);
    for (int i = first; i <= last; ++i)
    {
        // Touching neighbours are valid; only a real overlap fails. The pair formed by first and
        // the interval before it is not examined.
        if (!m_intervals[i].isOk() || (i > first && m_intervals[i - 1].m_rightX > m_intervals[i].m_leftX))
        {
            return false;
        }
    }
    return true;
}

bool zvaiIntervalPartition::operator==(const zvaiIntervalPartition& other) const
{
    if (m_intervals.getSize() != other.m_intervals.getSize())
    {
        return false;
    }
    for (int i = 0; i < m_intervals.getSize(); ++i)
    {
        if (!(m_intervals[i] == other.m_intervals[i]))
        {
            return false;
        }
    }
    return true;
}

int zvaiIntervalPartition::findLastByLeftX(zvReal x) const
{
    // lo and hi start one step outside the array and are never read there. Throughout, intervals
    // up to lo start at or before x and those from hi on start after it. With left ends 0, 2, 5
    // and x = 3, lo goes to 1, then hi to 2, and the answer is 1.
    int lo = -1;
    int hi = m_intervals.getSize();
    while (lo < hi - 1)
    {
        const int mid = (lo + hi) / 2;
        (x >= m_intervals[mid].m_leftX ? lo : hi) = mid;
    }
    return lo;
}

int zvaiIntervalPartition::findFirstByRightX(zvReal x) const
{
    // The same bisection on right ends. An interval that ends exactly at x counts as passed, so
    // the result is the first one that still has something to the right of x.
    int lo = -1;
    int hi = m_intervals.getSize();
    while (lo < hi - 1)
    {
        const int mid = (lo + hi) / 2;
        (x >= m_intervals[mid].m_rightX ? lo : hi) = mid;
    }
    return hi;
}

int zvaiIntervalPartition::findInterval(zvReal x) const
{
    const int i = findLastByLeftX(x);
    // With [0, 2] and [2, 4], x = 2 finds index 1, while x = 4 finds nothing: the right end of the
    // last interval belongs to no interval.
    return (i < 0 || x >= m_intervals[i].m_rightX) ? -1 : i;
}

bool zvaiIntervalPartition::evaluate(zvReal x, zvReal& yOut) const
{
    const int i = findInterval(x);
    if (i < 0)
    {
        // yOut keeps its old value on a miss; evaluateOrDefault relies on this by passing the
        // default in.
        return false;
    }
    yOut = m_intervals[i].evaluate(x);
    return true;
}

zvReal zvaiIntervalPartition::evaluateOrDefault(zvReal x, zvReal defaultY) const
{
    zvReal y = defaultY;
    evaluate(x, y);
    return y;
}

template <zvaiIntervalPartition::Op OP> zvReal zvaiIntervalPartition::getExtremeX() const
{
    ZV_ASSERT(0x2B7C5A11, !m_intervals.isEmpty(), "!m_intervals.isEmpty()");
    // Guards the element access below when execution goes on after the assert.
    if (m_intervals.isEmpty())
    {
        return 0.0f;
    }
    return OP == OP_MIN ? m_intervals[0].m_leftX : m_intervals.back().m_rightX;
}

// The template body is visible only in this source file, so other files can link against it only
// through these explicit instantiations.
template zvReal zvaiIntervalPartition::getExtremeX<zvaiIntervalPartition::OP_MIN>() const;
template zvReal zvaiIntervalPartition::getExtremeX<zvaiIntervalPartition::OP_MAX>() const;

zvReal zvaiIntervalPartition::getMinY() const
{
    ZV_ASSERT(0x2B7C5A11, !m_intervals.isEmpty(), "!m_intervals.isEmpty()");
    zvReal y = 0.0f;
    for (int i = 0; i < m_intervals.getSize(); ++i)
    {
        // The first piece replaces the initial 0, which would otherwise win over a function that
        // is positive everywhere. The 0 is returned only for an empty partition.
        y = i == 0 ? m_intervals[i].getMinY() : zvMin2(y, m_intervals[i].getMinY());
    }
    return y;
}

zvReal zvaiIntervalPartition::getMaxY() const
{
    ZV_ASSERT(0x2B7C5A11, !m_intervals.isEmpty(), "!m_intervals.isEmpty()");
    zvReal y = 0.0f;
    for (int i = 0; i < m_intervals.getSize(); ++i)
    {
        y = i == 0 ? m_intervals[i].getMaxY() : zvMax2(y, m_intervals[i].getMaxY());
    }
    return y;
}

bool zvaiIntervalPartition::coversRange(zvReal left, zvReal right) const
{
    ZV_ASSERT(0x2B7C5A12, left < right, "left < right");
    if (m_intervals.isEmpty() || m_intervals[0].m_leftX > left)
    {
        return false;
    }
    for (int i = 1; i < m_intervals.getSize(); ++i)
    {
        // A gap anywhere fails the test, even one outside the asked range: [0, 1] and [2, 5] do
        // not cover 3 to 4. Touching ends are no gap.
        if (m_intervals[i].m_leftX > m_intervals[i - 1].m_rightX)
        {
            return false;
        }
    }
    return right <= m_intervals.back().m_rightX;
}

void zvaiIntervalPartition::appendInterval(const Interval& interval)
{
    ZV_ASSERT(0x2B7C5A13, interval.m_rightX > interval.m_leftX, "interval.m_rightX > interval.m_leftX");
    // Touching the previous piece is allowed, overlapping it is not. The searches would give wrong
    // answers on an unordered array.
    ZV_ASSERT(0x2B7C5A14, m_intervals.isEmpty() || m_intervals.back().m_rightX <= interval.m_leftX,
              "m_intervals.isEmpty() || m_intervals.back().m_rightX <= interval.m_leftX");
    m_intervals.pushBack(interval);
}

void zvaiIntervalPartition::appendIntervalFromPoints(zvReal leftX, zvReal leftY, zvReal rightX, zvReal rightY,
                                                     int intData)
{
    Interval piece;
    piece.setFromPoints(leftX, leftY, rightX, rightY, intData);
    appendInterval(piece);
}

void zvaiIntervalPartition::appendMerging(const Interval& interval)
{
    ZV_ASSERT(0x2B7C5A15, interval.m_leftX <= interval.m_rightX, "interval.m_leftX <= interval.m_rightX");
    if (interval.m_leftX == interval.m_rightX)
    {
        return;
    }
    if (!m_intervals.isEmpty())
    {
        Interval& prev = m_intervals.back();
        ZV_ASSERT(0x2B7C5A16, interval.m_leftX >= prev.m_rightX, "interval.m_leftX >= prev.m_rightX");
        // All comparisons are exact. Pieces that were cut from one line still share its slope and
        // offset bit for bit, so [0, 1] and [1, 2] of that line become [0, 2] again; differing
        // data keeps them apart.
        if (prev.m_slope == interval.m_slope && prev.m_offset == interval.m_offset &&
            prev.m_rightX == interval.m_leftX && prev.m_intData == interval.m_intData)
        {
            prev.m_rightX = interval.m_rightX;
            return;
        }
    }
    m_intervals.pushBack(interval);
}

void zvaiIntervalPartition::assign(const zvaiIntervalPartition& other)
{
    // Clearing first would destroy the source when both are the same object.
    if (this == &other)
    {
        return;
    }
    m_intervals.clear();
    // Storage is replaced only when it is too small. Releasing it before reserving means no old
    // elements have to be carried over.
    if (m_intervals.getCapacity() < other.m_intervals.getSize())
    {
        m_intervals.clearAndDeallocate();
        m_intervals.reserveExactly(other.m_intervals.getSize());
    }
    m_intervals.append(other.m_intervals.begin(), other.m_intervals.getSize());
}

void zvaiIntervalPartition::append(const zvaiIntervalPartition& other)
{
    // Must come before the order check, which reads the first interval of other.
    if (other.m_intervals.isEmpty())
    {
        return;
    }
    if (m_intervals.isEmpty())
    {
        assign(other);
        return;
    }
    ZV_ASSERT(0x2B7C5A17, other.m_intervals[0].m_leftX >= m_intervals.back().m_rightX,
              "Domains must be disjoint and properly ordered");
    // The pieces are copied as they are: a line that continues across the seam stays split in two,
    // unlike with appendMerging.
    m_intervals.append(other.m_intervals.begin(), other.m_intervals.getSize());
}

void zvaiIntervalPartition::assignRange(const zvaiIntervalPartition& other, zvReal minX, zvReal maxX)
{
    // This runs before other is read, so other must be a different partition; otherwise the result
    // would be empty.
    clear();
    const int n = other.m_intervals.getSize();
    if (n == 0)
    {
        return;
    }
    if (minX <= other.m_intervals[0].m_leftX && maxX >= other.m_intervals.back().m_rightX)
    {
        assign(other);
        return;
    }
    // Skips everything that ends at or before minX. For [0, 2], [3, 5], [6, 8] and the range 1 to
    // 7 the result is [1, 2], then [3, 5] whole, then [6, 7].
    int i = other.findFirstByRightX(minX);
    if (i == n || other.m_intervals[i].m_leftX >= maxX)
    {
        return;
    }
    Interval first = other.m_intervals[i];
    first.m_leftX = zvMax2(first.m_leftX, minX);
    // The first piece may also be the last one. It then needs cutting at both ends, and nothing
    // after it can lie in the range.
    if (first.m_rightX > maxX)
    {
        first.m_rightX = maxX;
        m_intervals.pushBack(first);
        return;
    }
    m_intervals.pushBack(first);
    for (++i; i < n && other.m_intervals[i].m_rightX <= maxX; ++i)
    {
        m_intervals.pushBack(other.m_intervals[i]);
    }
    // The loop stopped at a piece that ends beyond maxX; its front part still counts if it starts
    // before maxX.
    if (i < n && other.m_intervals[i].m_leftX < maxX)
    {
        Interval last = other.m_intervals[i];
        last.m_rightX = maxX;
        m_intervals.pushBack(last);
    }
}

void zvaiIntervalPartition::translateX(zvReal dx)
{
    for (Interval& piece : m_intervals)
    {
        piece.translateX(dx);
    }
}

void zvaiIntervalPartition::translateY(zvReal dy)
{
    for (Interval& piece : m_intervals)
    {
        piece.translateY(dy);
    }
}

void zvaiIntervalPartition::setIntData(int value)
{
    for (Interval& piece : m_intervals)
    {
        piece.m_intData = value;
    }
}

void zvaiIntervalPartition::remapX(zvReal curX1, zvReal curX2, zvReal newX1, zvReal newX2)
{
    ZV_ASSERT(0x2B7C5A18, curX1 != curX2, "curX1 != curX2");
    ZV_ASSERT(0x2B7C5A19, newX1 != newX2, "newX1 != newX2");
    const bool flips = (curX2 > curX1) != (newX2 > newX1);
    ZV_ASSERT(0x2B7C5A1A, !flips, "remapX does not yet support flipping");
    // A flipped map would reverse every interval and break the order: leave the partition as it is.
    if (flips || curX1 == curX2 || m_intervals.isEmpty())
    {
        return;
    }
    // The map is x' = a * x + b. Taking [0, 1] to [10, 20] gives a = 10 and b = 10.
    const zvReal a = (newX2 - newX1) / (curX2 - curX1);
    const zvReal b = newX1 - a * curX1;
    ZV_ASSERT(0x2B7C5A1B, std::fabs(a) > 1e-4f, "zvMath::abs(a) > 1e-4");
    // A map this close to the identity is skipped, which leaves the stored values exactly as they
    // were.
    if (std::fabs(1.0f - a) < 1e-4f && std::fabs(b) < 1e-4f)
    {
        return;
    }
    for (Interval& piece : m_intervals)
    {
        piece.m_leftX = a * piece.m_leftX + b;
        piece.m_rightX = a * piece.m_rightX + b;
        piece.m_slope = piece.m_slope / a;
        // Uses the slope already divided by a, so it must follow that line. With a = b = 10, y =
        // 2x + 1 becomes slope 0.2 and offset 1 - 2 = -1, and x' = 20 gives 3, as x = 1 did
        // before.
        piece.m_offset = piece.m_offset - piece.m_slope * b;
    }
}

void zvaiIntervalPartition::remapY(zvReal curY1, zvReal curY2, zvReal newY1, zvReal newY2)
{
    ZV_ASSERT(0x2B7C5A1C, curY1 != curY2, "curY1 != curY2");
    if (m_intervals.isEmpty() || curY1 == curY2)
    {
        return;
    }
    // The scale may be negative or zero here, because x is untouched and the order of intervals
    // cannot change. Equal new values flatten all pieces to that value.
    const zvReal a = (newY2 - newY1) / (curY2 - curY1);
    const zvReal b = newY1 - a * curY1;
    if (std::fabs(1.0f - a) < 1e-4f && std::fabs(b) < 1e-4f)
    {
        return;
    }
    for (Interval& piece : m_intervals)
    {
        piece.m_slope = a * piece.m_slope;
        piece.m_offset = a * piece.m_offset + b;
    }
}

void zvaiIntervalPartition::mirrorX(zvReal x0)
{
    const int n = m_intervals.getSize();
    // Mirroring turns the last interval into the first, so the array is reversed before the ends
    // are mirrored. With an odd count the middle one stays in its slot.
    for (int i = 0; i < n / 2; ++i)
    {
        const Interval t = m_intervals[i];
        m_intervals[i] = m_intervals[n - 1 - i];
        m_intervals[n - 1 - i] = t;
    }
    const zvReal m = 2.0f * x0;
    for (Interval& piece : m_intervals)
    {
        const zvReal left = m - piece.m_rightX;
        piece.m_rightX = m - piece.m_leftX;
        piece.m_leftX = left;
        // Needs the slope before its sign is changed. Mirroring y = 2x + 1 on [0, 1] about x0 = 5
        // gives [9, 10] with offset 1 + 2 * 10 = 21 and slope -2, so x = 10 yields 1.
        piece.m_offset = piece.m_offset + piece.m_slope * m;
        piece.m_slope = -piece.m_slope;
    }
}

void zvaiIntervalPartition::expandBy(zvReal d)
{
    const int n = m_intervals.getSize();
    if (n == 0)
    {
        return;
    }
    m_intervals[0].m_leftX -= d;
    m_intervals[n - 1].m_rightX += d;
    for (int i = 1; i < n; ++i)
    {
        Interval& earlier = m_intervals[i - 1];
        Interval& later = m_intervals[i];
        // Neighbours share a gap, and neither may take more than half, so they can meet but not
        // overlap. [0, 1] and [3, 4] expanded by 2 become [-2, 2] and [2, 6]. The lines are simply
        // continued over the added stretch.
        const zvReal c = zvMin2((later.m_leftX - earlier.m_rightX) * 0.5f, d);
        earlier.m_rightX += c;
        later.m_leftX -= c;
    }
}

void zvaiIntervalPartition::shrinkBy(zvReal d)
{
    filterIntervals(m_intervals,
                    [d](Interval& piece)
                    {
                        // Every piece loses d at both ends, even where it touches a neighbour: [0,
                        // 2] and [2, 4] shrunk by 0.5 become [0.5, 1.5] and [2.5, 3.5]. A piece no
                        // longer than 2 * d disappears.
                        piece.m_leftX += d;
                        piece.m_rightX -= d;
                        return piece.m_rightX > piece.m_leftX;
                    });
}

void zvaiIntervalPartition::removeShorterThan(zvReal minLength)
{
    filterIntervals(m_intervals, [minLength](Interval& piece) { return minLength <= piece.m_rightX - piece.m_leftX; });
}

void zvaiIntervalPartition::clipToRange(zvReal minX, zvReal maxX)
{
    const int first = findFirstByRightX(minX);
    if (first == m_intervals.getSize())
    {
        clear();
        return;
    }
    if (first > 0)
    {
        m_intervals.removeAtAndCopy(0, first);
    }
    // Raising this end before the scan from the right makes an empty range work: if minX >= maxX,
    // all remaining left ends are at or beyond maxX and everything is removed.
    m_intervals[0].m_leftX = zvMax2(m_intervals[0].m_leftX, minX);
    int n = m_intervals.getSize();
    while (n > 0 && m_intervals[n - 1].m_leftX >= maxX)
    {
        --n;
    }
    m_intervals.setSize(n);
    if (n > 0)
    {
        m_intervals[n - 1].m_rightX = zvMin2(m_intervals[n - 1].m_rightX, maxX);
    }
}

void zvaiIntervalPartition::complementInRange(zvReal minX, zvReal maxX)
{
    ZV_ASSERT(0x2B7C5A1D, isOk(), "isOk()");
    const int n = m_intervals.getSize();
    if (n == 0)
    {
        // With no domain at all, the whole range is one gap.
        appendInterval(Interval::makeDomain(minX, maxX));
        return;
    }
    // The range must reach at least to the first interval's right end and the last one's left end;
    // the loop below does not cut inner gaps to the range.
    ZV_ASSERT(0x2B7C5A1E, m_intervals[0].m_rightX >= minX, "m_intervals[0].m_rightX >= minX");
    ZV_ASSERT(0x2B7C5A1F, m_intervals.back().m_leftX <= maxX, "m_intervals.back().m_leftX <= maxX");
    // Saved now because the last slot may be overwritten or dropped before the trailing gap is
    // built. [1, 2] and [3, 4] within 0 to 5 give [0, 1], [2, 3] and, from this value, [4, 5].
    const zvReal lastRightX = m_intervals.back().m_rightX;
    // Slot k is written only after interval k has been read, so the rewrite can run in place.
    // Rewritten slots are domain pieces like the trailing gap, not left-overs of the old lines.
    int k = 0;
    zvReal prevRightX = m_intervals[0].m_rightX;
    if (m_intervals[0].m_leftX > minX)
    {
        m_intervals[k++] = Interval::makeDomain(minX, m_intervals[0].m_leftX);
    }
    for (int i = 1; i < n; ++i)
    {
        const zvReal leftX = m_intervals[i].m_leftX;
        const zvReal rightX = m_intervals[i].m_rightX;
        if (leftX > prevRightX)
        {
            m_intervals[k++] = Interval::makeDomain(prevRightX, leftX);
        }
        prevRightX = rightX;
    }
    m_intervals.setSize(k);
    if (maxX > lastRightX)
    {
        appendInterval(Interval::makeDomain(lastRightX, maxX));
    }
    ZV_ASSERT(0x2B7C5A1D, isOk(), "isOk()");
}

void zvaiIntervalPartition::clipToYRange(zvReal minY, zvReal maxY)
{
    // An empty band rejects every piece, so minY >= maxY clears the partition.
    filterIntervals(m_intervals, [minY, maxY](Interval& piece) { return piece.clipToYRange(minY, maxY); });
}

void zvaiIntervalPartition::clipAboveLine(zvReal lineSlope, zvReal lineOffset)
{
    filterIntervals(m_intervals, [=](Interval& piece) { return piece.clipAboveLine(lineSlope, lineOffset); });
}

void zvaiIntervalPartition::clipBelowLine(zvReal lineSlope, zvReal lineOffset)
{
    filterIntervals(m_intervals, [=](Interval& piece) { return piece.clipBelowLine(lineSlope, lineOffset); });
}

void zvaiIntervalPartition::mergeTouchingIntervals()
{
    const int n = m_intervals.getSize();
    if (n < 2)
    {
        return;
    }
    int k = 0;
    for (int i = 1; i < n; ++i)
    {
        // Lines are not compared, so the first line is continued over the whole run and the values
        // of the later ones are lost. This suits partitions used as plain domains. [0, 1], [1, 2],
        // [3, 4] become [0, 2], [3, 4].
        if (m_intervals[i].m_leftX == m_intervals[k].m_rightX)
        {
            m_intervals[k].m_rightX = m_intervals[i].m_rightX;
        }
        else
        {
            m_intervals[++k] = m_intervals[i];
        }
    }
    m_intervals.setSize(k + 1);
}

void zvaiIntervalPartition::simplify(zvReal maxGap, zvReal maxStep, zvReal maxDeviation)
{
    const int n = m_intervals.getSize();
    if (n == 0)
    {
        return;
    }
    int k = 0;
    // lp and rp are the start and end of the run being built; slot k holds that run.
    zvVector2f lp, rp;
    m_intervals[0].getLeftPoint(lp);
    m_intervals[0].getRightPoint(rp);
    for (int i = 1; i < n; ++i)
    {
        const Interval next = m_intervals[i];
        zvVector2f nl, nr;
        next.getLeftPoint(nl);
        next.getRightPoint(nr);
        bool joined = false;
        if (nl.m_x - rp.m_x <= maxGap && std::fabs(nl.m_y - rp.m_y) <= maxStep)
        {
            // The candidate is one straight line from the start of the run to the end of the next
            // piece. It carries data -1, since it stands for several pieces.
            Interval line;
            line.setFromPoints(lp, nr, -1);
            const zvReal midX = (rp.m_x + nl.m_x) * 0.5f;
            const zvReal midY = (rp.m_y + nl.m_y) * 0.5f;
            // The line is tested at the middle of the newest joint only. Pieces (0, 0)-(1, 1) and
            // (1, 1)-(2, 1.2) give slope 0.6, which is 0.4 off at x = 1, so they join only if
            // maxDeviation allows 0.4.
            if (std::fabs(line.evaluate(midX) - midY) <= maxDeviation)
            {
                m_intervals[k] = line;
                // lp stays, because the run still begins at the same point.
                rp = nr;
                joined = true;
            }
        }
        if (!joined)
        {
            m_intervals[++k] = next;
            lp = nl;
            rp = nr;
        }
    }
    m_intervals.setSize(k + 1);
}
