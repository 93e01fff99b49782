#pragma once

// FNV-1a hashes of planar results as the kit stores them, so a faster
// boolean or solid build shows it gives the same answer bit for bit.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

#include <cstddef>

namespace zvBench
{
    struct PlanarHash
    {
        zvUint64 m_h = 1469598103934665603ull;
        void add(const void* p, size_t n)
        {
            const unsigned char* b = static_cast<const unsigned char*>(p);
            for (size_t i = 0; i < n; i++)
                m_h = (m_h ^ b[i]) * 1099511628211ull;
        }
        void addWord(zvUint32 w) { add(&w, sizeof(w)); }
        /// 52 bits, which a counter prints exactly.
        double value() const { return double(m_h & ((zvUint64(1) << 52) - 1)); }

        /// Each polygon's material, support and boundary planes and cached
        /// vertex positions, then every plane's exact equation.
        void addGeometry(const zvcdPlanarGeometry& g)
        {
            zvArray<zvUint32> ids;
            g.collectAllPolygons(ids);
            zvcdPlanarGeometryPolygonCollection& polys = *g.getPolygons();
            for (int i = 0; i < ids.getSize(); i++)
            {
                const zvcdPlanarGeometryPolygonCollection::Polygon poly = polys.getPolygon(ids[i]);
                const int n = polys.getNumBoundaryPlanes(ids[i]);
                addWord(poly.getMaterialId());
                addWord(poly.getSupportPlaneId());
                for (int k = 0; k < n; k++)
                {
                    addWord(poly.getBoundaryPlaneId(k));
                    const zvUint32 v = poly.getVertexId(k);
                    if (g.getVertices() && int(v) < g.getVertices()->getSize())
                        add(&(*g.getVertices())[int(v)], 3 * sizeof(double));
                    else
                        addWord(v);
                }
            }
            const zvcdPlanarGeometryPlanesCollection& planes = *g.getPlanesCollection();
            for (int i = 0; i < planes.getNumPlanes(); i++)
                add(planes.getPlane(i).m_iEqn, sizeof(planes.getPlane(i).m_iEqn));
        }

        /// Every allocated node's links, plane, data word and type.
        void addSolid(const zvcdPlanarSolid& s)
        {
            addWord(s.getRootNodeId());
            const zvcdPlanarSolid::NodeStorage& nodes = *s.getNodes();
            for (int i = 0; i < nodes.getSize(); i++)
            {
                const zvcdPlanarSolid::Node& node = nodes[i];
                if (!node.isAllocated())
                    continue;
                const zvUint32 w[6] = {node.m_parent,  node.m_left, node.m_right,
                                       node.m_planeId, node.m_data, node.m_typeAndFlags};
                add(w, sizeof(w));
            }
        }
    };
} // namespace zvBench
