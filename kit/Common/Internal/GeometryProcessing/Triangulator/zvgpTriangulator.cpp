/*
 * Builds affine maps between world coordinates and the triangulator's integer domain, and rounds
 * mapped coordinates to domain integers. The plane projection has the form the point fit takes as
 * its transform; the fit then applies the scale and offset that place the projected box inside the
 * margin. The rectangle map runs the other way, from domain to world. None of these functions
 * touches member state.
 */
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/zvMath.h>

#include <cfloat>

// The domain point (margin, margin) lands on min, because the translation backs off margin steps
// along both turned axes. With angle 0, x from 0 to 10, extent 100 and margin 5, kx is 0.1 and the
// offset -0.5, so domain x 5 maps to 0 and 105 to 10.
void zvgpTriangulatorBase::computeRectangleTransform(const zvVector4f& min, const zvVector4f& max, zvReal angle,
                                                     int margin, int extent, zvMatrix4f& fromDomain)
{
    const zvReal kx = (max.getComponent<0>() - min.getComponent<0>()) / zvReal(extent);
    const zvReal ky = (max.getComponent<1>() - min.getComponent<1>()) / zvReal(extent);
    zvSimdReal sn, cs;
    zvMath::sinCos(zvSimdReal(angle), sn, cs);
    const zvReal c = cs.getReal();
    const zvReal s = sn.getReal();
    const zvReal m = zvReal(margin);
    fromDomain.setColumns(zvVector4f(c * kx, -s * kx, 0.0f, 0.0f), zvVector4f(s * ky, c * ky, 0.0f, 0.0f),
                          zvVector4f(0.0f, 0.0f, 1.0f, 0.0f),
                          zvVector4f(min.getComponent<0>() - m * (c * kx + s * ky),
                                     min.getComponent<1>() - m * (c * ky - s * kx), 0.0f, 1.0f));
}

void zvgpTriangulatorBase::computePointsTransform(const zvReal* points, int numPoints, int strideBytes,
                                                  const zvMatrix4f& transform, int margin, int extent, bool square,
                                                  zvMatrix4f& toDomain)
{
    zvReal bmin[2] = {FLT_MAX, FLT_MAX};
    zvReal bmax[2] = {-FLT_MAX, -FLT_MAX};
    const char* bytes = reinterpret_cast<const char*>(points);
    for (int i = 0; i < numPoints; i++)
    {
        // The stride counts bytes, and widening the index keeps the product out of int range
        // trouble: 200 million points of 12 bytes need 2.4e9.
        const zvReal* p = reinterpret_cast<const zvReal*>(bytes + std::ptrdiff_t(i) * strideBytes);
        zvVector4f q = transform.getColumn<3>();
        q.addMul(transform.getColumn<0>(), zvSimdReal(p[0]));
        q.addMul(transform.getColumn<1>(), zvSimdReal(p[1]));
        q.addMul(transform.getColumn<2>(), zvSimdReal(p[2]));
        for (int a = 0; a < 2; a++)
        {
            const zvReal v = q.getComponent(a);
            bmin[a] = v < bmin[a] ? v : bmin[a];
            bmax[a] = v > bmax[a] ? v : bmax[a];
        }
    }
    if (numPoints <= 0)
    {
        // No points: a box around the origin rather than an inverted one.
        bmin[0] = bmin[1] = bmax[0] = bmax[1] = 0.0f;
    }
    const zvReal minExtent = 100.0f * FLT_EPSILON;
    zvReal ext[2];
    for (int a = 0; a < 2; a++)
    {
        if (bmax[a] - bmin[a] < minExtent)
        {
            // The empty box at the origin becomes about 2.4e-5 wide here, which gives the
            // reciprocal below a nonzero extent.
            bmin[a] -= minExtent;
            bmax[a] += minExtent;
        }
        ext[a] = bmax[a] - bmin[a];
    }
    if (square)
    {
        const int small = ext[0] < ext[1] ? 0 : 1;
        const int large = 1 - small;
        // Keeps the shorter side centred: extents 4 and 10 lower its minimum by 3 and make both
        // 10, so the axes share one scale. bmax goes stale, as only bmin and ext are read from
        // here on.
        bmin[small] -= (ext[large] - ext[small]) * 0.5f;
        ext[small] = ext[large];
    }
    zvReal k[2], t[2];
    for (int a = 0; a < 2; a++)
    {
        // Reciprocal estimate with one Newton step, as the rest of the kit's divisions.
        zvReal r = 1.0f / ext[a];
        r = r * (2.0f - ext[a] * r);
        k[a] = zvReal(extent) * r;
        // Sends bmin to margin and bmax to margin + extent: for 2 to 6 with margin 1 and extent
        // 100, k is 25 and t is -49, giving 1 and 101.
        t[a] = zvReal(margin) - k[a] * bmin[a];
    }
    zvVector4f cols[4] = {transform.getColumn<0>(), transform.getColumn<1>(), transform.getColumn<2>(),
                          transform.getColumn<3>()};
    for (zvVector4f& c : cols)
    {
        const zvReal w = c.getComponent<3>();
        // Weighting the offset by w confines it to the translation column when the others have w =
        // 0.
        c.setComponent<0>(k[0] * c.getComponent<0>() + t[0] * w);
        c.setComponent<1>(k[1] * c.getComponent<1>() + t[1] * w);
    }
    toDomain.setColumns(cols[0], cols[1], cols[2], cols[3]);
}

