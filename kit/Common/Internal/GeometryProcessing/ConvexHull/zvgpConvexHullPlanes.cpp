#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <cmath>

namespace
{
    constexpr zvReal EPSILON = 1.1920929e-7f;
    // Corners are kept when this close outside a plane: the rounding to float loses a few bits.
    constexpr zvReal CORNER_TOLERANCE = 1e-5f;

    /// A plane or a corner in double precision.
    struct Exact
    {
        explicit Exact(const zvVector4f& v)
            : m_x(v.getComponent<0>()), m_y(v.getComponent<1>()), m_z(v.getComponent<2>()), m_w(v.getComponent<3>())
        {
        }
        Exact(double x, double y, double z, double w) : m_x(x), m_y(y), m_z(z), m_w(w) {}
        Exact cross(const Exact& b) const
        {
            return Exact(m_y * b.m_z - m_z * b.m_y, m_z * b.m_x - m_x * b.m_z, m_x * b.m_y - m_y * b.m_x, 0.0);
        }
        double dot(const Exact& b) const { return m_x * b.m_x + m_y * b.m_y + m_z * b.m_z; }
        double distance(const Exact& p) const { return dot(p) + m_w; }
        zvVector4f toVector() const { return zvVector4f(zvReal(m_x), zvReal(m_y), zvReal(m_z), 0.0f); }

        double m_x, m_y, m_z, m_w;
    };

    /// x = -(w_a (n_b x n_c) + w_b (n_c x n_a) + w_c (n_a x n_b)) / det, the point on all three planes.
    /// Solved in double: for nearly coincident planes the float solve can miss its own planes by
    /// far more than the tolerance of the inside test.
    Exact solveCorner(const Exact& a, const Exact& b, const Exact& c, double det)
    {
        const Exact bc = b.cross(c), ca = c.cross(a), ab = a.cross(b);
        const double s = -1.0 / det;
        return Exact(s * (a.m_w * bc.m_x + b.m_w * ca.m_x + c.m_w * ab.m_x),
                     s * (a.m_w * bc.m_y + b.m_w * ca.m_y + c.m_w * ab.m_y),
                     s * (a.m_w * bc.m_z + b.m_w * ca.m_z + c.m_w * ab.m_z), 0.0);
    }

    /// The corner of three planes, false when their normals are too close to dependent.
    bool intersectThreePlanes(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, Exact& cornerOut)
    {
        const Exact ea(a), eb(b), ec(c);
        const double det = ea.dot(eb.cross(ec));
        if (!(std::fabs(det) > double(EPSILON) * EPSILON * EPSILON))
        {
            return false;
        }
        cornerOut = solveCorner(ea, eb, ec, det);
        return true;
    }

    /// True when the point is within tolerance inside every plane, its own three included.
    bool insideAll(const zvVector4f* planes, int numPlanes, const Exact& p, zvReal tolerance)
    {
        for (int q = 0; q < numPlanes; q++)
        {
            if (Exact(planes[q]).distance(p) > tolerance)
            {
                return false;
            }
        }
        return true;
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        c.setComponent<3>(0.0f);
        return c;
    }

    /// The line of two planes through the sphere centres must cross both spheres over a common stretch.
    bool planesIntersectWithinSpheres(const zvVector4f& planeA, const zvVector4f& sphereA, const zvVector4f& planeB,
                                      const zvVector4f& sphereB)
    {
        const zvReal c = planeA.dot<3>(planeB).getReal();
        const zvReal s2 = 1.0f - c * c;
        if (!(s2 > 0.0f))
        {
            return false;
        }
        const zvReal sA = planeA.dot<3>(sphereA).getReal();
        const zvReal sB = planeB.dot<3>(sphereB).getReal();
        zvVector4f p0;
        p0.setMul(planeA, zvSimdReal((sA - c * sB) / s2));
        p0.setAddMul(p0, planeB, zvSimdReal((sB - c * sA) / s2));
        p0.setComponent<3>(0.0f);
        zvVector4f u = cross3(planeB, planeA);
        u.mul(zvSimdReal(1.0f / std::sqrt(s2)));
        zvSimdReal lo[2], hi[2];
        const zvVector4f* spheres[2] = {&sphereA, &sphereB};
        for (int s = 0; s < 2; s++)
        {
            if (!zvgpConvexHull::intersectLineSphere(*spheres[s], p0, u, lo[s], hi[s]))
            {
                return false;
            }
        }
        return !(lo[0].getReal() > hi[1].getReal() || lo[1].getReal() > hi[0].getReal());
    }
} // namespace

