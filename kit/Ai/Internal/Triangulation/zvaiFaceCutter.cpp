/*
 * Cuts one navmesh face with silhouette loops and splits what is left into convex pieces. For a
 * face, addFaceLoop resets the state, fits the domain and inserts the boundary, addSilLoop adds
 * each silhouette, and computeCxDecompOfCutFace writes the record using the vertices and remap
 * that addFaceLoop filled. Loops become constrained edges tagged with a set and an index; a flood
 * carries the sets to the triangles, whose regions (odd means kept) then decide materials and edge
 * types. A boundary with two distinct vertices goes to m_degenerateFaceCutter instead. A boundary
 * that crosses itself or has unusable coordinates takes no silhouettes and stays whole.
 */
#include <Ai/Internal/Triangulation/zvaiFaceCutter.h>

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiSilhouetteGenerator.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathProjectionUtil.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace
{
    typedef zvaiFaceCutter::Triangulator Tri;
    typedef Tri::Edge Edge;
    typedef Tri::Vertex Vertex;
    typedef zvaiRuntimeTriangulatorEdgeData EdgeData;

    float dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent(0) * b.getComponent(0) + a.getComponent(1) * b.getComponent(1) +
               a.getComponent(2) * b.getComponent(2);
    }

    zvVector4f addMul(const zvVector4f& a, const zvVector4f& d, float k)
    {
        zvVector4f q;
        q.set(a.getComponent(0) + d.getComponent(0) * k, a.getComponent(1) + d.getComponent(1) * k,
              a.getComponent(2) + d.getComponent(2) * k, 0.0f);
        return q;
    }

    zvVector4f sub3(const zvVector4f& a, const zvVector4f& b)
    {
        return addMul(a, b, -1.0f);
    }

    bool isFinite3(const zvVector4f& p)
    {
        return std::isfinite(p.getComponent(0)) && std::isfinite(p.getComponent(1)) && std::isfinite(p.getComponent(2));
    }

    /// The vertex index the cutter keeps in bits 2-31 of a vertex's user word.
    int indexOf(const Vertex* v)
    {
        return int(v->m_data >> 2);
    }

    // Gives v the number of the newest vertex, so it must run right after each creation and before
    // another vertex is added. The low two bits of the word are kept: the tenth vertex gets index
    // 9, stored as 36 plus those bits.
    void setIndex(Tri& tri, Vertex* v)
    {
        v->m_data = (zvUint32(tri.getNumVertices() - 1) << 2) | (v->m_data & 3u);
    }

    /// Numbers the vertices that crossings of constrained edges create, and notes that one happened.
    struct CrossingListener
    {
        Tri* m_triangulator;
        bool m_crossed;
        void onEdgeSplit(Vertex*, Vertex*, zvReal, zvReal, Vertex* created)
        {
            setIndex(*m_triangulator, created);
            m_crossed = true;
        }
    };

    struct Point2
    {
        int m_x;
        int m_y;
    };

    /// A half-edge of the piece edge list and its position, for the twin lookup.
    struct EdgePosition
    {
        std::uintptr_t m_key;
        int m_position;
        bool operator<(const EdgePosition& o) const { return m_key < o.m_key; }
    };

    // Shifting the triangle's address by two makes room for the edge index 0 to 2, so the three
    // half-edges of a triangle get different keys, and so do an edge and its twin in the
    // neighbouring triangle.
    std::uintptr_t keyOf(const Edge& e)
    {
        return (reinterpret_cast<std::uintptr_t>(e.m_triangle) << 2) | std::uintptr_t(e.m_index);
    }

    /// The face has no pieces and the record no counts: nothing half-written is left for a reader.
    void clearResults(zvaiFaceCutResults& results)
    {
        results.releaseData();
        results.m_numFaces = 0;
        results.m_numEdges = 0;
        results.m_numVertices = 0;
    }
} // namespace

zvaiFaceCutter::zvaiFaceCutter()
    : m_faceKey(0xFFFFFFFFu), m_lastFaceVertex(-1), m_firstFaceVertex(-1), m_firstNewFaceEdge(-1),
      m_firstExistingFaceEdge(-1), m_numSilLoops(0), m_faceLoopCrossesItself(false), m_faceUncut(false)
{
    // Only a starting domain; addFaceLoop replaces it with one fitted to the face.
    m_triangulator.setDomain(zvVector4f(-1.0f, -1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 0.0f, 0.0f), 0.0f, true);
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
}

