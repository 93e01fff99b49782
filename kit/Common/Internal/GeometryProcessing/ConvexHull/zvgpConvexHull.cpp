#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    typedef zvgpConvexHull::Point Point;

    Point sub(const Point& a, const Point& b)
    {
        return {{a.m_x[0] - b.m_x[0], a.m_x[1] - b.m_x[1], a.m_x[2] - b.m_x[2]}};
    }
    Point add(const Point& a, const Point& b)
    {
        return {{a.m_x[0] + b.m_x[0], a.m_x[1] + b.m_x[1], a.m_x[2] + b.m_x[2]}};
    }
    Point scale(const Point& a, double s)
    {
        return {{a.m_x[0] * s, a.m_x[1] * s, a.m_x[2] * s}};
    }
    double dot(const Point& a, const Point& b)
    {
        return a.m_x[0] * b.m_x[0] + a.m_x[1] * b.m_x[1] + a.m_x[2] * b.m_x[2];
    }
    Point cross(const Point& a, const Point& b)
    {
        return {{a.m_x[1] * b.m_x[2] - a.m_x[2] * b.m_x[1], a.m_x[2] * b.m_x[0] - a.m_x[0] * b.m_x[2],
                 a.m_x[0] * b.m_x[1] - a.m_x[1] * b.m_x[0]}};
    }
    double length(const Point& a)
    {
        return std::sqrt(dot(a, a));
    }
    Point normalized(const Point& a)
    {
        const double l = length(a);
        return l > 0.0 ? scale(a, 1.0 / l) : Point{{0.0, 0.0, 0.0}};
    }

    struct Face
    {
        int m_v[3];
        Point m_normal;
        double m_offset;
        bool m_alive;
    };

    Face makeFace(const zvArray<Point>& p, int a, int b, int c)
    {
        Face f = {{a, b, c}, normalized(cross(sub(p[b], p[a]), sub(p[c], p[a]))), 0.0, true};
        f.m_offset = -dot(f.m_normal, p[a]);
        return f;
    }

    // Index of the point farthest by the given measure, and that measure.
    template <typename Measure> int farthest(const zvArray<Point>& points, Measure measure, double& best)
    {
        int index = 0;
        best = -1.0;
        for (int i = 0; i < points.getSize(); i++)
        {
            const double m = measure(points[i]);
            if (m > best)
            {
                best = m;
                index = i;
            }
        }
        return index;
    }
} // namespace

void zvgpConvexHull::destroy()
{
    m_vertices.clearAndDeallocate();
    m_triangles.clearAndDeallocate();
    m_dimension = -1;
    resetMassProperties();
}

void zvgpConvexHull::resetMassProperties()
{
    m_hasMassProperties = false;
    m_volume = 0.0f;
    m_surfaceArea = 0.0f;
    m_centerOfMass.setZero();
    m_inertiaTensor.setIdentity();
}

zvResult zvgpConvexHull::build(const zvStridedVertices& vertices, const BuildConfig& config)
{
    m_config = config;
    zvArray<Point> points;
    points.reserve(zvMax2(vertices.m_numVertices, 0));
    const char* p = reinterpret_cast<const char*>(vertices.m_vertices);
    for (int i = 0; i < vertices.m_numVertices; i++, p += vertices.m_striding)
    {
        const zvFloat32* v = reinterpret_cast<const zvFloat32*>(p);
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        {
            destroy();
            return ZV_FAILURE;
        }
        points.pushBack(Point{{double(v[0]), double(v[1]), double(v[2])}});
    }
    return buildFromPoints(points);
}

