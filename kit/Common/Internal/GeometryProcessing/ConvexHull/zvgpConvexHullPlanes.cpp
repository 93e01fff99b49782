#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>

#include <cmath>

namespace
{
    constexpr zvReal EPSILON = 1.1920929e-7f;
    // Corners are kept when this close outside the other planes: the solve loses a few bits.
    constexpr zvReal CORNER_TOLERANCE = 1e-5f;

    ZV_FORCE_INLINE zvReal planeDistance(const zvVector4f& plane, const zvVector4f& p)
    {
        return plane.dot<3>(p).getReal() + plane.getComponent<3>();
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        c.setComponent<3>(0.0f);
        return c;
    }

    /// x = -(w_a (n_b x n_c) + w_b (n_c x n_a) + w_c (n_a x n_b)) / det, the point on all three planes.
    zvVector4f solveCorner(zvReal wa, zvReal wb, zvReal wc, const zvVector4f& bc, const zvVector4f& ca,
                           const zvVector4f& ab, zvReal det)
    {
        zvVector4f x;
        x.setMul(bc, zvSimdReal(wa));
        x.setAddMul(x, ca, zvSimdReal(wb));
        x.setAddMul(x, ab, zvSimdReal(wc));
        x.mul(zvSimdReal(-1.0f / det));
        x.setComponent<3>(0.0f);
        return x;
    }

    /// The corner of three planes, false when their normals are too close to dependent.
    bool intersectThreePlanes(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, zvVector4f& cornerOut)
    {
        const zvVector4f bc = cross3(b, c);
        const zvReal det = a.dot<3>(bc).getReal();
        if (!(std::fabs(det) > EPSILON * EPSILON * EPSILON))
        {
            return false;
        }
        cornerOut = solveCorner(a.getComponent<3>(), b.getComponent<3>(), c.getComponent<3>(), bc, cross3(c, a),
                                cross3(a, b), det);
        return true;
    }

    /// True when the point is within tolerance inside every plane but the skipped ones (-1 skips none).
    bool insideOthers(const zvVector4f* planes, int numPlanes, const zvVector4f& p, zvReal tolerance, int i, int j,
                      int k)
    {
        for (int q = 0; q < numPlanes; q++)
        {
            if (q != i && q != j && q != k && planeDistance(planes[q], p) > tolerance)
            {
                return false;
            }
        }
        return true;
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
                zvVector4f x;
                if (intersectThreePlanes(planes[i], planes[j], planes[k], x) &&
                    insideOthers(planes, numPlanes, x, CORNER_TOLERANCE, i, j, k))
                {
                    corners.pushBack(x);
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
                                           const zvVector4f& lineIJ, const zvVector4f& lineIK, const zvVector4f& lineJK,
                                           zvReal tolerance, zvArray<zvVector4f>& cornersOut)
{
    const zvReal d = lineIJ.dot<3>(planes[k]).getReal();
    if (!(std::fabs(d) > EPSILON))
    {
        return;
    }
    zvVector4f lineKI;
    lineKI.setNeg<4>(lineIK);
    const zvVector4f x = solveCorner(planes[i].getComponent<3>(), planes[j].getComponent<3>(),
                                     planes[k].getComponent<3>(), lineJK, lineKI, lineIJ, d);
    if (insideOthers(planes, numPlanes, x, tolerance, i, j, k))
    {
        cornersOut.pushBack(x);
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
                    addPlanesIntersection(planes, n, i, j, k, lines[ij], lines[ik], lines[jk], CORNER_TOLERANCE,
                                          corners);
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
            zvVector4f x;
            // The sides meet in a line across the projection plane; its corner must not lie
            // outside any other side by more than rounding.
            if (intersectThreePlanes(planes[i], planes[j], projectionPlane, x) &&
                insideOthers(planes, numPlanes, x, EPSILON, i, j, -1))
            {
                corners.pushBack(x);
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
