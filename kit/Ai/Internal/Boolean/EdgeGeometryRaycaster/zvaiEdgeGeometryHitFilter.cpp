#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryHitFilter.h>

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cmath>

namespace
{
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); }

    const zvUint32 BAD_WALKABLE_FACE_WARNING = 0x5E0A1612;
} // namespace

bool intersectRayTriangleTwoSided(const zvVector4f& origin, const zvVector4f& dir, const zvVector4f& a,
                                  const zvVector4f& b, const zvVector4f& c, zvReal& distanceOut)
{
    zvVector4f ab;
    ab.setSub(b, a);
    zvVector4f ac;
    ac.setSub(c, a);
    zvVector4f n;
    n.setCross(ab, ac);
    const zvReal det = -dot3(dir, n);
    zvVector4f ao;
    ao.setSub(origin, a);
    distanceOut = det != 0.0f ? dot3(ao, n) / det : 0.0f;
    if (!(det > 1e-4f || det < -1e-4f))
    {
        return false;
    }
    // Signs of the triple products of the ray with each edge.
    zvVector4f pa;
    pa.setSub(a, origin);
    zvVector4f pb;
    pb.setSub(b, origin);
    zvVector4f pc;
    pc.setSub(c, origin);
    zvVector4f m;
    m.setCross(pa, pb);
    const zvReal s0 = dot3(dir, m);
    m.setCross(pb, pc);
    const zvReal s1 = dot3(dir, m);
    m.setCross(pc, pa);
    const zvReal s2 = dot3(dir, m);
    return (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

zvaiPositionHitFilter::zvaiPositionHitFilter(zvReal epsilon)
{
    setEpsilon(epsilon);
}

void zvaiPositionHitFilter::setEpsilon(zvReal epsilon)
{
    ZV_ASSERT(0x5E0A1613, epsilon >= 0.0f, "epsilon >= 0.f");
    m_minDistance.setAll(0.95f * epsilon);
    m_maxDistance.setAll(1.05f * epsilon);
}

bool zvaiPositionHitFilter::isHitFiltered(int, const zvVector4f& from, const zvVector4f& to,
                                          const zvSimdReal* hitFraction, const zvVector4f& facePlane) const
{
    zvVector4f dir;
    dir.setSub(to, from);
    zvVector4f hit;
    hit.setAddMul(from, dir, *hitFraction);
    zvVector4f d;
    d.setSub(from, hit);
    const zvReal len2 = dot3(d, d);
    const zvReal dist = len2 > 0.0f ? std::sqrt(len2) : 0.0f;
    if (!(dist >= m_minDistance.getComponent<0>()))
    {
        return true;
    }
    if (dist >= m_maxDistance.getComponent<0>())
    {
        return false;
    }
    // Inside the band only segments running against the face normal are ignored.
    return !(dot3(dir, facePlane) >= 0.0f);
}

zvaiRemoveUnreachableHitFilter::zvaiRemoveUnreachableHitFilter(
    const zvArray<zvVector4f>& trianglesVertices, const zvaiEdgeGeometry* walkableGeom,
    const zvArray<zvInt32>* originalFaceIndices, const zvArray<zvInt32>& faceNumTriangles,
    const zvArray<zvInt32>& triangleVertexIndices, const zvBitField& unreachableTriangles, zvReal epsilon)
    : zvaiPositionHitFilter(epsilon), m_trianglesVertices(trianglesVertices), m_walkableGeom(walkableGeom),
      m_originalFaceIndices(originalFaceIndices), m_faceNumTriangles(faceNumTriangles),
      m_triangleVertexIndices(triangleVertexIndices), m_unreachableTriangles(unreachableTriangles)
{
    if (m_walkableGeom)
    {
        m_walkableGeom->addReference();
    }
}

zvaiRemoveUnreachableHitFilter::~zvaiRemoveUnreachableHitFilter()
{
    // The map may live in m_mapStorage: let it go before the storage does.
    m_origToWalkableFaceMap.clearAndDeallocate();
    if (m_walkableGeom)
    {
        m_walkableGeom->removeReference();
    }
}

zvResult zvaiRemoveUnreachableHitFilter::init()
{
    ZV_ASSERT(0x5E0A1614,
              (m_walkableGeom || m_originalFaceIndices) && !(m_walkableGeom && m_originalFaceIndices),
              "(m_walkableGeom || m_originalFaceIndices) && !(m_walkableGeom && m_originalFaceIndices)");
    ZV_ASSERT(0x5E0A1615, !m_walkableGeom || m_walkableGeom->m_vertices.begin() == m_trianglesVertices.begin(),
              "m_walkableGeom->m_vertices.begin() == m_trianglesVertices.begin()");
    const int n = m_walkableGeom ? m_walkableGeom->getNumFaces()
                                 : (m_originalFaceIndices ? m_originalFaceIndices->getSize() : 0);
    const int bytes = zvPointerMap<zvInt32, zvInt32>::getSizeInBytesFor(n);
    m_origToWalkableFaceMap.clearAndDeallocate();
    if (m_mapStorage.reserve(bytes).isFailure())
    {
        return ZV_FAILURE;
    }
    m_mapStorage.setSize(bytes);
    m_origToWalkableFaceMap.initWithBuffer(m_mapStorage.begin(), bytes);
    for (int i = 1; i < n; i++)
    {
        const zvInt32 key =
            m_walkableGeom ? zvInt32(m_walkableGeom->m_faces[i].m_faceIndex) : (*m_originalFaceIndices)[i];
        if (key == -1)
        {
            // The map's empty key; such a face is no walkable face to look up.
            continue;
        }
        // A repeated key keeps the last face.
        if (m_origToWalkableFaceMap.hasKey(key))
        {
            m_origToWalkableFaceMap.setValue(m_origToWalkableFaceMap.findKey(key), i - 1);
        }
        else
        {
            m_origToWalkableFaceMap.insert(key, i - 1);
        }
    }
    const int m = m_faceNumTriangles.getSize();
    if (m > 0)
    {
        if (m_triOffsets.reserve(m).isFailure())
        {
            return ZV_FAILURE;
        }
        m_triOffsets.setSize(m);
        m_triOffsets[0] = 0;
        for (int i = 0; i + 1 < m; i++)
        {
            m_triOffsets[i + 1] = m_triOffsets[i] + m_faceNumTriangles[i];
        }
    }
    return ZV_SUCCESS;
}

bool zvaiRemoveUnreachableHitFilter::isHitFiltered(int faceIndex, const zvVector4f& from, const zvVector4f& to,
                                                   const zvSimdReal* hitFraction, const zvVector4f& facePlane) const
{
    if (zvaiPositionHitFilter::isHitFiltered(faceIndex, from, to, hitFraction, facePlane))
    {
        return true;
    }
    zvVector4f dir;
    dir.setSub(to, from);
    const zvReal len2 = dot3(dir, dir);
    if (len2 > 0.0f)
    {
        dir.mul(zvSimdReal(1.0f / std::sqrt(len2)));
    }
    else
    {
        dir.setZero();
    }
    const zvInt32 w = m_origToWalkableFaceMap.getWithDefault(faceIndex, -1);
    if (w == -1)
    {
        return false;
    }
    if (w < 0 || w >= m_triOffsets.getSize() || w >= m_faceNumTriangles.getSize())
    {
        ZV_WARN_ONCE(BAD_WALKABLE_FACE_WARNING, "Walkable face outside the triangle tables; hit not filtered.");
        return false;
    }
    const zvReal maxDistance = m_maxDistance.getComponent<0>();
    const int first = m_triOffsets[w];
    const int count = m_faceNumTriangles[w];
    for (int t = first; t < first + count; t++)
    {
        const int k = 3 * t;
        if (t < 0 || k + 2 >= m_triangleVertexIndices.getSize())
        {
            ZV_WARN_ONCE(BAD_WALKABLE_FACE_WARNING, "Walkable face outside the triangle tables; hit not filtered.");
            return false;
        }
        const int i0 = m_triangleVertexIndices[k];
        const int i1 = m_triangleVertexIndices[k + 1];
        const int i2 = m_triangleVertexIndices[k + 2];
        const int nv = m_trianglesVertices.getSize();
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= nv || i1 >= nv || i2 >= nv)
        {
            ZV_WARN_ONCE(BAD_WALKABLE_FACE_WARNING, "Walkable face outside the triangle tables; hit not filtered.");
            return false;
        }
        zvReal delta;
        if (intersectRayTriangleTwoSided(from, dir, m_trianglesVertices[i2], m_trianglesVertices[i1],
                                         m_trianglesVertices[i0], delta) &&
            delta >= 0.0f && delta < maxDistance)
        {
            return m_unreachableTriangles.get(t) != 0;
        }
    }
    return false;
}
