#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>

#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>

#include <emmintrin.h>

namespace
{
    /// Up to this many positions of A, a position of B is matched by a scan instead of the hash.
    const int s_maxLinearPositions = 16;
    /// Up to this many edges on face 1 of A, setup matches B's edges against a local list.
    const int s_maxFace1Edges = 16;

    /// The index of the position the unique-positions utility would share with p: the same
    /// bits on x, y and z with no NaN (its hash keeps +0 and -0 apart, its test rejects NaN), or -1.
    int findSamePosition(const zvVector4f* positions, int n, const zvVector4f& p)
    {
        const __m128 q = p.m_quad;
        if ((_mm_movemask_ps(_mm_cmpunord_ps(q, q)) & 7) != 0)
        {
            return -1;
        }
        // Compared as integers: bit for bit, so +0 and -0 differ.
        const __m128i qi = _mm_castps_si128(q);
        for (int k = 0; k < n; ++k)
        {
            const __m128i same = _mm_cmpeq_epi32(qi, _mm_castps_si128(positions[k].m_quad));
            if ((_mm_movemask_ps(_mm_castsi128_ps(same)) & 7) == 7)
            {
                return k;
            }
        }
        return -1;
    }
} // namespace

zvaiSelfIntersectBooleanFilter2::~zvaiSelfIntersectBooleanFilter2() = default;

void zvaiSelfIntersectBooleanFilter2::clear()
{
    m_geomA = ZV_NULL;
    m_geomB = ZV_NULL;
    m_faceEdgesA = ZV_NULL;
    m_faceEdgesB = ZV_NULL;
    m_vertexMapA.clear();
    m_vertexMapB.clear();
    m_face1Results.clear();
}

void zvaiSelfIntersectBooleanFilter2::setGeometries(zvResult& result, const zvaiEdgeGeometry* geomA,
                                                    const zvaiEdgeGeometry* geomB)
{
    result = ZV_FAILURE;
    m_geomA = geomA;
    m_geomB = geomB;
    m_vertexMapA.clear();
    m_vertexMapB.clear();
    if (!geomA || !geomB)
    {
        ZV_ASSERT(0x4C6E0B01, false, "geometries");
        return;
    }
    const int nA = geomA->getNumVertices();
    const int nB = geomB->getNumVertices();
    // Only positions of A can close a shared edge, so a position of B is looked up among
    // A's and never numbered itself.
    if (m_vertexMapA.reserve(nA).isFailure() || m_vertexMapB.reserve(nB).isFailure())
    {
        return;
    }
    if (nA <= s_maxLinearPositions)
    {
        m_vertexMapA.setSizeUnchecked(nA);
        m_vertexMapB.setSizeUnchecked(nB);
        // A handful of positions (one walkable triangle): numbered by a scan in order of
        // first appearance, as the utility numbers them, without setting up its table.
        zvVector4f uniqueA[s_maxLinearPositions];
        int numUniqueA = 0;
        for (int i = 0; i < nA; ++i)
        {
            const int k = findSamePosition(uniqueA, numUniqueA, geomA->m_vertices[i]);
            if (k >= 0)
            {
                m_vertexMapA[i] = k;
                continue;
            }
            uniqueA[numUniqueA] = geomA->m_vertices[i];
            m_vertexMapA[i] = numUniqueA++;
        }
        for (int i = 0; i < nB; ++i)
        {
            m_vertexMapB[i] = findSamePosition(uniqueA, numUniqueA, geomB->m_vertices[i]);
        }
        result = ZV_SUCCESS;
        return;
    }
    // The utility's storage is kept between calls (one filter serves every walkable
    // triangle of a generation), sized by the utility itself.
    const int capacity = nA + nB;
    const int bytes = zvFindUniquePositionsUtil::getSizeInBytesFor(capacity);
    if (m_positionBuffer.reserve((bytes + 15) / 16).isFailure())
    {
        return;
    }
    m_vertexMapA.setSizeUnchecked(nA);
    m_vertexMapB.setSizeUnchecked(nB);
    {
        zvFindUniquePositionsUtil util;
        util.initWithBuffer(m_positionBuffer.begin(), capacity);
        for (int i = 0; i < nA; ++i)
        {
            m_vertexMapA[i] = util.addPosition(geomA->m_vertices[i]);
        }
        const int numUniqueA = util.m_positions.getSize();
        for (int i = 0; i < nB; ++i)
        {
            const int u = util.addPosition(geomB->m_vertices[i]);
            m_vertexMapB[i] = u < numUniqueA ? u : -1;
        }
        util.clear();
    }
    result = ZV_SUCCESS;
}

