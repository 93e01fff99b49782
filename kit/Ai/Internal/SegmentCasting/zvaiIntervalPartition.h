#pragma once

// A piecewise-linear function of x over disjoint intervals kept in ascending
// order; each piece is a line y = slope * x + offset carrying one integer.
// Between intervals the function is undefined. Casters fill partitions, the
// traversal analysis clips, remaps and combines them. A partition is a plain
// value: every operation works in place and only reads the other partition.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector2f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiIntervalPartition
{
public:
    /// Selects the lower (OP_MIN) or the higher (OP_MAX) of two lines.
    enum Op
    {
        OP_MIN,
        OP_MAX
    };

    /// One piece: 20 bytes, absolute x (the line is not relative to m_leftX).
    struct Interval
    {
        zvReal m_leftX;
        zvReal m_rightX;
        zvReal m_slope;
        zvReal m_offset;
        /// -1 means none; every piece made from nothing carries -1.
        zvInt32 m_intData;

        /// [leftX, rightX] with slope 0, offset 0 and data -1: a piece of a domain.
        static Interval makeDomain(zvReal leftX, zvReal rightX);

        zvReal evaluate(zvReal x) const { return m_slope * x + m_offset; }
        void setFromPoints(zvReal leftX, zvReal leftY, zvReal rightX, zvReal rightY, int intData);
        void setFromPoints(const zvVector2f& left, const zvVector2f& right, int intData);
        void getLeftPoint(zvVector2f& pointOut) const;
        void getRightPoint(zvVector2f& pointOut) const;
        bool isOk() const { return m_rightX >= m_leftX; }
        /// Crossing of the two lines; bounds are ignored, slopes must differ.
        void intersectLines(const Interval& other, zvVector2f& pointOut) const;
        bool operator==(const Interval& other) const;
        void translateX(zvReal dx);
        void translateY(zvReal dy) { m_offset += dy; }
        zvReal getMinY() const;
        zvReal getMaxY() const;
        bool clipToYRange(zvReal minY, zvReal maxY);
        bool clipAboveLine(zvReal lineSlope, zvReal lineOffset);
        bool clipBelowLine(zvReal lineSlope, zvReal lineOffset);
        void toWorldSegment(const zvVector4f& origin, const zvVector4f& xAxis, const zvVector4f& yAxis,
                            zvVector4f& startOut, zvVector4f& endOut) const;
    };

    zvaiIntervalPartition();
    zvaiIntervalPartition(const zvaiIntervalPartition& other);
    zvaiIntervalPartition& operator=(const zvaiIntervalPartition& other);

    bool isOk() const;
    int getNumIntervals() const { return m_intervals.getSize(); }
    const Interval& getInterval(int i) const { return m_intervals[i]; }
    Interval& getInterval(int i) { return m_intervals[i]; }
    void clear() { m_intervals.clear(); }
    void swap(zvaiIntervalPartition& other) { m_intervals.swap(other.m_intervals); }
    void reserve(int n) { m_intervals.reserve(n); }
    bool operator==(const zvaiIntervalPartition& other) const;

    /// Index of the last interval with m_leftX <= x, or -1.
    int findLastByLeftX(zvReal x) const;
    /// Index of the first interval with m_rightX > x, or the interval count.
    int findFirstByRightX(zvReal x) const;
    /// Index of the interval holding x in [m_leftX, m_rightX), or -1.
    int findInterval(zvReal x) const;
    bool evaluate(zvReal x, zvReal& yOut) const;
    zvReal evaluateOrDefault(zvReal x, zvReal defaultY) const;
    /// OP_MIN: the first m_leftX; OP_MAX: the last m_rightX.
    template <Op OP> zvReal getExtremeX() const;
    zvReal getMinY() const;
    zvReal getMaxY() const;
    /// True when the domain has no gap anywhere and holds [left, right].
    bool coversRange(zvReal left, zvReal right) const;

    void appendInterval(const Interval& interval);
    void appendIntervalFromPoints(zvReal leftX, zvReal leftY, zvReal rightX, zvReal rightY, int intData);
    /// Drops zero-length pieces and extends the last piece when the new one continues it.
    void appendMerging(const Interval& interval);
    void assign(const zvaiIntervalPartition& other);
    void append(const zvaiIntervalPartition& other);
    /// Becomes other restricted to [minX, maxX].
    void assignRange(const zvaiIntervalPartition& other, zvReal minX, zvReal maxX);

    void translateX(zvReal dx);
    void translateY(zvReal dy);
    void setIntData(int value);
    void remapX(zvReal curX1, zvReal curX2, zvReal newX1, zvReal newX2);
    void remapY(zvReal curY1, zvReal curY2, zvReal newY1, zvReal newY2);
    void mirrorX(zvReal x0);
    void expandBy(zvReal d);
    void shrinkBy(zvReal d);
    void removeShorterThan(zvReal minLength);

    void clipToRange(zvReal minX, zvReal maxX);
    /// Replaced by the gaps of the domain within [minX, maxX], as a domain
    /// (slope 0, offset 0, data -1).
    void complementInRange(zvReal minX, zvReal maxX);
    void clipToYRange(zvReal minY, zvReal maxY);
    void clipAboveLine(zvReal lineSlope, zvReal lineOffset);
    void clipBelowLine(zvReal lineSlope, zvReal lineOffset);
    /// Joins runs of exactly touching intervals, keeping the first piece's line and data.
    void mergeTouchingIntervals();
    void simplify(zvReal maxGap, zvReal maxStep, zvReal maxDeviation);

    // Set and envelope operations (other must not be this partition).

    /// Keeps this partition's pieces only where other is defined.
    void intersectWith(const zvaiIntervalPartition& other);
    /// Removes every x covered by other.
    void subtractDomain(const zvaiIntervalPartition& other);
    /// Keeps this partition only where other is undefined or higher.
    void keepWhereBelow(const zvaiIntervalPartition& other);
    /// Merges one piece in: union of the domains, envelope on overlaps.
    template <Op OP> void insertInterval(const Interval& interval);
    /// Envelope of both on the common domain.
    template <Op OP> void combineIntersection(const zvaiIntervalPartition& other);
    /// Envelope of both on the union of the domains.
    template <Op OP> void combineUnion(const zvaiIntervalPartition& other);
    /// Sliding extreme over [x - r, x + r], kept where that window lies in the domain.
    template <Op OP> void windowExtreme(zvReal r);
    /// Sliding extreme over the part of each window that meets the domain.
    template <Op OP> void windowExtremeGrow(zvReal r);

    zvArray<Interval> m_intervals;

private:
    /// The invariant over intervals first to last (clamped to the array) and the pairs among them.
    bool isOkAround(int first, int last) const;
    template <Op OP, bool UNION> void combine(const zvaiIntervalPartition& other);
    template <Op OP, bool GAPS> void window(zvReal r);
};

static_assert(sizeof(zvaiIntervalPartition::Interval) == 20, "an interval is five 32-bit words");
