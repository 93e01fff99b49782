/*
 * Converts between literal rows and partitions, so that tests can state input and expected output
 * in the same form. Filling and comparing both go through the same row conversion, and a failed
 * comparison prints both sides as text in one format.
 */
#pragma once

// Partitions written as rows {left, right, slope, offset, data} and compared
// with a tolerance on the floats.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace zvaiIntervalPartitionTest
{
    struct Row
    {
        float left, right, slope, offset;
        int data;
    };

    inline zvaiIntervalPartition::Interval piece(const Row& row)
    {
        zvaiIntervalPartition::Interval p;
        p.m_leftX = row.left;
        p.m_rightX = row.right;
        p.m_slope = row.slope;
        p.m_offset = row.offset;
        p.m_intData = row.data;
        return p;
    }

    inline void fill(zvaiIntervalPartition& p, const std::vector<Row>& rows)
    {
        p.clear();
        for (const Row& row : rows)
        {
            // Pushes directly into the array, past the merging and order checks of the append
            // methods. Touching pieces on one line therefore stay separate, and the caller answers
            // for the order of the rows.
            p.m_intervals.pushBack(piece(row));
        }
    }

    inline std::string describe(const zvaiIntervalPartition& p)
    {
        std::ostringstream os;
        for (int i = 0; i < p.getNumIntervals(); ++i)
        {
            const zvaiIntervalPartition::Interval& v = p.getInterval(i);
            os << "[" << v.m_leftX << ", " << v.m_rightX << "] y=" << v.m_slope << "x+" << v.m_offset << " #"
               << v.m_intData << "; ";
        }
        return os.str();
    }

    inline ::testing::AssertionResult matches(const zvaiIntervalPartition& p, const std::vector<Row>& rows,
                                              float tol = 1e-6f)
    {
        // The counts are compared first, and the loop runs only while they agree, so rows is never
        // indexed past its end. Data must match exactly; the tolerance applies to the floats.
        bool same = p.getNumIntervals() == int(rows.size());
        for (int i = 0; same && i < p.getNumIntervals(); ++i)
        {
            const zvaiIntervalPartition::Interval& v = p.getInterval(i);
            const Row& r = rows[size_t(i)];
            same = std::fabs(v.m_leftX - r.left) <= tol && std::fabs(v.m_rightX - r.right) <= tol &&
                   std::fabs(v.m_slope - r.slope) <= tol && std::fabs(v.m_offset - r.offset) <= tol &&
                   v.m_intData == r.data;
        }
        if (same)
        {
            return ::testing::AssertionSuccess();
        }
        // Built only on failure, so that the expected rows print through describe too.
        zvaiIntervalPartition expected;
        fill(expected, rows);
        return ::testing::AssertionFailure() << "got " << describe(p) << "\nwant " << describe(expected);
    }
} // namespace zvaiIntervalPartitionTest