zvaiFaceCutter::~zvaiFaceCutter() {}

void zvaiFaceCutter::reset(zvUint32 faceKey)
{
    // A failed allocation of an earlier face does not fail this one.
    m_triangulator.m_hasErrors = false;
    m_triangulator.reset(true);
    m_degenerateFaceCutter.reset();
    m_faceKey = faceKey;
    m_materialsUsed.clear();
    // -1 means not seen yet. addLoop records a face edge only while these are -1, so a value left
    // from an earlier face would hide the new one.
    m_lastFaceVertex = m_firstFaceVertex = -1;
    m_firstNewFaceEdge = m_firstExistingFaceEdge = -1;
    m_numSilLoops = 0;
    m_faceLoopCrossesItself = false;
    m_faceUncut = false;
}

bool zvaiFaceCutter::addFaceLoop(const zvaiNavMeshInstance& instance, const zvVector4f& up, bool isWallClimbing,
                                 zvUint32 faceKey, const zvVector4f& margin, zvArray<zvVector4f>& faceVerticesOut,
                                 zvArray<zvInt32>& vertexRemapOut)
{
    reset(faceKey);
    m_up = up;
    // The low bits of the key are the face index. The mask relies on ZVAI_MAX_NUM_FACES being a
    // power of two.
    const int fIdx = int(faceKey & (ZVAI_MAX_NUM_FACES - 1));
    if (faceKey == ZVAI_INVALID_PACKED_KEY || fIdx >= instance.getNumOriginalFaces())
    {
        ZV_ASSERT(0x6A1D3E01, fIdx < instance.getNumOriginalFaces(), "fIdx < m_numOriginalFaces");
        faceVerticesOut.clear();
        return false;
    }
    const zvaiNavMesh::Face& face = instance.getOriginalFace(fIdx);
    const int n = face.m_numEdges;
    if (n <= 0)
    {
        faceVerticesOut.clear();
        return true;
    }
    // The extra entry closes the loop: edge i is read as entries i and i + 1, so a face of 4 edges
    // needs 5, and the later steps take size - 1 as the number of corners.
    faceVerticesOut.setSize(n + 1);
    if (faceVerticesOut.getSize() != n + 1)
    {
        return false;
    }
    zvaiNavMeshUtils::getFaceVerticesInstance(instance, face, faceVerticesOut);
    const zvaiNavMesh* mesh = instance.getOriginalMesh();
    if (mesh)
    {
        ZV_ASSERT(0x6A1D3E02, ((mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0) == isWallClimbing,
                  "(origMesh.isWallClimbing() != 0) == isWallClimbing");
    }
    bool finite = true;
    for (int i = 0; i < n; ++i)
    {
        // Finite coordinates of 1e30 or more are refused as well, since the products and sums that
        // follow could overflow a float.
        finite = finite && isFinite3(faceVerticesOut[i]) && std::fabs(faceVerticesOut[i].getComponent(0)) < 1e30f &&
                 std::fabs(faceVerticesOut[i].getComponent(1)) < 1e30f &&
                 std::fabs(faceVerticesOut[i].getComponent(2)) < 1e30f;
    }
    if (!finite)
    {
        // No domain can hold it; the face stays whole (no silhouette is taken).
        ZV_WARN(0x6A1D3E03, "Face with a non-finite vertex left uncut");
        m_faceUncut = true;
        return true;
    }
    // A climbing face may stand nearly parallel to the given up and would project to almost
    // nothing, so it is projected along its own normal. A zero normal, from a face without area,
    // keeps the given up.
    if (isWallClimbing)
    {
        zvVector4f plane;
        zvaiNavMeshUtils::calcPolygonNormal(faceVerticesOut, plane);
        if (dot3(plane, plane) > 0.0f)
        {
            m_up.set(plane.getComponent(0), plane.getComponent(1), plane.getComponent(2), 0.0f);
        }
    }
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            lo[c] = std::min(lo[c], faceVerticesOut[i].getComponent(c));
            hi[c] = std::max(hi[c], faceVerticesOut[i].getComponent(c));
        }
    }
    zvVector4f corners[8];
    // The bits of k choose low or high on each axis: k = 5 is high x, low y, high z. The margin
    // widens the box on both sides so that silhouettes reaching beyond the face still have room in
    // the domain.
    for (int k = 0; k < 8; ++k)
    {
        const float x = (k & 1) ? hi[0] + margin.getComponent(0) : lo[0] - margin.getComponent(0);
        const float y = (k & 2) ? hi[1] + margin.getComponent(1) : lo[1] - margin.getComponent(1);
        const float z = (k & 4) ? hi[2] + margin.getComponent(2) : lo[2] - margin.getComponent(2);
        corners[k].set(x, y, z, 0.0f);
    }
    m_triangulator.setDomainFromPoints(reinterpret_cast<const zvReal*>(corners), 8, int(sizeof(zvVector4f)), m_up, true,
                                       true, false);
    if (m_triangulator.m_hasErrors)
    {
        return false;
    }
    // Taken before and after the insertion, the two indices bracket the vertices that the face
    // loop creates. Later steps use this range to tell face vertices from silhouette ones, so
    // nothing else may be inserted in between.
    m_firstFaceVertex = m_triangulator.getNumVertices();
    const bool ok = addLoop(faceVerticesOut.begin(), n, LOOP_FACE, 0, &vertexRemapOut);
    m_lastFaceVertex = m_triangulator.getNumVertices() - 1;
    // All corners fell into two grid cells, so the boundary runs forth and back along one segment.
    // The first newly inserted edge and the first one found already present are its two
    // directions.
    if (getNumFaceLoopVertices() == 2 && m_firstNewFaceEdge >= 0 && m_firstNewFaceEdge < n)
    {
        m_degenerateFaceCutter.init(faceVerticesOut[m_firstNewFaceEdge], faceVerticesOut[m_firstNewFaceEdge + 1],
                                    m_firstNewFaceEdge, m_firstExistingFaceEdge, m_up);
    }
    return ok;
}

