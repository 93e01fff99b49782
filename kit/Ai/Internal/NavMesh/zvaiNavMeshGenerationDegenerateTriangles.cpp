/*
 * Finds triangles that have a repeated corner, are too small or too thin, or face away from up,
 * and takes them out in place. removeDegenerateTriangles() marks them in a bit field with the help
 * of isDegenerate() and its two measures, then hands the marks to removeTriangles(). That function
 * closes the gaps in one forward pass over the arrays that hold data per triangle and lowers the
 * counts per face to match. The arrays must therefore describe the same triangles in the same
 * order, grouped by face.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Common/Base/Math/zvMath.h>

namespace
{
    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    // The length of the result is twice the triangle's area, and its direction follows the
    // winding: swapping p1 and p2 turns it round.
    ZV_FORCE_INLINE zvVector4f edgeCross(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2)
    {
        zvVector4f r;
        r.setCross(sub(p1, p0), sub(p2, p0));
        return r;
    }

    ZV_FORCE_INLINE zvReal lengthSquared3(const zvVector4f& v)
    {
        return v.dot<3>(v).getReal();
    }

    /// A threshold of 0 or NaN switches its test off.
    ZV_FORCE_INLINE bool isActive(zvReal threshold)
    {
        return threshold == threshold && threshold != 0.0f;
    }

    /// True when the triangle goes; the tests run in order and stop at the first that flags, and
    /// every comparison is written so that NaN flags.
    bool isDegenerate(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                      const zvaiNavMeshGenerationSettings& settings)
    {
        const zvReal areaThreshold = settings.m_degenerateAreaThreshold;
        if (isActive(areaThreshold))
        {
            // The threshold is compared with twice the area: a right triangle with legs 1 and 0.02
            // measures 0.02 here, not 0.01.
            const zvReal twiceArea = zvMath::sqrt(lengthSquared3(edgeCross(p0, p1, p2)));
            if (!(twiceArea >= areaThreshold))
            {
                return true;
            }
        }
        const zvReal widthThreshold = settings.m_degenerateWidthThreshold;
        if (isActive(widthThreshold))
        {
            const zvReal h2 = zvaiNavMeshGenerationUtils::calcTriangleHeightSquared(p0, p1, p2);
            // Comparing squares saves a root and makes the sign of the width threshold irrelevant.
            if (!(h2 >= widthThreshold * widthThreshold))
            {
                return true;
            }
        }
        if (!settings.m_wallClimbingSettings.m_enableWallClimbing)
        {
            // Only the sign counts, so a vertical triangle, at 0, stays.
            if (!(zvaiNavMeshGenerationUtils::calcTriangleUpDot(p0, p1, p2, settings.m_up) >= 0.0f))
            {
                return true;
            }
        }
        return false;
    }

    /// Moves entry from to entry to of an array holding stride entries per triangle.
    ZV_FORCE_INLINE void moveEntries(zvArray<zvInt32>& a, int stride, int from, int to)
    {
        // Copying in place needs to <= from, which holds because written never passes t. With
        // stride 3, moving triangle 4 to 2 copies entries 12 to 14 onto 6 to 8.
        for (int k = 0; k < stride; k++)
        {
            a[stride * to + k] = a[stride * from + k];
        }
    }
} // namespace

// Twice the area divided by the longest edge is the height over that edge; here both are squared.
// Sides 3, 4 and 5 give 144 / 25 = 5.76, a height of 2.4.
zvReal zvaiNavMeshGenerationUtils::calcTriangleHeightSquared(const zvVector4f& p0, const zvVector4f& p1,
                                                             const zvVector4f& p2)
{
    const zvReal cross2 = lengthSquared3(edgeCross(p0, p1, p2));
    const zvReal longest = zvMath::max2(lengthSquared3(sub(p1, p0)),
                                        zvMath::max2(lengthSquared3(sub(p2, p0)), lengthSquared3(sub(p1, p2))));
    zvSimdReal inv;
    // When all corners coincide longest is 0, and the zero result makes the height 0 instead of
    // NaN.
    inv.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(zvSimdReal(longest));
    return cross2 * inv.getReal();
}

zvReal zvaiNavMeshGenerationUtils::calcTriangleUpDot(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                     const zvVector4f& up)
{
    return edgeCross(p0, p1, p2).dot<3>(up).getReal();
}

// The vertices are only read: those left without a triangle stay, so the indices in tris need no
// remapping.
zvResult zvaiNavMeshGenerationUtils::removeDegenerateTriangles(const zvArrayBase<zvVector4f>& vertices,
                                                               zvArray<zvInt32>& tris, zvArray<zvInt32>& trisPerFace,
                                                               zvArray<zvInt32>& triConnectivity,
                                                               zvArray<zvInt32>* perTriangleDataInOut,
                                                               const zvaiNavMeshGenerationSettings& settings)
{
    if (tris.isEmpty())
    {
        return ZV_SUCCESS;
    }
    const int numTris = tris.getSize() / 3;
    zvBitField remove;
    // A refused resize returns before any array has been changed.
    if (remove.tryResize(numTris, 0).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int t = 0; t < numTris; t++)
    {
        const int i0 = tris[3 * t];
        const int i1 = tris[3 * t + 1];
        const int i2 = tris[3 * t + 2];
        if (i1 == i0 || i2 == i0 || i2 == i1 || isDegenerate(vertices[i0], vertices[i1], vertices[i2], settings))
        {
            remove.set(t);
        }
    }
    // removeTriangles() takes the connectivity before the counts, the reverse of this function.
    // Both have the same type, so a swap would still compile.
    removeTriangles(remove, tris, triConnectivity, trisPerFace, perTriangleDataInOut, ZV_NULL);
    return ZV_SUCCESS;
}

void zvaiNavMeshGenerationUtils::removeTriangles(const zvBitField& trianglesToRemove, zvArray<zvInt32>& tris,
                                                 zvArray<zvInt32>& triConnectivity, zvArray<zvInt32>& trisPerFace,
                                                 zvArray<zvInt32>* perTriangleDataInOut,
                                                 zvArray<zvInt32>* perTriangleDataInOut2)
{
    ZV_ASSERT(0x3B6E0A51, (perTriangleDataInOut2 == ZV_NULL) || (perTriangleDataInOut != perTriangleDataInOut2),
              "(perTriangleDataInOut2 == ZV_NULL) || (perTriangleDataInOut != perTriangleDataInOut2)");
    if (perTriangleDataInOut2 == perTriangleDataInOut)
    {
        // The same array twice would be compacted twice over.
        perTriangleDataInOut2 = ZV_NULL;
    }
    const int numTris = tris.getSize() / 3;
    const int numFaces = trisPerFace.getSize();
    int written = 0;
    int face = 0;
    int faceEnd = 0;
    int keptInFace = 0;
    // faceEnd is the sum of the old counts of the faces already passed. With counts 2, 0, 3 and
    // triangles 1 and 2 removed, the counts become 1, 0, 2 and written ends at 3.
    for (int t = 0; t < numTris; t++)
    {
        while (face < numFaces && t >= faceEnd + trisPerFace[face])
        {
            // Faces without triangles (and, on inconsistent counts, ones already passed) keep what they hold.
            faceEnd += trisPerFace[face] > 0 ? trisPerFace[face] : 0;
            face++;
        }
        if (!trianglesToRemove.get(t))
        {
            moveEntries(tris, 3, t, written);
            moveEntries(triConnectivity, 3, t, written);
            if (perTriangleDataInOut)
            {
                moveEntries(*perTriangleDataInOut, 1, t, written);
            }
            if (perTriangleDataInOut2)
            {
                moveEntries(*perTriangleDataInOut2, 1, t, written);
            }
            written++;
            keptInFace++;
        }
        if (face < numFaces && t == faceEnd + trisPerFace[face] - 1)
        {
            faceEnd += trisPerFace[face];
            // The old count has just been added to faceEnd, so it can be overwritten now. A face
            // that loses everything stays with count 0, which keeps face numbers unchanged.
            trisPerFace[face] = keptInFace;
            face++;
            keptInFace = 0;
        }
    }
    tris.setSize(3 * written);
    triConnectivity.setSize(3 * written);
    if (perTriangleDataInOut)
    {
        perTriangleDataInOut->setSize(written);
    }
    if (perTriangleDataInOut2)
    {
        perTriangleDataInOut2->setSize(written);
    }
}