zvResult zvgpConvexHull::buildFromPoints(const zvArray<Point>& points)
{
    destroy();
    if (points.isEmpty())
    {
        return ZV_FAILURE;
    }

    // Tolerances follow the size of the set so that scaled copies give the same hull.
    double extent = 0.0;
    for (const Point& q : points)
    {
        extent = std::max({extent, std::fabs(q.m_x[0]), std::fabs(q.m_x[1]), std::fabs(q.m_x[2])});
    }
    const double eps = std::max(extent * 1e-6, 1e-30);

    const Point p0 = points[0];
    double dist;
    const int i1 = farthest(
        points, [&](const Point& q) { return length(sub(q, p0)); }, dist);
    if (dist <= eps)
    {
        m_dimension = 0;
        m_vertices.pushBack(p0);
        return ZV_SUCCESS;
    }
    const Point axis = normalized(sub(points[i1], p0));
    const int i2 = farthest(
        points, [&](const Point& q) { return length(cross(sub(q, p0), axis)); }, dist);
    if (dist <= eps)
    {
        m_dimension = 1;
        double lo = 0.0, hi = 0.0;
        int ilo = 0, ihi = 0;
        for (int i = 0; i < points.getSize(); i++)
        {
            const double t = dot(sub(points[i], p0), axis);
            if (t < lo)
            {
                lo = t;
                ilo = i;
            }
            if (t > hi)
            {
                hi = t;
                ihi = i;
            }
        }
        m_vertices.pushBack(points[ilo]);
        m_vertices.pushBack(points[ihi]);
        return ZV_SUCCESS;
    }
    const Point normal = normalized(cross(axis, sub(points[i2], p0)));
    const int i3 = farthest(
        points, [&](const Point& q) { return std::fabs(dot(sub(q, p0), normal)); }, dist);

    if (dist <= eps)
    {
        // Planar: the polygon by a monotone chain in the plane, counter-clockwise about the normal.
        m_dimension = 2;
        m_normal = normal;
        const Point v = cross(normal, axis);
        struct Planar
        {
            double m_u, m_v;
            int m_index;
        };
        zvArray<Planar> flat;
        for (int i = 0; i < points.getSize(); i++)
        {
            const Point d = sub(points[i], p0);
            flat.pushBack(Planar{dot(d, axis), dot(d, v), i});
        }
        std::sort(flat.begin(), flat.end(),
                  [](const Planar& a, const Planar& b) { return a.m_u < b.m_u || (a.m_u == b.m_u && a.m_v < b.m_v); });
        auto turn = [](const Planar& o, const Planar& a, const Planar& b)
        { return (a.m_u - o.m_u) * (b.m_v - o.m_v) - (a.m_v - o.m_v) * (b.m_u - o.m_u); };
        zvArray<Planar> chain;
        chain.setSize(2 * flat.getSize());
        int k = 0;
        const double areaEps = eps * extent;
        for (int i = 0; i < flat.getSize(); i++)
        {
            while (k >= 2 && turn(chain[k - 2], chain[k - 1], flat[i]) <= areaEps)
                k--;
            chain[k++] = flat[i];
        }
        for (int i = flat.getSize() - 2, lower = k + 1; i >= 0; i--)
        {
            while (k >= lower && turn(chain[k - 2], chain[k - 1], flat[i]) <= areaEps)
                k--;
            chain[k++] = flat[i];
        }
        for (int i = 0; i < k - 1; i++)
        {
            m_vertices.pushBack(points[chain[i].m_index]);
        }
        return ZV_SUCCESS;
    }

    // Solid: grow a tetrahedron one point at a time, replacing the faces a new
    // point sees by a fan from the point to the horizon.
    m_dimension = 3;
    zvArray<Face> faces;
    {
        int a = 0, b = i1, c = i2, d = i3;
        if (dot(sub(points[d], p0), normal) > 0.0)
        {
            std::swap(b, c);
        }
        faces.pushBack(makeFace(points, a, b, c));
        faces.pushBack(makeFace(points, a, d, b));
        faces.pushBack(makeFace(points, b, d, c));
        faces.pushBack(makeFace(points, c, d, a));
    }
    struct Edge
    {
        int m_a, m_b;
    };
    zvArray<Edge> edges;
    for (int i = 0; i < points.getSize(); i++)
    {
        if (i == 0 || i == i1 || i == i2 || i == i3)
        {
            continue;
        }
        const Point& q = points[i];
        edges.clear();
        for (Face& f : faces)
        {
            if (f.m_alive && dot(f.m_normal, q) + f.m_offset > eps)
            {
                f.m_alive = false;
                for (int e = 0; e < 3; e++)
                {
                    edges.pushBack(Edge{f.m_v[e], f.m_v[(e + 1) % 3]});
                }
            }
        }
        for (const Edge& e : edges)
        {
            const bool inner = std::any_of(edges.begin(), edges.end(),
                                           [&](const Edge& o) { return o.m_a == e.m_b && o.m_b == e.m_a; });
            if (!inner)
            {
                faces.pushBack(makeFace(points, e.m_a, e.m_b, i));
            }
        }
    }

    // Keep the corners the live faces use, renumbered in input order.
    zvArray<int> remap;
    remap.setSize(points.getSize());
    std::fill(remap.begin(), remap.end(), -1);
    for (const Face& f : faces)
    {
        if (f.m_alive)
        {
            for (int v : f.m_v)
                remap[v] = 0;
        }
    }
    for (int i = 0; i < points.getSize(); i++)
    {
        if (remap[i] == 0)
        {
            remap[i] = m_vertices.getSize();
            m_vertices.pushBack(points[i]);
        }
    }
    for (const Face& f : faces)
    {
        if (f.m_alive)
        {
            m_triangles.pushBack(Triangle{{remap[f.m_v[0]], remap[f.m_v[1]], remap[f.m_v[2]]}});
        }
    }
    return ZV_SUCCESS;
}