bool zvaiSelfIntersectBooleanFilter2::facesShareNoEdge(int faceA, int faceB) const
{
    ZV_ASSERT(0x4C6E0B02, m_faceEdgesA && m_faceEdgesB, "m_faceEdgesA && m_faceEdgesB");
    if (!m_faceEdgesA || !m_faceEdgesB)
    {
        return true;
    }
    if (faceA < 0 || faceA >= m_faceEdgesA->getNumFaces() || faceB < 0 || faceB >= m_faceEdgesB->getNumFaces())
    {
        ZV_ASSERT(0x4C6E0B03, false, "face index out of range");
        return true;
    }
    const int nA = m_vertexMapA.getSize();
    const int nB = m_vertexMapB.getSize();
    for (auto p = m_faceEdgesA->getFaceEdgesBegin(zvUint32(faceA)); p != m_faceEdgesA->getFaceEdgesEnd(zvUint32(faceA));
         ++p)
    {
        if ((*p)->m_a >= zvUint32(nA) || (*p)->m_b >= zvUint32(nA))
        {
            ZV_ASSERT(0x4C6E0B04, false, "i >= 0 && i < m_size");
            continue;
        }
        const int u1 = m_vertexMapA[int((*p)->m_a)];
        const int u2 = m_vertexMapA[int((*p)->m_b)];
        for (auto q = m_faceEdgesB->getFaceEdgesBegin(zvUint32(faceB));
             q != m_faceEdgesB->getFaceEdgesEnd(zvUint32(faceB)); ++q)
        {
            if ((*q)->m_a >= zvUint32(nB) || (*q)->m_b >= zvUint32(nB))
            {
                ZV_ASSERT(0x4C6E0B04, false, "i >= 0 && i < m_size");
                continue;
            }
            const int w1 = m_vertexMapB[int((*q)->m_a)];
            const int w2 = m_vertexMapB[int((*q)->m_b)];
            if ((u1 == w2 && u2 == w1) || (u1 == w1 && u2 == w2))
            {
                return false;
            }
        }
    }
    return true;
}