bool zvaiFaceCutter::addSilLoop(const zvVector4f* vertices, int numVertices, zvInt32 material)
{
    // These cases return true because they are not failures: the loop is skipped and the face can
    // still be finished. False is kept for a triangulator that could not go on.
    if (m_faceLoopCrossesItself || m_faceUncut || vertices == ZV_NULL || numVertices <= 0)
    {
        return true;
    }
    for (int i = 0; i < numVertices; ++i)
    {
        if (!isFinite3(vertices[i]))
        {
            ZV_WARN(0x6A1D3E05, "Silhouette with a non-finite point ignored");
            return true;
        }
    }
    int materialIndex = -1;
    if (material != zvaiSilhouetteGenerator::CUTTING_MATERIAL)
    {
        // Loops with the same material share one slot. The slot number picks the set bit in
        // addLoop and later leads back to the material, so entries must not move while the face is
        // being cut.
        materialIndex = m_materialsUsed.indexOf(material);
        if (materialIndex < 0 && m_materialsUsed.getSize() < MaterialLimits::MAX_MATERIALS)
        {
            materialIndex = m_materialsUsed.getSize();
            m_materialsUsed.pushBack(material);
        }
        ZV_ASSERT(0x6A1D3E06, materialIndex != -1 || material == zvaiSilhouetteGenerator::CUTTING_MATERIAL,
                  "materialIndex != -1 || material == zvaiSilhouetteGenerator::CUTTING_MATERIAL");
    }
    // Counted only past the checks above. If every loop was skipped the count stays 0, and
    // decomposeCutFace reports NO_CUTS instead of splitting an unchanged face.
    m_numSilLoops++;
    const LoopType type = materialIndex == -1 ? LOOP_CUT : LOOP_PAINTER;
    const int numFaceVertices = getNumFaceLoopVertices();
    if (numFaceVertices > 2)
    {
        return addLoop(vertices, numVertices, type, materialIndex, ZV_NULL);
    }
    if (numFaceVertices == 2)
    {
        return m_degenerateFaceCutter.addSilLoop(vertices, numVertices, type == LOOP_CUT, m_up);
    }
    return true;
}