void zvgpTriangulatorBase::computePlaneTransform(const zvVector4f& normal, bool axisAligned, zvMatrix4f& transform)
{
    // Rows of the mapping: u, v and the normal's axis.
    zvReal rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const zvReal n[3] = {normal.getComponent<0>(), normal.getComponent<1>(), normal.getComponent<2>()};
    if (axisAligned)
    {
        int l = 0;
        for (int a = 1; a < 3; a++)
        {
            const zvReal na = n[a] < 0 ? -n[a] : n[a];
            const zvReal nl = n[l] < 0 ? -n[l] : n[l];
            // Strict, so a tie keeps the earlier axis: (1, 1, 0) projects along x.
            if (na > nl)
            {
                l = a;
            }
        }
        // For axes x and y the cross product of u and v points down the negative axis, so a
        // positive normal needs the flip; for z it points up, so a negative one does.
        const zvReal u[3][3] = {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
        const zvReal v[3][3] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}};
        // Which of u (axes y, z) or v (axis x) is negated so the normal sees counter-clockwise order.
        const bool flip = (l == 2) ? !(n[2] >= 0.0f) : n[l] > 0.0f;
        for (int k = 0; k < 3; k++)
        {
            rows[0][k] = u[l][k];
            rows[1][k] = v[l][k];
            rows[2][k] = k == l ? 1.0f : 0.0f;
        }
        const int negated = (l == 0) ? 1 : 0;
        if (flip)
        {
            for (int k = 0; k < 3; k++)
            {
                rows[negated][k] = -rows[negated][k];
            }
        }
    }
    else if (!(n[2] > 0.99999f))
    {
        // Turns the normal onto +z. The threshold above presumes a unit normal: (3, 0, 2) would
        // pass it and keep the identity rows.
        zvQuaternionf q;
        zvQuaternion::setShortestRotation(normal, zvVector4f::getConstant<ZV_QUADREAL_0010>(), q);
        zvRotationf r;
        r.setFromQuaternion(q);
        for (int k = 0; k < 3; k++)
        {
            const zvVector4f& c = r.getColumn(k);
            for (int a = 0; a < 3; a++)
            {
                rows[a][k] = c.getComponent(a);
            }
        }
    }
    transform.setColumns(zvVector4f(rows[0][0], rows[1][0], rows[2][0], 0.0f),
                         zvVector4f(rows[0][1], rows[1][1], rows[2][1], 0.0f),
                         zvVector4f(rows[0][2], rows[1][2], rows[2][2], 0.0f), zvVector4f(0.0f, 0.0f, 0.0f, 1.0f));
}

int zvgpTriangulatorBase::quantizeCoordinate(zvReal v, int lo, int hi)
{
    // NaN would fail both range tests below and reach the integer cast, which is undefined for it.
    if (!(v == v))
    {
        return lo;
    }
    const zvReal r = v >= 0.0f ? v + 0.5f : v - 0.5f;
    int q;
    // Saturates before the cast, since converting a float outside int range is undefined. The cast
    // truncates, so the added half turns 2.5 into 3 and -2.5 into -3.
    if (r >= 2147483648.0f)
    {
        q = 0x7FFFFFFF;
    }
    else if (r <= -2147483648.0f)
    {
        q = int(0x80000000u);
    }
    else
    {
        q = int(r);
    }
    return q < lo ? lo : (q > hi ? hi : q);
}

// The instances the geometry-processing library and its clients use.
template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                    zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                    zvgpTriangulatorBase::SparseEdgeDataPolicy, -1, 4, 15, 0>;
// Keep these argument lists in step with the extern template declarations in the header; an
// instance declared there but not compiled here leaves its users with unresolved symbols at link
// time.
template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                    zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                    zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>;
template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                    zvgpTriangulatorBase::TriangleBase, zvgpTriangulatorBase::DefaultEdgeData,
                                    zvgpTriangulatorBase::NoEdgeDataPolicy, -1, 4, 23, 0>;