int zvgpConvexHull::buildFromPlanes(const zvVector4f* planes, int numPlanes, const BuildConfig& config)
{
    zvArray<zvVector4f> corners;
    corners.reserve(3 * zvMax2(numPlanes, 0));
    for (int i = 0; i < numPlanes; i++)
    {
        for (int j = i + 1; j < numPlanes; j++)
        {
            for (int k = j + 1; k < numPlanes; k++)
            {
                Exact x(0.0, 0.0, 0.0, 0.0);
                if (intersectThreePlanes(planes[i], planes[j], planes[k], x) &&
                    insideAll(planes, numPlanes, x, CORNER_TOLERANCE))
                {
                    corners.pushBack(x.toVector());
                }
            }
        }
    }
    int dimension = -1;
    if (corners.getSize() >= 4)
    {
        dimension = buildFromPoints(corners.begin(), corners.getSize(), config);
    }
    corners.clearAndDeallocate();
    return dimension;
}

void zvgpConvexHull::addPlanesIntersection(const zvVector4f* planes, int numPlanes, int i, int j, int k,
                                           const zvVector4f& lineIJ, zvReal tolerance, zvArray<zvVector4f>& cornersOut)
{
    const zvReal d = lineIJ.dot<3>(planes[k]).getReal();
    if (!(std::fabs(d) > EPSILON))
    {
        return;
    }
    // The float lines only decide which triples meet; the corner is solved as for unbounded planes.
    const Exact a(planes[i]), b(planes[j]), c(planes[k]);
    const Exact x = solveCorner(a, b, c, a.dot(b.cross(c)));
    if (insideAll(planes, numPlanes, x, tolerance))
    {
        cornersOut.pushBack(x.toVector());
    }
}

int zvgpConvexHull::buildFromBoundedPlanes(const zvVector4f* planes, const zvVector4f* spheres, int numPlanes,
                                           const BuildConfig& config)
{
    if (numPlanes < 3)
    {
        return -1;
    }
    // Pair (i, j), i < j, sits at row offset i * (2n - i - 1) / 2 + (j - i - 1).
    const int n = numPlanes;
    auto pairIndex = [n](int i, int j) { return i * (2 * n - i - 1) / 2 + (j - i - 1); };
    const int numCrosses = n * (n - 1) / 2;
    zvArray<int> crossIndex;
    zvArray<zvVector4f> lines;
    crossIndex.setSize(numCrosses);
    int index = 0;
    for (int i = 0; i < n; i++)
    {
        for (int j = i + 1; j < n; j++, index++)
        {
            if (planesIntersectWithinSpheres(planes[i], spheres[i], planes[j], spheres[j]))
            {
                crossIndex[index] = lines.getSize();
                lines.pushBack(cross3(planes[i], planes[j]));
            }
            else
            {
                crossIndex[index] = -1;
            }
        }
    }
    ZV_ASSERT(0x34756AAB, index == numCrosses, "index == numCrosses");

    zvArray<zvVector4f> corners;
    corners.reserve(3 * lines.getSize());
    for (int i = 0; i < n; i++)
    {
        for (int j = i + 1; j < n; j++)
        {
            const int ij = crossIndex[pairIndex(i, j)];
            if (ij < 0)
            {
                continue;
            }
            for (int k = j + 1; k < n; k++)
            {
                const int ik = crossIndex[pairIndex(i, k)];
                const int jk = crossIndex[pairIndex(j, k)];
                if (ik >= 0 && jk >= 0)
                {
                    addPlanesIntersection(planes, n, i, j, k, lines[ij], CORNER_TOLERANCE, corners);
                }
            }
        }
    }
    int dimension = -1;
    if (corners.getSize() >= 4)
    {
        dimension = buildFromPoints(corners.begin(), corners.getSize(), config);
    }
    corners.clearAndDeallocate();
    lines.clearAndDeallocate();
    crossIndex.clearAndDeallocate();
    return dimension;
}

int zvgpConvexHull::buildPlanarFromPlanes(const zvVector4f* planes, int numPlanes, const zvVector4f& projectionPlane,
                                          const BuildConfig& config)
{
    zvArray<zvVector4f> corners;
    corners.reserve(3 * zvMax2(numPlanes, 0));
    for (int i = 0; i < numPlanes; i++)
    {
        for (int j = i + 1; j < numPlanes; j++)
        {
            Exact x(0.0, 0.0, 0.0, 0.0);
            // The sides meet in a line across the projection plane; its corner must not lie
            // outside any side by more than rounding.
            if (intersectThreePlanes(planes[i], planes[j], projectionPlane, x) &&
                insideAll(planes, numPlanes, x, EPSILON))
            {
                corners.pushBack(x.toVector());
            }
        }
    }
    int dimension = -1;
    if (corners.getSize() >= 3)
    {
        dimension = buildPlanar(zvStridedVertices(reinterpret_cast<const zvFloat32*>(corners.begin()),
                                                  corners.getSize(), int(sizeof(zvVector4f))),
                                projectionPlane, config);
    }
    corners.clearAndDeallocate();
    return dimension;
}