// Inserts the vertices first and joins them with constrained edges afterwards, so each edge finds
// its ends in place. False means the triangulation is incomplete and the face must not be
// decomposed from it.
bool zvaiFaceCutter::addLoop(const zvVector4f* vertices, int n, LoopType loopType, int materialIndex,
                             zvArray<zvInt32>* vertexRemap)
{
    // Silhouettes may repeat their first point at the end, which would only add an edge without
    // length. The face loop is passed without its closing entry.
    if (loopType != LOOP_FACE && n > 1 && vertices[n - 1].equal(vertices[0]).allAreSet())
    {
        n--;
    }
    if (m_triangulator.m_hasErrors)
    {
        return false;
    }
    if (n <= 0)
    {
        return true;
    }
    ZV_ASSERT(0x6A1D3E07, !vertexRemap || vertexRemap->getSize() == 0, "!vertexRemap || vertexRemap->getSize() == 0");
    zvLocalArray<Point2> points(n);
    const zvMatrix4f& toDomain = m_triangulator.m_toDomain;
    for (int j = 0; j < n; ++j)
    {
        // From here the loop lives on the integer grid: vertices that round to the same cell
        // become one, and orientation is computed exactly.
        zvVector4f q = toDomain.getColumn<3>();
        q.addMul(toDomain.getColumn<0>(), zvSimdReal(vertices[j].getComponent(0)));
        q.addMul(toDomain.getColumn<1>(), zvSimdReal(vertices[j].getComponent(1)));
        q.addMul(toDomain.getColumn<2>(), zvSimdReal(vertices[j].getComponent(2)));
        int x, y;
        m_triangulator.quantize(q, x, y);
        Tri::Insertion ins =
            m_triangulator.insertVertexAtLocation(x, y, true, m_triangulator.locateVertex(x, y), false);
        // The first attempt does not split a constrained edge but reports it. The second names
        // that edge as the location and allows the split, so a silhouette corner can lie on the
        // face's boundary.
        if (ins.m_type == Tri::Insertion::ON_CONSTRAINED_EDGE)
        {
            const Tri::Location onEdge = {Tri::Location::ON_EDGE, ins.m_edge};
            ins = m_triangulator.insertVertexAtLocation(x, y, true, onEdge, true);
        }
        if (ins.m_type == Tri::Insertion::SUCCESS)
        {
            // Only newly created vertices are numbered and entered in the remap. If corner 2 of a
            // quad rounds to the cell of corner 1, the remap is 0, 1, 3, and the third face vertex
            // leads back to corner 3.
            setIndex(m_triangulator, ins.m_edge.start());
            if (vertexRemap)
            {
                vertexRemap->pushBack(j);
            }
        }
        else if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || m_triangulator.m_hasErrors)
        {
            return false;
        }
        else if (ins.m_type != Tri::Insertion::ALREADY_PRESENT)
        {
            continue;
        }
        // Points that were already present are kept too, so that position j in the list goes on
        // naming face edge j when corners coincide.
        points.pushBackUnchecked(Point2{x, y});
    }

    zvUint32 set = EdgeData::SET_FACE;
    zvInt32 index = 0;
    if (loopType == LOOP_PAINTER)
    {
        // Material 0 uses bit 1, material 1 bit 2 and so on, above the bit of the face set. The
        // index says what an edge becomes: a face edge number from 0 up, -1 for a wall, -2 for a
        // border inside the face.
        set = 1u << (materialIndex + 1);
        index = -2;
        ZV_ASSERT(0x6A1D3E08, set <= EdgeData::SET_MATERIAL_LAST && set >= EdgeData::SET_MATERIAL_FIRST,
                  "sets <= zvaiFaceCutter::Triangulator::EdgeData::SET_MATERIAL_LAST && sets >= "
                  "zvaiFaceCutter::Triangulator::EdgeData::SET_MATERIAL_FIRST");
    }
    else if (loopType == LOOP_CUT)
    {
        set = EdgeData::SET_CUT;
        index = -1;
    }
    CrossingListener listener = {&m_triangulator, false};
    const int m = points.getSize();
    // Each edge is inserted with the loop's inside on its left: a clockwise loop runs backwards.
    std::int64_t doubledArea = 0;
    for (int j = 0; j < m; ++j)
    {
        const Point2 a = points[j];
        const Point2 b = points[(j + 1) % m];
        // Twice the signed area, in 64 bits because products of grid coordinates can exceed an
        // int. The points (0, 0), (0, 2), (2, 0) give -4, a clockwise loop, so edge 0 is inserted
        // from (0, 2) to (0, 0).
        doubledArea += std::int64_t(a.m_x) * b.m_y - std::int64_t(b.m_x) * a.m_y;
    }
    for (int j = 0; j < m; ++j)
    {
        Point2 a = points[j];
        Point2 b = points[(j + 1) % m];
        if (doubledArea < 0)
        {
            std::swap(a, b);
        }
        // The edge number follows j even when the ends were swapped, so it still names the
        // original face edge.
        const EdgeData data(loopType == LOOP_FACE ? zvInt32(j) : index, set);
        const Tri::Insertion ins =
            m_triangulator.insertCrossingEdge(a.m_x, a.m_y, b.m_x, b.m_y, true, &listener, &data);
        if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || m_triangulator.m_hasErrors)
        {
            return false;
        }
        if (ins.m_type == Tri::Insertion::SUCCESS && m_firstNewFaceEdge == -1 && loopType == LOOP_FACE)
        {
            m_firstNewFaceEdge = j;
        }
        else if (ins.m_type == Tri::Insertion::ALREADY_PRESENT && m_firstExistingFaceEdge == -1 &&
                 loopType == LOOP_FACE)
        {
            m_firstExistingFaceEdge = j;
        }
    }
    zvaiRuntimeTriangulatorUtil::gatherOnCanonicalSides(m_triangulator);
    // Silhouettes may cross the face and each other freely. A boundary that crosses itself has no
    // single inside, so addSilLoop takes nothing for this face from here on.
    if (loopType == LOOP_FACE && listener.m_crossed)
    {
        m_faceLoopCrossesItself = true;
    }
    return true;
}

