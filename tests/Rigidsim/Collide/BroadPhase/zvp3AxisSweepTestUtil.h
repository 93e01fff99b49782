/*
 * Builds a sweep over a cube centred on the origin and works out by brute force which boxes
 * overlap, so that a test can compare the two. Pairs from both sides have to go through key() to
 * be comparable, and the expected set is computed from the boxes the broadphase reports, not from
 * those a test passed in. The recorder stands at the receiving end of casts and keeps what it is
 * given.
 */
#pragma once

// Shared set-up of the broadphase tests: a world-style grid and a
// brute-force overlap oracle over the boxes a broadphase stores.

#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseCastCollector.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace zvBpTest
{
    typedef std::pair<const zvpBroadPhaseHandle*, const zvpBroadPhaseHandle*> Key;
    typedef std::set<Key> PairSet;

    /// Records every hit of a cast with its cast index and answers a fixed fraction.
    struct CastRecorder : public zvpBroadPhaseCastCollector
    {
        // Both lists grow together, so hits[i] was reported by cast indices[i]. Nothing clears
        // them between casts.
        zvReal addBroadPhaseHandle(const zvpBroadPhaseHandle* h, int castIndex) override
        {
            hits.push_back(h);
            indices.push_back(castIndex);
            return answer;
        }
        std::vector<const zvpBroadPhaseHandle*> hits;
        std::vector<int> indices;
        zvReal answer = 1.0f;
    };

    // Orders the two handles by address, so that (a, b) and (b, a) become one entry of a PairSet.
    inline Key key(const zvpBroadPhaseHandle* a, const zvpBroadPhaseHandle* b)
    {
        return a < b ? Key(a, b) : Key(b, a);
    }

    /// The grid the world gives its broadphase.
    inline void setWorldGrid(zvpBroadPhase& bp, const zvVector4f& worldMin, const zvVector4f& worldMax)
    {
        // With (x + offsetLow) * scale, worldMin lands on 0 and worldMax on 0x7FFE0000: for -10 to
        // 10 the offset is 10 and the scale 0x7FFE0000 / 20. The extent is a divisor, so worldMax
        // must exceed worldMin on all three axes.
        zvVector4f ext, offsetLow, scale, offsetHigh, cell;
        ext.setSub(worldMax, worldMin);
        offsetLow.setNeg<4>(worldMin);
        alignas(16) float e[4];
        ext.store<4>(e);
        scale.set(0x7FFE0000 / e[0], 0x7FFE0000 / e[1], 0x7FFE0000 / e[2], 0.0f);
        cell.set(e[0] / 0x7FFE0000, e[1] / 0x7FFE0000, e[2] / 0x7FFE0000, 0.0f);
        offsetHigh.setAdd(offsetLow, cell);
        // setNeg<4> also negated whatever worldMin carried in w, so w is cleared in both offsets.
        offsetLow.zeroComponent3();
        offsetHigh.zeroComponent3();
        bp.set32BitOffsetAndScale(offsetLow, offsetHigh, scale);
    }

    // The caller owns the returned sweep. The grid is set here, before a caller can add a handle.
    inline zvp3AxisSweep* makeSweep(float halfSize, int markers)
    {
        zvVector4f mn(-halfSize, -halfSize, -halfSize), mx(halfSize, halfSize, halfSize);
        zvp3AxisSweep* sweep = new zvp3AxisSweep(mn, mx, markers);
        setWorldGrid(*sweep, mn, mx);
        return sweep;
    }

    inline zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0), zvVector4f(x1, y1, z1));
    }

    // The comparisons are inclusive, so touching boxes overlap: x ranges 0 to 1 and 1 to 2 pass as
    // 0 <= 2 and 1 <= 1. The mask leaves w out.
    inline bool overlaps(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.lessEqual(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               b.m_min.lessEqual(a.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    /// Every overlapping pair of the given handles by the boxes the broadphase holds.
    inline PairSet oracle(const zvpBroadPhase& bp, const std::vector<zvpBroadPhaseHandle*>& handles)
    {
        // Boxes are read back once per handle, with any rounding the broadphase applied, so the
        // result matches what it can know.
        std::vector<zvAabb> boxes(handles.size());
        for (size_t i = 0; i < handles.size(); i++)
        {
            bp.getAabb(handles[i], boxes[i]);
        }
        PairSet out;
        for (size_t i = 0; i < handles.size(); i++)
        {
            // Starting at i + 1 visits each pair once, 6 tests for 4 handles. A handle listed
            // twice would be paired with itself.
            for (size_t j = i + 1; j < handles.size(); j++)
            {
                if (overlaps(boxes[i], boxes[j]))
                {
                    out.insert(key(handles[i], handles[j]));
                }
            }
        }
        return out;
    }
} // namespace zvBpTest