bool zvgpConvexHull::expandByPlanarMargin(zvReal margin)
{
    const bool hadMassProperties = m_hasMassProperties;
    const double h = 0.5 * double(margin);
    ZV_ASSERT(0x74541, h > FLT_EPSILON, "Invalid margin");

    zvArray<Point> points;
    switch (m_dimension)
    {
    case 0:
    {
        const Point p = m_vertices[0];
        for (int axis = 0; axis < 3; axis++)
        {
            for (double side : {h, -h})
            {
                Point q = p;
                q.m_x[axis] += side;
                points.pushBack(q);
            }
        }
        break;
    }
    case 1:
    {
        const Point a = m_vertices[0], b = m_vertices[1];
        const Point d = sub(b, a);
        const Point perp = d.m_x[1] * d.m_x[1] < d.m_x[2] * d.m_x[2] ? Point{{-d.m_x[2], 0.0, d.m_x[0]}}
                                                                     : Point{{-d.m_x[1], d.m_x[0], 0.0}};
        const Point u = scale(normalized(perp), h);
        const Point v = scale(normalized(cross(d, perp)), h);
        points.pushBack(a);
        points.pushBack(b);
        for (const Point& end : {a, b})
        {
            for (const Point& offset : {u, scale(u, -1.0), v, scale(v, -1.0)})
            {
                points.pushBack(add(end, offset));
            }
        }
        break;
    }
    case 2:
    {
        const Point offset = scale(m_normal, double(margin));
        Point centroid = {{0.0, 0.0, 0.0}};
        for (const Point& t : m_vertices)
        {
            points.pushBack(t);
            points.pushBack(add(t, offset));
            points.pushBack(sub(t, offset));
            centroid = add(centroid, t);
        }
        buildFromPoints(points);
        if (m_dimension != 3)
        {
            zvArray<Point> single;
            single.pushBack(scale(centroid, 1.0 / (points.getSize() / 3)));
            buildFromPoints(single);
            return expandByPlanarMargin(margin);
        }
        points.clear();
        break;
    }
    case 3:
    {
        for (const Point& t : m_vertices)
        {
            points.pushBack(t);
        }
        for (const Triangle& tri : m_triangles)
        {
            const Point n = normalized(cross(sub(m_vertices[tri.m_v[1]], m_vertices[tri.m_v[0]]),
                                             sub(m_vertices[tri.m_v[2]], m_vertices[tri.m_v[0]])));
            if (std::fabs(dot(n, n) - 1.0) < 1e-4)
            {
                for (int v : tri.m_v)
                {
                    points.pushBack(add(m_vertices[v], scale(n, double(margin))));
                }
            }
        }
        break;
    }
    default:
        ZV_ERROR(0x172CDF48, "Invalid dimemsions for that operation");
        return false;
    }
    if (!points.isEmpty())
    {
        buildFromPoints(points);
    }
    if (m_dimension != 3)
    {
        return false;
    }
    if (hadMassProperties)
    {
        buildMassProperties();
    }
    return true;
}