bool zvaiFaceCutter::computeCxDecompOfCutFace(zvaiFaceCutResults& results, const zvArray<zvVector4f>& faceVertices,
                                              const zvArray<zvInt32>& vertexRemap)
{
    // A face without area has no triangles to flood, so its cuts are handled as ranges along the
    // segment. Without silhouettes even such a face goes on to decomposeCutFace, which marks it
    // NO_CUTS.
    if (m_numSilLoops > 0 && isDegenerate())
    {
        return m_degenerateFaceCutter.computeCxDecomp(results, m_faceKey, getNumFaceLoopVertices());
    }
    return decomposeCutFace(faceVertices, vertexRemap, results);
}

// Returns the original face edge (0 or more), -1 for a wall or -2 for a border between kept
// pieces. It reads the neighbour's region, so decomposeCutFace must have set all regions first.
zvInt32 zvaiFaceCutter::getEdgeConnectivity(const Edge& e) const
{
    const Edge twin = e.isNaked() ? Edge() : e.link();
    const bool outside = !twin.isValid() || (twin.m_triangle->getRegion() & 1) == 0;
    const EdgeData* own = m_triangulator.getEdgeData(e);
    const EdgeData* other = twin.isValid() ? m_triangulator.getEdgeData(twin) : ZV_NULL;
    // A wall on either side wins over everything else. A painter's edge, index -2, counts as a
    // wall only where the far side is outside; between two kept triangles it stays internal.
    for (const EdgeData* d : {own, other})
    {
        if (d && (d->m_index == -1 || (d->m_sets & EdgeData::SET_CUT) != 0 || (outside && d->m_index == -2)))
        {
            return -1;
        }
    }
    if (own)
    {
        return own->m_index;
    }
    if (other)
    {
        return other->m_index;
    }
    // No tag on either side: an unconstrained edge comes from the triangulation itself and is
    // internal.
    return m_triangulator.isConstrained(e) ? -1 : -2;
}

