#pragma once

// Sweeps an edge geometry along a vector into a closed solid: the source
// faces (front caps), a translated copy of each (back caps) and one quad
// side face per silhouette edge. Nav-mesh generation extrudes the geometry
// around each walkable triangle this way before subtracting it, reusing one
// work record for every triangle.

#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Internal/Boolean/zvaiUniqueEdges.h>
#include <Common/Base/Container/BitField/zvBitField.h>

/// Work record of the extrusions; every array is reused between calls.
class zvaiGeometryExtrudeUtil
{
public:
    /// Compact output numbers for the source vertices actually used.
    class IndexMap
    {
    public:
        IndexMap() = default;
        ~IndexMap() { m_map.clearAndDeallocate(); }
        void clear()
        {
            m_map.clear();
            m_numIndices = 0;
        }
        /// n entries, all unassigned.
        zvResult init(int n);
        ZV_FORCE_INLINE int getOrAssign(int i)
        {
            int& m = m_map[i];
            if (m < 0)
            {
                m = m_numIndices++;
            }
            return m;
        }
        ZV_FORCE_INLINE int getNumIndices() const { return m_numIndices; }

        zvInt32 m_numIndices = 0;
        /// Per source vertex, -1 while unassigned.
        zvArray<zvInt32> m_map;
    };

    zvaiGeometryExtrudeUtil() = default;
    ~zvaiGeometryExtrudeUtil();
    zvaiGeometryExtrudeUtil(const zvaiGeometryExtrudeUtil&) = delete;
    zvaiGeometryExtrudeUtil& operator=(const zvaiGeometryExtrudeUtil&) = delete;

    zvaiFaceEdges m_faceEdges;
    zvaiUniqueEdges m_uniqueEdges;
    /// Per source face: set when it faces against (or across) the extrusion.
    zvBitField m_forwardFaces;
    zvArray<zvInt32> m_backFaceMap;
    IndexMap m_frontVertexMap;
    IndexMap m_backVertexMap;
    /// Per unique edge its side-face number, -1 for none.
    zvArray<zvInt32> m_edgeToSideFaceMap;
    zvArray<zvInt32> m_edgeFaces;
};

struct zvaiEdgeGeometryExtrudeUtil
{
    /// Appends the extruded solid of source to destination (pass it without
    /// edges); its vertices and faces are overwritten.
    static zvResult extrude(zvaiGeometryExtrudeUtil& work, const zvaiEdgeGeometry& source, const zvVector4f& extrusion,
                            zvaiEdgeGeometry& destination);
    /// extrude with a work record of its own.
    static zvResult extrudeWithTempData(const zvaiEdgeGeometry& source, const zvVector4f& extrusion,
                                        zvaiEdgeGeometry& destination);
    /// The older variant: only forward faces as front caps, backward faces
    /// moved to the extruded position, vertices numbered compactly.
    static zvResult silhouetteExtrudeDeprecated(zvaiGeometryExtrudeUtil& work, const zvaiEdgeGeometry& source,
                                                const zvVector4f& extrusion, zvaiEdgeGeometry& destination);
    /// Fewer than two faces, or two that differ in their forward bit.
    static bool isSilhouetteEdge(const zvArray<zvInt32>& edgeFaces, const zvBitField& forwardFaces);
    static void copyMappedVertices(zvArray<zvVector4f>& verticesOut, int base, const zvArray<zvVector4f>& vertices,
                                   const zvaiGeometryExtrudeUtil::IndexMap& indexMap, const zvVector4f& offset);
};