void zvaiSelfIntersectBooleanFilter2::setup(zvResult& result, const zvaiFaceEdges* faceEdgesA,
                                            const zvaiFaceEdges* faceEdgesB)
{
    result = ZV_FAILURE;
    m_faceEdgesA = faceEdgesA;
    m_faceEdgesB = faceEdgesB;
    // A skipped or stale setGeometries would leave maps that index other geometries.
    if (!m_geomA || !m_geomB || !faceEdgesA || !faceEdgesB ||
        m_vertexMapA.getSize() != m_geomA->getNumVertices() || m_vertexMapB.getSize() != m_geomB->getNumVertices() ||
        faceEdgesA->m_faceEdges.getSize() != m_geomA->getNumEdges() ||
        faceEdgesB->m_faceEdges.getSize() != m_geomB->getNumEdges() ||
        (m_geomA->getNumEdges() > 0 && faceEdgesA->getNumFaces() != m_geomA->getNumFaces()) ||
        (m_geomB->getNumEdges() > 0 && faceEdgesB->getNumFaces() != m_geomB->getNumFaces()))
    {
        ZV_ASSERT(0x4C6E0B05, false, "the filter's vertex maps do not fit the geometries of the run (setGeometries)");
        return;
    }
    const int numFacesB = m_geomB->getNumFaces();
    if (m_face1Results.reserve(numFacesB).isFailure())
    {
        return;
    }
    m_face1Results.setSizeUnchecked(numFacesB);
    const bool haveFace1 = faceEdgesA->getNumFaces() > 1;
    const int numFace1Edges = haveFace1 ? faceEdgesA->getNumFaceEdges(1) : 0;
    if (!haveFace1 || numFace1Edges > s_maxFace1Edges)
    {
        for (int i = 0; i < numFacesB; ++i)
        {
            m_face1Results[i] = i > 0 && i < faceEdgesB->getNumFaces() && haveFace1 ? facesShareNoEdge(1, i) : false;
        }
        result = ZV_SUCCESS;
        return;
    }
    // Face 1's edges as position pairs, once; an edge of B whose end is no position of A
    // (-1 in its map) matches none of them, which settles nearly every edge at once.
    const int nA = m_vertexMapA.getSize();
    const int nB = m_vertexMapB.getSize();
    zvInt32 pairs[2 * s_maxFace1Edges];
    int numPairs = 0;
    for (auto p = faceEdgesA->getFaceEdgesBegin(1); p != faceEdgesA->getFaceEdgesEnd(1); ++p)
    {
        if ((*p)->m_a >= zvUint32(nA) || (*p)->m_b >= zvUint32(nA))
        {
            ZV_ASSERT(0x4C6E0B04, false, "i >= 0 && i < m_size");
            continue;
        }
        pairs[2 * numPairs] = m_vertexMapA[int((*p)->m_a)];
        pairs[2 * numPairs + 1] = m_vertexMapA[int((*p)->m_b)];
        numPairs++;
    }
    const int numFaceRangesB = faceEdgesB->getNumFaces();
    // Without a position of A among B's vertices no edge of B can match: every face of B
    // but face 0 is included, as the walk below would find.
    bool anyShared = false;
    for (int i = 0; i < nB && !anyShared; ++i)
    {
        anyShared = m_vertexMapB[i] >= 0;
    }
    for (int i = 0; i < numFacesB && (!anyShared || numPairs == 0); ++i)
    {
        m_face1Results[i] = i > 0 && i < numFaceRangesB;
    }
    if (!anyShared || numPairs == 0)
    {
        result = ZV_SUCCESS;
        return;
    }
    for (int i = 0; i < numFacesB; ++i)
    {
        bool shareNone = i > 0 && i < numFaceRangesB;
        if (shareNone && numPairs > 0)
        {
            for (auto q = faceEdgesB->getFaceEdgesBegin(zvUint32(i));
                 q != faceEdgesB->getFaceEdgesEnd(zvUint32(i)) && shareNone; ++q)
            {
                if ((*q)->m_a >= zvUint32(nB) || (*q)->m_b >= zvUint32(nB))
                {
                    ZV_ASSERT(0x4C6E0B04, false, "i >= 0 && i < m_size");
                    continue;
                }
                const int w1 = m_vertexMapB[int((*q)->m_a)];
                const int w2 = m_vertexMapB[int((*q)->m_b)];
                if (w1 < 0 || w2 < 0)
                {
                    continue;
                }
                for (int k = 0; k < numPairs; ++k)
                {
                    const int u1 = pairs[2 * k], u2 = pairs[2 * k + 1];
                    if ((u1 == w2 && u2 == w1) || (u1 == w1 && u2 == w2))
                    {
                        shareNone = false;
                        break;
                    }
                }
            }
        }
        m_face1Results[i] = shareNone;
    }
    result = ZV_SUCCESS;
}

bool zvaiSelfIntersectBooleanFilter2::isFaceIncluded(int faceA, int faceB)
{
    if (faceA == 1)
    {
        if (faceB < 0 || faceB >= m_face1Results.getSize())
        {
            ZV_ASSERT(0x4C6E0B06, false, "i >= 0 && i < m_size");
            return false;
        }
        return m_face1Results[faceB];
    }
    return facesShareNoEdge(faceA, faceB);
}