// Grid coordinates carry no height, so the position is taken from the most exact source that
// applies: the face's own corner, then a point on the original edge, then a point on the face's
// surface.
zvVector4f zvaiFaceCutter::reconstructVertex(const Vertex* v, int originalEdge, const zvArray<zvVector4f>& faceVertices,
                                             const zvArray<zvInt32>& vertexRemap, const zvVector4f& facePlane) const
{
    const zvMatrix4f& fromDomain = m_triangulator.m_fromDomain;
    zvVector4f p = fromDomain.getColumn<3>();
    p.addMul(fromDomain.getColumn<0>(), zvSimdReal(zvReal(v->m_x)));
    p.addMul(fromDomain.getColumn<1>(), zvSimdReal(zvReal(v->m_y)));
    p.setComponent<3>(0.0f);
    const int s = indexOf(v);
    const int numCorners = faceVertices.getSize() - 1;
    const int local = s - m_firstFaceVertex;
    zvVector4f out;
    // The remap size is tested as well because vertices made by the boundary crossing itself fall
    // in the same range but have no entry.
    if (s >= m_firstFaceVertex && s <= m_lastFaceVertex && local < vertexRemap.getSize() &&
        vertexRemap[local] < numCorners)
    {
        // The corner itself: its rounded cell would move the face's own corners off the edges that
        // neighbouring faces share, by up to half a cell of a domain grown by the largest silhouette.
        out = faceVertices[vertexRemap[local]];
    }
    else if (originalEdge >= 0 && originalEdge < numCorners)
    {
        const zvVector4f& a = faceVertices[originalEdge];
        const zvVector4f& b = faceVertices[originalEdge + 1];
        // Finds the parameter on the edge as seen along up and applies it to the real edge. With
        // up z, a = (0, 0, 0), b = (10, 0, 5) and p = (4, 0.1, 0), t is 40 / 100 = 0.4 and the
        // result (4, 0, 2), exactly on the edge. An edge with no length across up gives a.
        const zvVector4f a2 = addMul(a, m_up, -dot3(a, m_up));
        const zvVector4f b2 = addMul(b, m_up, -dot3(b, m_up));
        const zvVector4f ab = sub3(b2, a2);
        const float len = dot3(ab, ab);
        float t = len > 0.0f ? dot3(sub3(p, a2), ab) / len : 0.0f;
        t = std::min(std::max(t, 0.0f), 1.0f);
        out = addMul(a, sub3(b, a), t);
    }
    else
    {
        out = p;
        if (!zvaiPathProjectionUtil::calcBary(faceVertices, m_up, out))
        {
            // Next choice: slide p along up onto the face's plane. For the plane z = 2, normal (0,
            // 0, 1) and fourth component -2, p = (1, 1, 0) moves to (1, 1, 2). A plane nearly
            // parallel to up can throw the point far away, so it must land within the face's
            // bounds; otherwise the closest boundary point is used.
            const float nu = dot3(facePlane, m_up);
            bool inside = false;
            if (nu != 0.0f)
            {
                out = addMul(p, m_up, -(dot3(facePlane, p) + facePlane.getComponent(3)) / nu);
                inside = isFinite3(out);
                for (int c = 0; c < 3 && inside; ++c)
                {
                    float lo = FLT_MAX, hi = -FLT_MAX;
                    for (int i = 0; i < numCorners; ++i)
                    {
                        lo = std::min(lo, faceVertices[i].getComponent(c));
                        hi = std::max(hi, faceVertices[i].getComponent(c));
                    }
                    inside = out.getComponent(c) >= lo && out.getComponent(c) <= hi;
                }
            }
            if (!inside)
            {
                zvaiNavMeshUtils::getClosestPointOnVertexLoop(faceVertices, p, out);
            }
        }
    }
    if (!isFinite3(out))
    {
        // Rounding on a sliver of a face can leave no finite answer: the face's own closest point is one.
        zvaiNavMeshUtils::getClosestPointOnVertexLoop(faceVertices, p, out);
    }
    out.setComponent<3>(0.0f);
    return out;
}

