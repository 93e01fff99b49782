#pragma once

// What the triangulating face cutter keeps on its triangulator: per
// constrained edge the kinds of loop that ran along it (one bit per kind),
// per kind how many more of its loops lie left of the edge than right of it,
// and, for a face-boundary edge, the boundary edge it came from; per triangle
// the kinds of loop around it. An edge's data lives on one half-edge only,
// the one whose start vertex is smaller (x, then y).

#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

struct zvaiRuntimeTriangulatorEdgeData
{
    enum Sets : zvUint32
    {
        SET_FACE = 0x1,
        /// Painter slot m (0..13) uses bit m + 1.
        SET_MATERIAL_FIRST = 0x2,
        SET_MATERIAL_LAST = 0x4000,
        SET_CUT = 0x8000
    };
    /// Until a value is merged.
    static constexpr zvInt32 UNSET_INDEX = zvInt32(0xCDCDCDCDu);

    zvaiRuntimeTriangulatorEdgeData() : m_index(UNSET_INDEX), m_sets(0)
    {
        for (zvInt8& w : m_winding)
        {
            w = 0;
        }
    }
    /// set is 0 or one of the bits above; the loop's inside is on the left of the half-edge given it.
    zvaiRuntimeTriangulatorEdgeData(zvInt32 index, zvUint32 set);

    /// The first loop with a non-empty set names the edge; the sets accumulate.
    bool merge(const zvaiRuntimeTriangulatorEdgeData& other)
    {
        if (m_sets == 0)
        {
            m_index = other.m_index;
        }
        m_sets |= other.m_sets;
        for (int k = 0; k < 16; k++)
        {
            m_winding[k] = zvInt8(m_winding[k] + other.m_winding[k]);
        }
        return true;
    }
    /// The same value seen from the other half-edge.
    zvaiRuntimeTriangulatorEdgeData flipped() const
    {
        zvaiRuntimeTriangulatorEdgeData d = *this;
        for (int k = 0; k < 16; k++)
        {
            d.m_winding[k] = zvInt8(-m_winding[k]);
        }
        return d;
    }
    /// The sets the edge bounds: more of their loops on one side than on the other.
    zvUint32 getBoundarySets() const
    {
        zvUint32 sets = 0;
        for (int k = 0; k < 16; k++)
        {
            sets |= m_winding[k] != 0 ? (1u << k) : 0u;
        }
        return sets;
    }
    bool operator==(const zvaiRuntimeTriangulatorEdgeData& o) const
    {
        return m_index == o.m_index && m_sets == o.m_sets;
    }

    /// Face edge number for the face loop, -1 for a cut loop, -2 for a painter.
    zvInt32 m_index;
    zvUint32 m_sets;
    /// Per set, its loops on the left of the half-edge holding the value less those on its right.
    zvInt8 m_winding[16];
};

/// The triangle payload with the loops' set mask the flood writes.
struct zvaiRuntimeTriangulatorTriangleBase : zvgpTriangulatorBase::TriangleBase
{
    zvUint16 m_sets = 0;
};

/// 15-bit coordinates (0..32767) with a 2 x 2 location grid.
typedef zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                             zvaiRuntimeTriangulatorTriangleBase, zvaiRuntimeTriangulatorEdgeData,
                             zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 1, 15, 0>
    zvaiRuntimeTriangulator;

extern template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                           zvaiRuntimeTriangulatorTriangleBase, zvaiRuntimeTriangulatorEdgeData,
                                           zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 1, 15, 0>;

namespace zvaiRuntimeTriangulatorUtil
{
    /// Moves every edge's data onto its canonical half-edge, merging what sat on the other half after
    /// what the canonical half held; run after each loop, so earlier loops still name shared edges.
    void gatherOnCanonicalSides(zvaiRuntimeTriangulator& triangulator);
} // namespace zvaiRuntimeTriangulatorUtil