zvResult zvgpConvexHull::buildMassProperties()
{
    if (m_hasMassProperties)
    {
        return ZV_SUCCESS;
    }
    resetMassProperties();
    if (m_dimension == 3)
    {
        // Tetrahedra from the vertex centroid r to every face.
        Point r = {{0.0, 0.0, 0.0}};
        for (const Point& p : m_vertices)
            r = add(r, p);
        r = scale(r, 1.0 / m_vertices.getSize());
        double v6 = 0.0, area2 = 0.0, s[3] = {0.0, 0.0, 0.0}, pr[3] = {0.0, 0.0, 0.0};
        Point c4 = {{0.0, 0.0, 0.0}};
        for (const Triangle& t : m_triangles)
        {
            const Point a = sub(m_vertices[t.m_v[0]], r), b = sub(m_vertices[t.m_v[1]], r),
                        c = sub(m_vertices[t.m_v[2]], r);
            const double det = dot(a, cross(b, c));
            v6 += det;
            c4 = add(c4, scale(add(add(a, b), c), det));
            area2 += length(cross(sub(b, a), sub(c, a)));
            for (int k = 0; k < 3; k++)
            {
                const int l = (k + 1) % 3;
                const double *A = a.m_x, *B = b.m_x, *C = c.m_x;
                s[k] += det * (A[k] * A[k] + B[k] * B[k] + C[k] * C[k] + A[k] * B[k] + B[k] * C[k] + C[k] * A[k]);
                pr[k] += det * (2 * A[k] * A[l] + 2 * B[k] * B[l] + 2 * C[k] * C[l] + A[k] * B[l] + A[l] * B[k] +
                                B[k] * C[l] + B[l] * C[k] + C[k] * A[l] + C[l] * A[k]);
            }
        }
        m_surfaceArea = zvReal(0.5 * area2);
        const double volume = v6 / 6.0;
        if (volume > FLT_EPSILON)
        {
            const Point h = scale(c4, 0.25 / v6);
            const Point com = add(r, h);
            m_centerOfMass.set(zvReal(com.m_x[0]), zvReal(com.m_x[1]), zvReal(com.m_x[2]));
            double m[3], q[3];
            for (int k = 0; k < 3; k++)
            {
                m[k] = 0.1 * s[k] / v6;
                q[k] = -0.05 * pr[k] / v6;
            }
            // About r, then moved to the centre for unit mass.
            const double* d = h.m_x;
            const double hh = dot(h, h);
            const double diag[3] = {m[1] + m[2] - (hh - d[0] * d[0]), m[0] + m[2] - (hh - d[1] * d[1]),
                                    m[0] + m[1] - (hh - d[2] * d[2])};
            const double xy = q[0] + d[0] * d[1], yz = q[1] + d[1] * d[2], zx = q[2] + d[2] * d[0];
            m_inertiaTensor.setColumns(zvVector4f(zvReal(diag[0]), zvReal(xy), zvReal(zx)),
                                       zvVector4f(zvReal(xy), zvReal(diag[1]), zvReal(yz)),
                                       zvVector4f(zvReal(zx), zvReal(yz), zvReal(diag[2])));
            m_volume = zvReal(volume);
        }
        else
        {
            const Point com = add(r, v6 != 0.0 ? scale(c4, 0.25 / v6) : Point{{0.0, 0.0, 0.0}});
            m_centerOfMass.set(zvReal(com.m_x[0]), zvReal(com.m_x[1]), zvReal(com.m_x[2]));
            m_inertiaTensor.setZero();
        }
    }
    else if (m_dimension == 2)
    {
        const Point& p0 = m_vertices[0];
        double area2 = 0.0;
        Point sum = {{0.0, 0.0, 0.0}};
        for (int i = 1; i + 1 < m_vertices.getSize(); i++)
        {
            const Point a = sub(m_vertices[i], p0), b = sub(m_vertices[i + 1], p0);
            const double s = std::fabs(dot(cross(b, a), m_normal));
            area2 += s;
            sum = add(sum, scale(add(a, b), s / 3.0));
        }
        m_surfaceArea = zvReal(0.5 * area2);
        const Point com = area2 > 0.0 ? add(p0, scale(sum, 1.0 / area2)) : p0;
        m_centerOfMass.set(zvReal(com.m_x[0]), zvReal(com.m_x[1]), zvReal(com.m_x[2]));
    }
    m_hasMassProperties = true;
    return ZV_SUCCESS;
}