bool zvaiFaceCutter::decomposeCutFace(const zvArray<zvVector4f>& faceVertices, const zvArray<zvInt32>& vertexRemap,
                                      zvaiFaceCutResults& results)
{
    results.m_faceKey = m_faceKey;
    // No loop was taken, so the original face stands as it is and no data is allocated.
    if (m_numSilLoops == 0)
    {
        results.m_resultBits |= zvaiFaceCutResults::NO_CUTS;
        return true;
    }
    results.m_resultBits &= zvUint8(~zvaiFaceCutResults::NO_CUTS);
    if (m_triangulator.m_hasErrors)
    {
        // A loop is missing from the triangulation: its sets cannot be told.
        clearResults(results);
        return false;
    }
    // Each return below has to end this timer list.
    ZV_TIMER_BEGIN_LIST("LtcomputeCxDecompOfCutFace", "StRegionFlood");
    for (Tri::Triangle* t = m_triangulator.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        t->m_sets = 0;
    }
    if (!m_triangulator.floodFillEdgeSets())
    {
        ZV_TIMER_END_LIST();
        clearResults(results);
        return false;
    }
    for (Tri::Triangle* t = m_triangulator.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        const zvUint32 s = t->m_sets;
        // Cut triangles and those outside the face get region 0 and disappear, even where a
        // painter also covers them.
        if ((s & EdgeData::SET_CUT) != 0 || (s & EdgeData::SET_FACE) == 0)
        {
            t->setRegion(0);
        }
        else if (s == EdgeData::SET_FACE)
        {
            t->setRegion(1);
        }
        else
        {
            // Where painters overlap, the lowest slot wins, which is the material that was added
            // first. Sets of the face, material 1 and material 2 give k = 1.
            int k = 0;
            while (((s >> (k + 1)) & 1u) == 0)
            {
                k++;
            }
            ZV_ASSERT(0x6A1D3E09, k < m_materialsUsed.getSize(), "materialIndex < m_materialsUsed.getSize()");
            // Material regions are odd too, so bit 0 alone tells kept from removed: k = 0 gives 3
            // and k = 1 gives 5.
            t->setRegion(2 * (k + 1) + 1);
        }
    }

    ZV_TIMER_SPLIT_LIST("StTriangle merge to convex");
    const int numTriangles = m_triangulator.getNumTriangles();
    const int numVertices = m_triangulator.getNumVertices();
    // Room for the worst case, in which no triangles merge: one piece per triangle with three
    // edges each.
    zvLocalArray<Edge> edges(3 * numTriangles);
    zvLocalArray<int> pieceSizes(numTriangles);
    int totalEdges = 0, largest = 0;
    const int numPieces =
        m_triangulator.decomposeIntoConvexPieces(pieceSizes, edges.begin(), 3 * numTriangles, totalEdges, largest);
    ZV_ASSERT(0x6A1D3E0A, (numPieces > 0) == (totalEdges > 0), "Convex Decomposition fail");

    ZV_TIMER_SPLIT_LIST("StConvex piece extract");
    // The record counts in 16 bits; allocateData refuses a face past them.
    if (!results.allocateData(numPieces, totalEdges, -1) || (numPieces > 0 && results.m_data == ZV_NULL))
    {
        clearResults(results);
        ZV_TIMER_END_LIST();
        return false;
    }
    // Silhouettes covered the whole face. That is a success, and the record simply has no pieces.
    if (numPieces == 0)
    {
        ZV_TIMER_END_LIST();
        return true;
    }
    // The triangulator wrote the pieces into the list's room; its size stays 0.
    const Edge* pieceEdges = edges.begin();
    zvLocalArray<zvInt32> outputIndex(numVertices);
    zvLocalArray<zvInt32> originalEdge(numVertices);
    outputIndex.setSize(numVertices);
    originalEdge.setSize(numVertices);
    for (int i = 0; i < numVertices; ++i)
    {
        outputIndex[i] = -1;
        originalEdge[i] = -1;
    }
    bool indicesOk = true;
    // This runs over all pieces before any vertex is written. A vertex on an original edge may
    // first be met through a piece that touches the edge only at that point, and it would then be
    // placed as an interior point.
    for (int i = 0; i < totalEdges; ++i)
    {
        const int s = indexOf(pieceEdges[i].start()), e = indexOf(pieceEdges[i].end());
        // Once one index is out of range this stays false, so the arrays are not read with it and
        // the piece loop below does not start.
        indicesOk = indicesOk && s < numVertices && e < numVertices;
        const zvInt32 o = indicesOk ? getEdgeConnectivity(pieceEdges[i]) : -1;
        if (o >= 0)
        {
            originalEdge[s] = o;
            originalEdge[e] = o;
        }
    }
    // Each half-edge of a piece with its position, sorted for the twins' lookup.
    zvLocalArray<EdgePosition> positions(totalEdges);
    for (int i = 0; i < totalEdges; ++i)
    {
        positions.pushBackUnchecked(EdgePosition{keyOf(pieceEdges[i]), i});
    }
    // lower_bound needs this order. Each entry keeps its position from before the sort, which is
    // the number written for a twin.
    std::sort(positions.begin(), positions.end());
    zvVector4f facePlane;
    zvaiNavMeshUtils::calcPolygonNormal(faceVertices, facePlane);
    ZV_ASSERT(0x6A1D3E0B, isFinite3(facePlane), "facePlane.isOk<4>()");

    zvLocalArray<zvInt32> pieceVertices(largest);
    zvLocalArray<zvInt32> pieceConnections(largest);
    zvLocalArray<zvUint8> pieceBytes(largest);
    zvaiFaceCutResultsWriter writer(results);
    zvVector4f* vertexOut = results.getVertices();
    bool ok = indicesOk;
    int first = 0;
    for (int p = 0; p < numPieces && ok; ++p)
    {
        const int n = pieceSizes[p];
        const Tri::Triangle* owner = pieceEdges[first].m_triangle;
        ZV_ASSERT(0x6A1D3E0C, owner->getRegion() & 1, "pieceEdges[0].triangle()->m_region&1");
        const int region = owner->getRegion();
        // Undoes the region encoding: 5 gives slot 1. Region 1 has no material and is written as
        // -1.
        const int k = (region - 1) / 2 - 1;
        const zvInt32 faceData = region == 1 || k >= m_materialsUsed.getSize() ? -1 : m_materialsUsed[k];
        pieceVertices.clear();
        pieceConnections.clear();
        pieceBytes.clear();
        for (int i = first; i < first + n; ++i)
        {
            const Edge& e = pieceEdges[i];
            const int s = indexOf(e.start());
            // Vertices numbered outside the face loop's range came from silhouettes or from
            // crossings.
            const zvUint8 newBit =
                (s < m_firstFaceVertex || s > m_lastFaceVertex) ? zvUint8(zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) : 0;
            // A vertex is computed the first time it is met and shared by the pieces after that,
            // so neighbouring pieces meet at identical positions.
            if (outputIndex[s] < 0)
            {
                vertexOut[results.m_numVertices] =
                    reconstructVertex(e.start(), originalEdge[s], faceVertices, vertexRemap, facePlane);
                outputIndex[s] = results.m_numVertices;
                results.m_numVertices++;
            }
            pieceVertices.pushBackUnchecked(outputIndex[s]);
            const zvInt32 c = getEdgeConnectivity(e);
            zvUint8 type = zvaiFaceCutResults::ORIGINAL;
            zvInt32 word = c;
            if (c == -1)
            {
                type = zvaiFaceCutResults::SILHOUETTE;
            }
            else if (c == -2)
            {
                type = zvaiFaceCutResults::INTERNAL;
                // An internal edge stores the position of its twin in the list of all piece edges.
                // With two pieces of 4 edges, an edge whose twin is edge 2 of the second piece
                // stores 6.
                const EdgePosition key = {e.isNaked() ? 0 : keyOf(e.link()), 0};
                const EdgePosition* found = std::lower_bound(positions.begin(), positions.end(), key);
                if (e.isNaked() || found == positions.end() || found->m_key != key.m_key)
                {
                    // A twin nobody can read back: the edge is written as a wall instead.
                    ZV_ASSERT(0x6A1D3E0D, false, "links broken!");
                    type = zvaiFaceCutResults::SILHOUETTE;
                    word = -1;
                }
                else
                {
                    ZV_ASSERT(0x6A1D3E0E, pieceEdges[found->m_position].m_triangle->getRegion() & 1,
                              "edge.triangle()->m_region&1");
                    word = found->m_position;
                }
            }
            pieceConnections.pushBackUnchecked(word);
            pieceBytes.pushBackUnchecked(zvUint8(type | newBit));
        }
        ok = writer.addPiece(n, faceData, pieceVertices.begin(), pieceConnections.begin(), pieceBytes.begin());
        first += n;
    }
    if (!ok)
    {
        // A piece that failed may have left earlier ones in the record, so the whole record is
        // emptied.
        clearResults(results);
    }
    ZV_TIMER_END_LIST();
    return ok;
}
