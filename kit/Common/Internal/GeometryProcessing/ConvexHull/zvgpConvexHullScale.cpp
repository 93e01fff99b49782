/*
 * Grows or shrinks a convex hull in place by a distance and rebuilds it from the moved geometry.
 * Method 0 moves the vertices along rays from a centre point, while methods 1 and 2 shift the face
 * planes along their normals; method 2 first reduces the offset where small faces or sharp corners
 * ask for it. After a shrink, the new vertices are compared with a copy of the old ones, and the
 * hull may be rebuilt from that copy or thinned to the old vertex count. The old mesh and planes
 * must be read before a rebuild starts, because the rebuild replaces them.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <cmath>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    typedef zvgpConvexHullImpl::Edge ImplEdge;

    // Uses x, y and z only, so a plane offset or leftover value in w does not disturb the length.
    ZV_FORCE_INLINE zvReal length3(const zvVector4f& v)
    {
        return std::sqrt(v.lengthSquared<3>().getReal());
    }

    // Zeroes w so that sums of these products stay pure directions.
    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        c.setComponent<3>(0.0f);
        return c;
    }

    /// Up to three planes meeting at a vertex, kept as well conditioned as possible.
    struct PlaneTriple
    {
        // Slots fill from the front and -1 marks a free one; the determinants mean nothing until
        // the count reaches 3.
        int m_count = 0;
        int m_planes[3] = {-1, -1, -1};
        // Signed, so it depends on the slot order. The corner estimate multiplies by it, while
        // m_absDet serves for comparing how well spread the normals are.
        zvReal m_det = 0.0f;
        zvReal m_absDet = 0.0f;
    };

    // Triple product of three plane normals: 1 or -1 for perpendicular unit normals, 0 when the
    // normals lie in one common plane and the planes have no single meeting point.
    zvReal tripleDet(const zvArray<zvVector4f>& planes, int a, int b, int c)
    {
        return cross3(planes[a], planes[b]).dot<3>(planes[c]).getReal();
    }

    // Takes the first three distinct planes as they come, then lets a further plane replace one of
    // them if that raises the absolute determinant.
    void offerPlane(PlaneTriple& t, const zvArray<zvVector4f>& planes, int plane)
    {
        for (int i = 0; i < t.m_count; i++)
        {
            if (t.m_planes[i] == plane)
            {
                return;
            }
        }
        if (t.m_count < 2)
        {
            t.m_planes[t.m_count++] = plane;
            return;
        }
        if (t.m_count == 2)
        {
            t.m_planes[2] = plane;
            t.m_count = 3;
            t.m_det = tripleDet(planes, t.m_planes[0], t.m_planes[1], t.m_planes[2]);
            t.m_absDet = std::fabs(t.m_det);
            return;
        }
        // The first slot that improves the determinant takes the plane. Later trials would then
        // hold the same plane twice, which gives a determinant of about zero, so at most one slot
        // changes per call.
        for (int slot = 0; slot < 3; slot++)
        {
            int trial[3] = {t.m_planes[0], t.m_planes[1], t.m_planes[2]};
            trial[slot] = plane;
            const zvReal det = tripleDet(planes, trial[0], trial[1], trial[2]);
            if (std::fabs(det) > t.m_absDet)
            {
                t.m_planes[slot] = plane;
                t.m_det = det;
                t.m_absDet = std::fabs(det);
            }
        }
    }

    // Rebuilds the hull from positions, keeping its dimension: a flat hull goes through the planar
    // builder with its own projection plane.
    void buildPositions(zvgpConvexHull& hull, const zvArray<zvVector4f>& points, int dimension)
    {
        // This is a view onto the array, not a copy, so points has to outlive the build call.
        const zvStridedVertices strided(reinterpret_cast<const zvFloat32*>(points.begin()), points.getSize(),
                                        int(sizeof(zvVector4f)));
        const zvgpConvexHull::BuildConfig config = hull.getConfiguration();
        if (dimension == 2)
        {
            const zvVector4f plane = hull.getProjectionPlane();
            hull.buildPlanar(strided, plane, config);
        }
        else
        {
            hull.build(strided, config);
        }
    }
} // namespace

// Returns the offset g after limiting, which can be smaller in size than the one asked for. The
// early returns of 0 all come before the first build call, so the hull's shape is unchanged there.
zvReal zvgpConvexHull::absoluteScale(zvReal offset, const AbsoluteScaleConfig& config)
{
    if (!m_data)
    {
        return 0.0f;
    }
    m_data->checkIndices();
    ZV_ASSERT(0x544122, config.m_minComDistance > 0.0f, "minComDistance must be positive");
    if (config.m_scaleMethod < 0 || config.m_scaleMethod > 2)
    {
        // Claiming an offset that was never applied would mislead callers that size around it.
        return 0.0f;
    }
    // Refers to the hull as it was before the rebuild. The checks after the rebuild go through
    // m_data again.
    const zvgpConvexHullImpl& data = *m_data;
    const zvVector4f c = data.m_hasMassProperties ? data.m_centerOfMass : getCentroid();
    zvReal g = offset;
    const int dimension = data.m_dimension;
    zvArray<zvVector4f> kept;
    // Copy of the old vertices, used after a shrink to restore the shape or to choose which new
    // vertices to keep.
    fetchPositions(INTERNAL_VERTICES, kept);
    const int n0 = kept.getSize();
    zvAabb b0;
    b0.setEmpty();
    for (int i = 0; i < n0; i++)
    {
        b0.m_min.setMin(b0.m_min, kept[i]);
        b0.m_max.setMax(b0.m_max, kept[i]);
    }
    const zvReal minCom = config.m_minComDistance;

    if (config.m_scaleMethod == 0)
    {
        zvArray<zvVector4f> points;
        if (g < 0.0f)
        {
            // A shrink may not exceed the distance from the centre to the nearest vertex: with
            // offset -5 and nearest 2, g becomes -2. Otherwise that vertex would be asked to pass
            // through the centre.
            zvReal nearest = 3.40282e38f;
            for (const ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
            {
                zvVector4f d;
                d.setSub(v->m_source, c);
                nearest = zvMin2(nearest, length3(d));
            }
            g = -zvMin2(-g, nearest);
        }
        for (const ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            zvVector4f d;
            d.setSub(v->m_source, c);
            d.setComponent<3>(0.0f);
            const zvReal len = length3(d);
            if (len > minCom)
            {
                // The new distance is floored at minCom, so a vertex stays on its own side of the
                // centre. With len 2, g -1.95 and minCom 0.1 the vertex ends at 0.1, not 0.05.
                const zvReal u = zvMax2(len + g, minCom);
                zvVector4f p;
                p.setAddMul(c, d, zvSimdReal(u / len));
                p.setComponent<3>(0.0f);
                points.pushBack(p);
            }
            else
            {
                // Too close to the centre for a reliable direction, and dividing by len could blow
                // up, so the vertex stays where it is.
                points.pushBack(v->m_source);
            }
        }
        buildPositions(*this, points, dimension);
        points.clearAndDeallocate();
    }
    else
    {
        const zvArray<zvVector4f>& planes = data.m_planes;
        const int numPlanes = planes.getSize();
        if (config.m_scaleMethod == 2)
        {
            // Strength of the corner limit: 0 switches it off, 1 applies it in full.
            const zvReal clamp = zvMin2(zvMax2(config.m_clampDistance, 0.0f), 1.0f);
            zvReal m = 0.0f;
            bool large = false;
            if (g < 0.0f && numPlanes > 0)
            {
                zvReal thinnest = 3.40282e38f;
                for (int i = 0; i < numPlanes; i++)
                {
                    thinnest = zvMin2(thinnest, -getMinimumProjection(planes[i]).getReal());
                }
                // A shrink counts as large beyond a quarter of the smallest negated projection.
                // With thinnest 4, m is 1, so offset -1.5 is large and -0.5 is not.
                m = 0.25f * thinnest;
                large = g < -m;
            }
            if (large || clamp > 0.0f)
            {
                zvArray<PlaneTriple> triples;
                // One entry per vertex, filled by m_index below and later read by list position,
                // so the two numberings must agree.
                triples.setSize(data.m_mesh.m_vertices.getSize());
                for (int i = 0; i < triples.getSize(); i++)
                {
                    triples[i] = PlaneTriple();
                }
                // Starts at the requested size and can only go down as faces set tighter limits.
                zvReal h = std::fabs(g);
                for (const ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t; t = t->next)
                {
                    int numCreases = 0;
                    zvReal lengths[3], creaseLengths[3];
                    for (int k = 0; k < 3; k++)
                    {
                        const ImplEdge e(const_cast<ImplTriangle*>(t), k);
                        const ImplEdge other = e.link();
                        zvVector4f d;
                        d.setSub(e.end()->m_source, e.start()->m_source);
                        lengths[k] = length3(d);
                        // An edge is a crease when its neighbour lies on another plane. Inner
                        // edges of a triangulated flat face do not limit the shrink.
                        if (other.isValid() && other.m_triangle->m_planeIndex != t->m_planeIndex)
                        {
                            creaseLengths[numCreases++] = lengths[k];
                        }
                        const int vi = e.start()->m_index;
                        if (vi >= 0 && vi < triples.getSize() && t->m_planeIndex >= 0 && t->m_planeIndex < numPlanes)
                        {
                            offerPlane(triples[vi], planes, t->m_planeIndex);
                        }
                    }
                    if (large && numCreases > 0)
                    {
                        // Heron's formula with s as half the perimeter. Rounding can push the
                        // product of a sliver below zero, hence the test before the root;
                        // triangles of tiny area are left out, as they would force the limit to
                        // almost nothing.
                        const zvReal s = (lengths[0] + lengths[1] + lengths[2]) * 0.5f;
                        const zvReal prod = s * (s - lengths[0]) * (s - lengths[1]) * (s - lengths[2]);
                        const zvReal area = prod > 0.0f ? std::sqrt(prod) : 0.0f;
                        if (area >= 1e-5f)
                        {
                            zvReal limit;
                            if (numCreases == 1)
                            {
                                limit = creaseLengths[0];
                            }
                            else if (numCreases == 2)
                            {
                                // Half the triangle's height over its longer crease. For a 3-4-5
                                // triangle with creases 3 and 4 this is 6 / 4 = 1.5, where the
                                // height is 3.
                                limit = area / zvMax2(creaseLengths[0], creaseLengths[1]);
                            }
                            else
                            {
                                // Area over half the perimeter is the radius of the inscribed
                                // circle: 6 / 6 = 1 for a 3-4-5 triangle.
                                limit = area / s;
                            }
                            h = zvMin2(h, limit);
                        }
                    }
                }
                if (large)
                {
                    // Small faces can reduce the shrink, but not below m. With offset -3 and m 1,
                    // h 1.5 gives -1.5, while h 0.2 gives -1.
                    g = -zvMax2(h, m);
                }
                if (clamp > 0.0f)
                {
                    // Stays huge if no vertex has three usable planes; r then exceeds the current
                    // offset and g is left alone.
                    zvReal hc = 1.8446726e19f;
                    // The corner estimate uses the requested offset, not the g already reduced
                    // above.
                    const zvReal t = offset;
                    int vi = 0;
                    for (const ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next, vi++)
                    {
                        const PlaneTriple& tr = triples[vi < triples.getSize() ? vi : 0];
                        // Three planes with nearly dependent normals give no dependable meeting
                        // point, so such a vertex sets no limit.
                        if (tr.m_count < 3 || !(tr.m_absDet > 1.1920929e-7f))
                        {
                            continue;
                        }
                        const zvVector4f& na = planes[tr.m_planes[0]];
                        const zvVector4f& nb = planes[tr.m_planes[1]];
                        const zvVector4f& nc = planes[tr.m_planes[2]];
                        const zvVector4f bc = cross3(nb, nc), ca = cross3(nc, na), ab = cross3(na, nb);
                        // Meeting point of the three planes by Cramer's rule, still multiplied by
                        // the determinant. Leaving out the division keeps small determinants from
                        // magnifying errors.
                        zvVector4f detX;
                        detX.setMul(bc, zvSimdReal(-na.getComponent<3>()));
                        detX.setAddMul(detX, ca, zvSimdReal(-nb.getComponent<3>()));
                        detX.setAddMul(detX, ab, zvSimdReal(-nc.getComponent<3>()));
                        zvVector4f vdir;
                        vdir.setAdd(ab, bc);
                        vdir.setAdd(vdir, ca);
                        zvVector4f detP;
                        detP.setMul(v->m_source, zvSimdReal(tr.m_det));
                        // After these two steps vdir is the determinant times the path from the
                        // stored vertex to where the corner lands when its planes move out by one
                        // unit.
                        vdir.setAdd(vdir, detX);
                        vdir.setSub(vdir, detP);
                        vdir.setComponent<3>(0.0f);
                        const zvReal vl = length3(vdir);
                        zvVector4f q = v->m_source;
                        if (vl > 0.0f)
                        {
                            // Moves the vertex by the offset's length along that path. A negative
                            // determinant flips the direction, which the absolute value taken
                            // below evens out for a vertex lying on the plane.
                            q.setAddMul(q, vdir, zvSimdReal(t / vl));
                        }
                        q.setComponent<3>(0.0f);
                        // Plane shift that matches a vertex travel of the requested length. At a
                        // cube corner a travel of 0.3 along the diagonal moves 0.3 / 1.732 = 0.173
                        // away from the face.
                        hc = zvMin2(hc, std::fabs(na.dot<3>(q).getReal() + na.getComponent<3>()));
                    }
                    // Blends from the current size towards hc and is used only if smaller. With
                    // size 0.3, hc 0.173 and clamp 0.5, r is about 0.237.
                    const zvReal r = std::fabs(g) + (hc - std::fabs(g)) * clamp;
                    if (r < std::fabs(g))
                    {
                        g = g < 0.0f ? -r : r;
                    }
                }
                triples.clearAndDeallocate();
            }
            if (g == 0.0f)
            {
                kept.clearAndDeallocate();
                return 0.0f;
            }
        }
        if (g < 0.0f)
        {
            for (int i = 0; i < numPlanes; i++)
            {
                // The plane value at c is negative when c is inside, so this keeps each plane at
                // least minCom away from the centre. With c 2 behind a plane, minCom 0.1 and g -3,
                // g becomes -1.9.
                g = zvMax2(g, planes[i].dot<3>(c).getReal() + planes[i].getComponent<3>() + minCom);
            }
            // Some plane is already within minCom of the centre, so there is no room to shrink.
            if (g >= 0.0f)
            {
                kept.clearAndDeallocate();
                return 0.0f;
            }
        }
        zvArray<zvVector4f> newPlanes;
        newPlanes.reserve(numPlanes);
        for (int i = 0; i < numPlanes; i++)
        {
            const zvReal d = planes[i].dot<3>(c).getReal() + planes[i].getComponent<3>();
            zvVector4f p = planes[i];
            // Lowering w moves the plane outwards, so a negative g moves it in. The second term
            // again leaves the centre at least minCom behind the plane, even when growing: d -0.05
            // with minCom 0.1 pushes it out by at least 0.05.
            p.setComponent<3>(p.getComponent<3>() - zvMax2(g, d + minCom));
            newPlanes.pushBack(p);
        }
        // Copied because the builders below replace the data it is read from.
        const BuildConfig buildConfig = data.m_config;
        if (dimension == 2)
        {
            const zvVector4f projection = data.m_projectionPlane;
            buildPlanarFromPlanes(newPlanes.begin(), numPlanes, projection, buildConfig);
        }
        else if (numPlanes <= 16 || g >= 0.0f)
        {
            buildFromPlanes(newPlanes.begin(), numPlanes, buildConfig);
        }
        else
        {
            // One sphere per plane around its face, centred on the moved plane.
            zvArray<zvAabb> faceAabbs;
            faceAabbs.setSize(numPlanes);
            for (int i = 0; i < numPlanes; i++)
            {
                faceAabbs[i].setEmpty();
            }
            for (const ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                // A triangle without a valid plane index has no box to extend.
                if (t->m_planeIndex < 0 || t->m_planeIndex >= numPlanes)
                {
                    continue;
                }
                zvAabb& box = faceAabbs[t->m_planeIndex];
                for (int k = 0; k < 3; k++)
                {
                    box.m_min.setMin(box.m_min, t->vertices[k]->m_source);
                    box.m_max.setMax(box.m_max, t->vertices[k]->m_source);
                }
            }
            zvArray<zvVector4f> spheres;
            spheres.reserve(numPlanes);
            for (int i = 0; i < numPlanes; i++)
            {
                // A plane without triangles would leave an empty box, and no meaningful sphere
                // could be made from it.
                ZV_ASSERT(0x3498AA34, !faceAabbs[i].isEmpty(), "faceAabbs[i].isValid()");
                zvVector4f centre, half;
                centre.setAdd(faceAabbs[i].m_min, faceAabbs[i].m_max);
                centre.mul(zvSimdReal(0.5f));
                half.setSub(faceAabbs[i].m_max, faceAabbs[i].m_min);
                half.mul(zvSimdReal(0.5f));
                // Signed distance from the box centre to the moved plane; subtracting it along the
                // normal puts the centre on that plane.
                const zvReal dist = newPlanes[i].dot<3>(centre).getReal() + newPlanes[i].getComponent<3>();
                centre.setAddMul(centre, newPlanes[i], zvSimdReal(-dist));
                // The fourth component carries the radius: half the box diagonal, plus a little so
                // that it is not zero.
                centre.setComponent<3>(length3(half) + 1.1920929e-7f);
                spheres.pushBack(centre);
            }
            buildFromBoundedPlanes(newPlanes.begin(), spheres.begin(), numPlanes, buildConfig);
            spheres.clearAndDeallocate();
            faceAabbs.clearAndDeallocate();
        }
        newPlanes.clearAndDeallocate();
    }

    if (g < 0.0f)
    {
        bool restored = false;
        // A shrunk hull must lie within the old bounds. One coordinate outside the old box is
        // enough to reject the result.
        for (const ImplVertex* v = m_data->m_mesh.m_vertices.getFirst(); v && !restored; v = v->next)
        {
            const zvVector4f p = m_data->getInternalPosition(*v);
            for (int k = 0; k < 3; k++)
            {
                if (p.getComponent(k) < b0.m_min.getComponent(k) || p.getComponent(k) > b0.m_max.getComponent(k))
                {
                    restored = true;
                }
            }
        }
        // Rejected or empty results are replaced by a rebuild from the old vertices.
        if (restored || m_data->m_mesh.m_vertices.getSize() == 0)
        {
            buildPositions(*this, kept, dimension);
        }
        else if (m_data->m_mesh.m_vertices.getSize() > n0)
        {
            // The shrink added vertices: keep only those nearest the old ones.
            zvArray<const ImplVertex*> chosen;
            // With 8 old and 10 new vertices this picks at most 8, fewer when two old vertices
            // share the same nearest new one.
            for (int i = 0; i < n0; i++)
            {
                const ImplVertex* best = ZV_NULL;
                zvReal bestD2 = 3.40282e38f;
                for (const ImplVertex* v = m_data->m_mesh.m_vertices.getFirst(); v; v = v->next)
                {
                    zvVector4f d;
                    d.setSub(m_data->getInternalPosition(*v), kept[i]);
                    const zvReal d2 = d.lengthSquared<3>().getReal();
                    if (d2 < bestD2)
                    {
                        bestD2 = d2;
                        best = v;
                    }
                }
                ZV_ASSERT(0x47DF14F5, best != ZV_NULL, "vertexIndex != -1");
                // A repeated pick is dropped so that no position is passed to the builder twice
                // for the same vertex.
                if (best && chosen.indexOf(best) < 0)
                {
                    chosen.pushBack(best);
                }
            }
            zvArray<zvVector4f> points;
            for (int i = 0; i < chosen.getSize(); i++)
            {
                // Positions are copied out first, because chosen points into the mesh that the
                // next build replaces.
                points.pushBack(m_data->getInternalPosition(*chosen[i]));
            }
            chosen.clearAndDeallocate();
            buildPositions(*this, points, dimension);
            points.clearAndDeallocate();
        }
    }
    kept.clearAndDeallocate();
    // The shape has changed, so the mass properties and indices are derived anew from the final
    // vertices.
    buildMassProperties();
    buildIndices(0.99999f, false);
    return g;
}
