#pragma once

// Closed polyhedra as outward-facing planar polygons, for the solid and
// cells tree tests and benchmarks: boxes and convex bodies on a planes
// collection of scale 1, so that world and grid coordinates agree.

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zvTest
{
    struct PlanarBody
    {
        typedef zvcdPlanarGeometryPrimitives::Plane Plane;
        typedef zvUint32 PolygonId;

        PlanarBody() : m_planes(new zvcdPlanarGeometryPlanesCollection()), m_geometry(ZV_NULL)
        {
            m_planes->setPositionScale(1.0f);
            m_geometry = new zvcdPlanarGeometry(m_planes);
        }
        ~PlanarBody()
        {
            m_geometry->removeReference();
            m_planes->removeReference();
        }
        PlanarBody(const PlanarBody&) = delete;
        PlanarBody& operator=(const PlanarBody&) = delete;

        /// The id of nx x + ny y + nz z + w = 0 (gcd-reduced), flipped when the
        /// collection holds its opposite; a new plane otherwise.
        zvUint32 addPlane(zvInt64 nx, zvInt64 ny, zvInt64 nz, __int128 w)
        {
            zvInt64Vector4 n;
            n.set(nx, ny, nz, 0);
            zvSimdInt128 o;
            o.setU128((unsigned __int128)w);
            Plane p;
            p.setExactEquation(n, o, true);
            Plane q;
            q.setOpposite(p);
            for (int i = 0; i < m_planes->getNumPlanes(); i++)
            {
                const Plane& s = m_planes->getPlane(i);
                if (same(s, p))
                {
                    return zvUint32(i);
                }
                if (same(s, q))
                {
                    return zvUint32(i) | zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG;
                }
            }
            m_planes->accessPlanes().pushBack(p);
            return zvUint32(m_planes->getNumPlanes() - 1);
        }

        /// A polygon on the support plane bounded by the planes in corner order.
        PolygonId addPolygon(zvUint32 support, const std::vector<zvUint32>& bounds)
        {
            const int n = int(bounds.size());
            const PolygonId id = m_geometry->getPolygons()->addPolygon(support, 0, n);
            zvcdPlanarGeometryPolygonCollection::Polygon polygon = m_geometry->getPolygons()->getPolygon(id);
            polygon.setPosCellId(0);
            polygon.setNegCellId(0);
            for (int k = 0; k < n; k++)
            {
                polygon.setBoundaryPlaneId(k, bounds[k]);
                polygon.setVertexId(k, zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
            }
            m_geometry->computePolygonVertices(id);
            m_polygons.push_back(id);
            return id;
        }

        /// The six faces of [lo, hi], corners in the domain faces' order;
        /// inward faces (a cavity's) on the flipped planes, corners reversed.
        /// Only the faces whose bit (+x, -x, +y, -y, +z, -z) is in faceMask are added.
        void addBox(const int (&lo)[3], const int (&hi)[3], bool inward = false, int faceMask = 63)
        {
            zvUint32 f[6];
            for (int a = 0; a < 3; a++)
            {
                zvInt64 n[3] = {0, 0, 0};
                n[a] = 1;
                f[2 * a] = addPlane(n[0], n[1], n[2], -__int128(hi[a]));
                f[2 * a + 1] = addPlane(-n[0], -n[1], -n[2], __int128(lo[a]));
            }
            static const int kFace[6][4] = {{3, 5, 2, 4}, {3, 4, 2, 5}, {5, 1, 4, 0},
                                            {5, 0, 4, 1}, {3, 0, 2, 1}, {3, 1, 2, 0}};
            for (int b = 0; b < 6; b++)
            {
                if (!(faceMask & (1 << b)))
                {
                    continue;
                }
                if (inward)
                {
                    addPolygon(f[b] ^ zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG,
                               {f[kFace[b][3]], f[kFace[b][2]], f[kFace[b][1]], f[kFace[b][0]]});
                }
                else
                {
                    addPolygon(f[b], {f[kFace[b][0]], f[kFace[b][1]], f[kFace[b][2]], f[kFace[b][3]]});
                }
            }
        }

        /// The faces of the convex body behind all the planes (which must bound
        /// a body inside the domain): each plane's domain face clipped by the others.
        void addConvexBody(const std::vector<zvUint32>& planeIds)
        {
            const int m = int(planeIds.size());
            for (int i = 0; i < m; i++)
            {
                std::vector<zvUint32> clip;
                for (int j = 0; j < m; j++)
                {
                    if (j != i)
                    {
                        clip.push_back(planeIds[j]);
                    }
                }
                addClippedPolygon(planeIds[i], clip, 0);
            }
        }

        /// The tangent planes of a sphere, normals spiralling over it evenly.
        std::vector<zvUint32> addSpherePlanes(int n, double centre, double radius)
        {
            std::vector<zvUint32> planes;
            for (int i = 0; i < n; i++)
            {
                const double z = 1.0 - (2.0 * i + 1.0) / n;
                const double r = std::sqrt(1.0 - z * z), phi = 2.399963229728653 * i;
                const zvInt64 nx = std::llround(r * std::cos(phi) * 20000.0),
                              ny = std::llround(r * std::sin(phi) * 20000.0), nz = std::llround(z * 20000.0);
                const double len = std::sqrt(double(nx * nx + ny * ny + nz * nz));
                const double w = -(double(nx + ny + nz) * centre + radius * len);
                planes.push_back(addPlane(nx, ny, nz, __int128(std::llround(w))));
            }
            return planes;
        }

        /// A polygon of the material on the support plane: its domain face
        /// clipped behind the planes; 0 when nothing is left.
        PolygonId addClippedPolygon(zvUint32 support, const std::vector<zvUint32>& clip, zvUint32 material)
        {
            static const zvUint32 kFace[6][4] = {{3, 5, 2, 4}, {3, 4, 2, 5}, {5, 1, 4, 0},
                                                 {5, 0, 4, 1}, {3, 0, 2, 1}, {3, 1, 2, 0}};
            Plane p;
            m_planes->getPlane(support, p);
            zvInt64Vector4 n;
            p.getExactNormal(n);
            const zvInt64 c[3] = {n.getComponent<0>(), n.getComponent<1>(), n.getComponent<2>()};
            int axis = 0;
            for (int a = 1; a < 3; a++)
            {
                if ((c[a] < 0 ? -c[a] : c[a]) > (c[axis] < 0 ? -c[axis] : c[axis]))
                {
                    axis = a;
                }
            }
            const int face = 2 * axis + (c[axis] < 0 ? 1 : 0);
            std::vector<zvUint32> bufA(clip.size() + 4), bufB(clip.size() + 4);
            for (int k = 0; k < 4; k++)
            {
                bufA[k] = kFace[face][k];
            }
            zvUint32* a = bufA.data();
            zvUint32* b = bufB.data();
            const int d = m_geometry->clipPolygonBounds(support, a, b, 4, clip.data(), int(clip.size()));
            if (d < 3)
            {
                return 0;
            }
            const PolygonId id = addPolygon(support, std::vector<zvUint32>(b, b + d));
            m_geometry->getPolygons()->getPolygon(id).setMaterialId(material);
            return id;
        }

        /// The sorted distinct support plane indices of the polygons.
        zvArray<zvUint32> supportPlanes() const
        {
            zvArray<PolygonId> ids = polygonIds();
            zvArray<int> indices;
            m_geometry->collectPolygonPlanes(ids, indices, false);
            zvArray<zvUint32> out;
            for (int i = 0; i < indices.getSize(); i++)
            {
                out.pushBack(zvUint32(indices[i]));
            }
            return out;
        }
        zvArray<PolygonId> polygonIds() const
        {
            zvArray<PolygonId> out;
            for (PolygonId id : m_polygons)
            {
                out.pushBack(id);
            }
            return out;
        }

        /// The enclosed volume of the listed polygons from their double corners.
        double volume(const std::vector<PolygonId>& ids) const { return volumeOf(*m_geometry, ids); }
        static double volumeOf(const zvcdPlanarGeometry& geometry, const std::vector<PolygonId>& ids)
        {
            const zvcdPlanarGeometryPlanesCollection* planes = geometry.getPlanesCollection();
            double v = 0.0;
            for (PolygonId id : ids)
            {
                const auto polygon = geometry.getPolygons()->getPolygon(id);
                const int n = geometry.getPolygons()->getNumBoundaryPlanes(id);
                std::vector<zvVector4d> c(n);
                for (int k = 0; k < n; k++)
                {
                    Plane t[3];
                    planes->getPlane(polygon.getSupportPlaneId(), t[0]);
                    planes->getPlane(polygon.getBoundaryPlaneId((k + n - 1) % n), t[1]);
                    planes->getPlane(polygon.getBoundaryPlaneId(k), t[2]);
                    zvcdPlanarGeometry::approximateVertex(t, c[k]);
                }
                for (int k = 1; k + 1 < n; k++)
                {
                    v += signedTetra(c[0], c[k], c[k + 1]);
                }
            }
            return v;
        }
        double volume() const { return volume(m_polygons); }

        /// Six times the volume of the tetrahedron (origin, a, b, c), divided by six.
        static double signedTetra(const zvVector4d& a, const zvVector4d& b, const zvVector4d& c)
        {
            const double ax = a.getComponent<0>(), ay = a.getComponent<1>(), az = a.getComponent<2>();
            const double bx = b.getComponent<0>(), by = b.getComponent<1>(), bz = b.getComponent<2>();
            const double cx = c.getComponent<0>(), cy = c.getComponent<1>(), cz = c.getComponent<2>();
            return (ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx)) / 6.0;
        }

        static bool same(const Plane& a, const Plane& b)
        {
            for (int k = 0; k < 4; k++)
            {
                if (a.m_iEqn[k] != b.m_iEqn[k])
                {
                    return false;
                }
            }
            return true;
        }

        zvcdPlanarGeometryPlanesCollection* m_planes;
        zvcdPlanarGeometry* m_geometry;
        std::vector<PolygonId> m_polygons;
    };

    /// The solid bounded by every polygon of the geometry (a closed boundary
    /// facing out), built on a copy: the builder leaves cut pieces behind. The caller owns it.
    inline zvcdPlanarSolid* planarSolidOfBoundary(const zvcdPlanarGeometry& geometry)
    {
        zvArray<zvUint32> ids;
        geometry.collectAllPolygons(ids);
        zvArray<int> indices;
        geometry.collectPolygonPlanes(ids, indices, false);
        zvArray<zvUint32> planeIds;
        for (int i = 0; i < indices.getSize(); i++)
        {
            planeIds.pushBack(zvUint32(indices[i]));
        }
        zvcdPlanarGeometry* scratch = zvcdPlanarGeometry::createCopy(geometry);
        zvcdPlanarSolid* solid = new zvcdPlanarSolid(geometry.getPlanesCollection());
        zvPseudoRandomGenerator rng(13);
        solid->buildFromBoundaryPolygons(scratch, rng, planeIds, ids, false);
        scratch->removeReference();
        return solid;
    }

    /// Two boxes apart, 1,000 and 1,200 in volume, on the body, and the solid of its boundary (the caller's).
    inline zvcdPlanarSolid* twoBoxesSolid(PlanarBody& body)
    {
        const int lo0[3] = {0, 0, 0}, hi0[3] = {10, 10, 10}, lo1[3] = {20, 0, 0}, hi1[3] = {30, 12, 10};
        body.addBox(lo0, hi0);
        body.addBox(lo1, hi1);
        return planarSolidOfBoundary(*body.m_geometry);
    }

    /// The volume of the solid's IN cells, from cells without connectivity
    /// (each owning its polygons, facing out of it); rewrites the nodes' data words.
    inline double planarSolidVolume(zvcdPlanarSolid* solid)
    {
        if (solid == ZV_NULL || !solid->isValid())
        {
            return 0.0;
        }
        zvcdPlanarGeometry* geometry = new zvcdPlanarGeometry(solid->getPlanesCollection());
        zvcdConvexCellsTree3D* tree = new zvcdConvexCellsTree3D(geometry, false);
        tree->buildFromSolid(solid);
        zvArray<zvUint32> cells;
        tree->collectSolidLeafCells(cells);
        double v = 0.0;
        for (int i = 0; i < cells.getSize(); i++)
        {
            std::vector<zvUint32> ids;
            const int n = tree->getCells()->getNumBoundaryPolygons(cells[i]);
            for (int k = 0; k < n; k++)
            {
                ids.push_back(tree->getCells()->getCell(cells[i]).getBoundaryPolygonId(k));
            }
            v += PlanarBody::volumeOf(*geometry, ids);
        }
        tree->removeReference();
        geometry->removeReference();
        return v;
    }

    /// The volume enclosed by every polygon of the geometry.
    inline double planarGeometryVolume(const zvcdPlanarGeometry* geometry)
    {
        if (geometry == ZV_NULL)
        {
            return 0.0;
        }
        zvArray<zvUint32> ids;
        geometry->collectAllPolygons(ids);
        return PlanarBody::volumeOf(*geometry, std::vector<zvUint32>(ids.begin(), ids.end()));
    }
} // namespace zvTest
