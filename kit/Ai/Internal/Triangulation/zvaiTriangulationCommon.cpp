/*
 * Builds the record a constraint loop leaves on a triangulation edge, and brings the records of an
 * edge's two halves together on one of them. A record made for a set starts with one loop on its
 * left. Gathering negates what lay on the other half before adding it, so loops on opposite sides
 * cancel in the winding while their set bits remain.
 */
#include <Ai/Internal/Triangulation/zvaiTriangulationCommon.h>

zvaiRuntimeTriangulatorEdgeData::zvaiRuntimeTriangulatorEdgeData(zvInt32 index, zvUint32 set)
    : m_index(index), m_sets(set)
{
    for (int k = 0; k < 16; k++)
    {
        // Set 0x4 gives m_winding[2] = 1 and zeros elsewhere; set 0 leaves all sixteen at zero.
        m_winding[k] = zvInt8((set >> k) & 1u);
    }
    ZV_ASSERT(0x6A1D3C01, set == 0 || (set & (set - 1)) == 0, "zvNextPowerOf2(set) == set");
    ZV_ASSERT(0x6A1D3C02, set <= SET_CUT, "set <= SET_CUT");
}

// The face cutter's instance, compiled once here: the geometry library cannot see the AI edge data.
template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                    zvaiRuntimeTriangulatorTriangleBase, zvaiRuntimeTriangulatorEdgeData,
                                    zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 1, 15, 0>;

namespace zvaiRuntimeTriangulatorUtil
{
    void gatherOnCanonicalSides(zvaiRuntimeTriangulator& triangulator)
    {
        typedef zvaiRuntimeTriangulator::Edge Edge;
        typedef zvaiRuntimeTriangulator::Mesh Mesh;
        for (zvaiRuntimeTriangulator::Triangle* t = triangulator.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                // A naked edge has no twin to take its data, so it keeps it whichever way it
                // points.
                if (e.isNaked() || !t->m_edgeData[i].m_present || Mesh::isMaster(e))
                {
                    continue;
                }
                // Copied before the slot goes: merging below may reuse the storage of neither.
                const zvaiRuntimeTriangulatorEdgeData moved = t->m_edgeData[i].m_data.get().flipped();
                t->m_edgeData[i].m_data.destroy();
                t->m_edgeData[i].m_present = false;
                const Edge twin = e.link();
                zvgpTriangulatorBase::DenseSlot<zvaiRuntimeTriangulatorEdgeData>& slot =
                    twin.m_triangle->m_edgeData[twin.m_index];
                if (!slot.m_present)
                {
                    // A fresh slot has m_sets 0, so the merge adopts the moved index too.
                    slot.m_data.construct();
                    slot.m_present = true;
                }
                slot.m_data.get().merge(moved);
            }
        }
    }
} // namespace zvaiRuntimeTriangulatorUtil
