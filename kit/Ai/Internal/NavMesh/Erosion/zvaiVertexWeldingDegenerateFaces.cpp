// Degenerate face collapse: a sliver of a cut instance is zipped shut. Its two
// long sides are walked from one caliper corner to the other, the neighbours'
// edges across them are split at the sliver's vertices so that pieces match
// one to one, the matching pieces become each other's opposites and the
// sliver is hidden. No vertex is created or moved.

#include <Ai/Internal/NavMesh/Erosion/zvaiVertexWelding.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <cmath>

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMeshInstance::AddEdgeContext AddEdgeContext;

    // The low bits of a packed key, which hold the face or edge index. Masking with this drops the
    // section number that packKey puts above them.
    const zvUint32 KEY_INDEX_MASK = ZVAI_MAX_NUM_EDGES - 1;

    // Packs a section and an index into the form kept in m_oppositeFace and m_oppositeEdge. The
    // section starts at bit 22 and the index lies below it, so section 1 with index 5 gives (1 <<
    // 22) | 5 = 4194309, and masking with KEY_INDEX_MASK gives the 5 back.
    ZV_FORCE_INLINE zvUint32 packKey(int sectionId, int idx)
    {
        ZV_ASSERT(0x3A61D0C4, sectionId >= 0 && sectionId < int(ZVAI_MAX_NUM_SECTIONS),
                  "sectionId >= 0 && sectionId < (int) ZVAI_MAX_NUM_SECTIONS");
        ZV_ASSERT(0x3A61D0C5, idx >= 0 && idx < int(ZVAI_MAX_NUM_EDGES), "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        return (zvUint32(sectionId & int(ZVAI_MAX_NUM_SECTIONS - 1)) << 22) | (zvUint32(idx) & KEY_INDEX_MASK);
    }

    // Both keys are cleared together, since a half-cleared link would name a face without an edge
    // or an edge without a face. Vertices, flags and user data stay as they are.
    ZV_FORCE_INLINE void makeBoundary(Edge& e)
    {
        e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }

    // One neighbour edge for splitEdges to cut. m_local remembers its place in the caller's
    // arrays, because sorting loses that order and the new edge index must be written back there.
    struct SplitSortRecord
    {
        int m_face;
        int m_edge;
        int m_pieces;
        int m_local;
    };

    // Puts the edges of one neighbour next to each other and in loop order. splitEdges needs the
    // first to rebuild a face in one go, and the second to merge the records with the loop in a
    // single forward pass.
    ZV_FORCE_INLINE bool lessByFaceThenEdge(const SplitSortRecord& a, const SplitSortRecord& b)
    {
        return a.m_face < b.m_face || (a.m_face == b.m_face && a.m_edge < b.m_edge);
    }

    // A buffer whose size differs from the one asked for counts as a failed allocation. The caller
    // must then return before it indexes the buffer.
    bool haveBuffer(int have, int need)
    {
        if (have == need)
        {
            return true;
        }
        ZV_ERROR(0x2D9B47A1, "Out of memory collapsing a degenerate face; it is left as it was");
        return false;
    }
} // namespace

int zvaiVertexWelding::nextIndex(int i, int n)
{
    ZV_ASSERT(0x51C3E2A0, n > 0 && i >= 0 && i < n, "n > 0 && i >= 0 && i < n");
    return i + 1 < n ? i + 1 : 0;
}

int zvaiVertexWelding::prevIndex(int i, int n)
{
    ZV_ASSERT(0x51C3E2A1, n > 0 && i >= 0 && i < n, "n > 0 && i >= 0 && i < n");
    return i > 0 ? i - 1 : n - 1;
}

// Works on indices into the instance's edge array, not on positions within the face: in a face
// that starts at edge 20 and has 3 edges, 22 is followed by 20.
int zvaiVertexWelding::nextEdgeInFace(int edgeIndex, const Face& face)
{
    ZV_ASSERT(0x51C3E2A2, edgeIndex >= face.m_startEdgeIndex && edgeIndex < face.endEdgeIndex(),
              "edgeIndex >= face.m_startEdgeIndex && edgeIndex < (face.m_startEdgeIndex+face.m_numEdges)");
    return edgeIndex + 1 < face.endEdgeIndex() ? edgeIndex + 1 : face.m_startEdgeIndex;
}

int zvaiVertexWelding::prevEdgeInFace(int edgeIndex, const Face& face)
{
    ZV_ASSERT(0x51C3E2A3, edgeIndex >= face.m_startEdgeIndex && edgeIndex < face.endEdgeIndex(),
              "edgeIndex >= face.m_startEdgeIndex && edgeIndex < (face.m_startEdgeIndex+face.m_numEdges)");
    return edgeIndex > face.m_startEdgeIndex ? edgeIndex - 1 : face.endEdgeIndex() - 1;
}

namespace
{
    /// Squared distance of p from a + t (b - a), t clamped to 0..1 on a segment.
    zvReal pointToLineImpl(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b, bool clampToSegment,
                           zvVector4f* closestOut)
    {
        zvVector4f d, ap;
        d.setSub(b, a);
        ap.setSub(p, a);
        const float len2 = d.lengthSquared<3>().getReal();
        // t is a fraction of the way from a to b, and 0 when the two coincide, which makes a the
        // closest point. With a = (0,0,0), b = (4,0,0) and p = (6,3,0), t is 24 / 16 = 1.5 and the
        // squared distance to the line is 9; clamped to the segment, t is 1 and the squared
        // distance is 4 + 9 = 13.
        float t = len2 > 0.0f ? ap.dot<3>(d).getReal() / len2 : 0.0f;
        if (clampToSegment)
        {
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
        zvVector4f c = a;
        c.addMul(d, zvSimdReal::fromFloat(t));
        if (closestOut)
        {
            *closestOut = c;
            // The w component carries t, so that the caller learns where between a and b the point
            // lies.
            closestOut->setComponent<3>(t);
        }
        return c.distanceToSquared(p).getReal();
    }
} // namespace

zvReal zvaiVertexWelding::pointToLineDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                     zvVector4f* closestOut)
{
    return pointToLineImpl(p, a, b, false, closestOut);
}

zvReal zvaiVertexWelding::pointToSegmentDistanceSquared(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                        zvVector4f* closestOut)
{
    return pointToLineImpl(p, a, b, true, closestOut);
}

// Finds the two points farthest apart by trying each pair, with bestI < bestJ. Both stay -1 when
// there are fewer than two points or they all coincide, and callers must test for that before
// using them as indices.
void zvaiVertexWelding::findFaceCalipers(const zvArrayBase<zvVector4f>& points, int& bestI, int& bestJ)
{
    ZV_TIMER_BEGIN("TtfindFaceCalipers");
    bestI = -1;
    bestJ = -1;
    float best = 0.0f;
    const int n = points.getSize();
    for (int i = 0; i < n; i++)
    {
        for (int j = i + 1; j < n; j++)
        {
            const float d2 = points[i].distanceToSquared(points[j]).getReal();
            // The strict comparison keeps the first of several equally long pairs and rejects
            // pairs of length zero.
            if (d2 > best)
            {
                best = d2;
                bestI = i;
                bestJ = j;
            }
        }
    }
    ZV_ASSERT(0x0B8E5D30, bestI != -1 && bestJ != -1, "bestI != -1 && bestJ != -1");
    if (bestI != -1)
    {
        checkFaceCalipers(points, bestI, bestJ);
    }
    ZV_TIMER_END();
}

// Checks that the points project between the two corners. This follows from i and j being the
// farthest pair: a point projecting beyond j would be farther from i than j is. The side walk in
// collapseDegenerateFace measures positions along this same axis.
void zvaiVertexWelding::checkFaceCalipers(const zvArrayBase<zvVector4f>& points, int i, int j)
{
    zvVector4f v;
    v.setSub(points[j], points[i]);
    const float vv = v.dot<3>(v).getReal();
    for (int k = 0; k < points.getSize(); k++)
    {
        zvVector4f u;
        u.setSub(points[k], points[i]);
        const float uv = u.dot<3>(v).getReal();
        ZV_ASSERT(0x0B8E5D31, uv >= 0.0f, "u.dot<3>(v).isGreaterEqualZero()");
        ZV_ASSERT(0x0B8E5D32, uv <= vv, "u.dot<3>(v).isLessEqual(v.dot<3>(v))");
    }
}

// Takes the largest squared distance of a point from the line through the corners i and j and
// writes it to all components of out. Points on opposite sides of the line are not added up. With
// corners (0,0) and (10,0) and a point (5,0.2), removing the part along the line leaves (0,-0.2),
// so the result is 0.04.
void zvaiVertexWelding::calcCaliperWidthSquared(zvVector4f& out, const zvArrayBase<zvVector4f>& points, int i, int j)
{
    zvVector4f e;
    e.setSub(points[i], points[j]);
    const float e2 = e.dot<3>(e).getReal();
    const float inv = e2 > 0.0f ? 1.0f / e2 : 0.0f;
    float best = 0.0f;
    for (int k = 0; k < points.getSize(); k++)
    {
        zvVector4f h;
        h.setSub(points[i], points[k]);
        h.subMul(e, zvSimdReal::fromFloat(h.dot<3>(e).getReal() * inv));
        const float h2 = h.dot<3>(h).getReal();
        best = h2 > best ? h2 : best;
    }
    out.setAll(best);
}

// Visits the faces in index order and reads each one afresh, so a face whose loop was rebuilt by
// an earlier collapse is measured with its new edges, and a face hidden earlier is passed over.
void zvaiVertexWelding::collapseDegenerateFaces(zvaiNavMeshInstance& instance, zvReal threshold)
{
    // A threshold that is not a number must stop here: the width test below is written as a
    // negated comparison, which would then be true for each face and collapse them all.
    if (threshold != threshold)
    {
        ZV_ERROR(0x2D9B47A2, "Degenerate face width threshold is not a number; no face is collapsed");
        return;
    }
    ZV_TIMER_BEGIN("TtcollapseDegenerateFaces");
    const int numFaces = instance.getNumFaces();
    // collapseDegenerateFace sets a flag by face index, so the array must cover the faces first.
    // New entries start at zero, which means not hidden.
    if (instance.m_faceFlags.getSize() < numFaces)
    {
        const int old = instance.m_faceFlags.getSize();
        instance.m_faceFlags.setSize(numFaces);
        for (int f = old; f < instance.m_faceFlags.getSize(); f++)
        {
            instance.m_faceFlags[f] = 0;
        }
    }
    const float threshold2 = threshold * threshold;
    zvArray<zvVector4f> vertices;
    for (int f = 0; f < numFaces; f++)
    {
        if ((instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0)
        {
            continue;
        }
        const Face& face = instance.getFace(f);
        const int n = face.m_numEdges;
        if (n < 2 || face.m_startEdgeIndex < 0 || face.endEdgeIndex() > instance.getNumEdges())
        {
            continue;
        }
        // One slot more than the face has edges is provided for the vertex query, then the array
        // is cut back so that index k is both vertex k and the start of edge k.
        vertices.setSize(n + 1);
        if (vertices.getSize() != n + 1)
        {
            ZV_ERROR(0x2D9B47A3, "Out of memory reading a face; the degenerate face collapse stops");
            break;
        }
        zvaiNavMeshUtils::getFaceVerticesInstance(instance, face, vertices);
        vertices.setSize(n);
        int i, j;
        findFaceCalipers(vertices, i, j);
        if (i < 0)
        {
            continue;
        }
        zvVector4f width2;
        calcCaliperWidthSquared(width2, vertices, i, j);
        // Negated so that a width that is not a number also counts as degenerate.
        if (!(width2.getComponent<0>() >= threshold2))
        {
            collapseDegenerateFace(instance, f, vertices, i, j, threshold);
        }
    }
    ZV_TIMER_END();
}

// Zips one sliver shut in stages: place the vertices along the caliper axis, walk both sides to
// count and record matching pieces, look up the neighbours, split their edges, then fix vertices
// and links of the pieces. Nothing in the instance is written before splitEdges, so the returns
// ahead of it leave the mesh as it was. m_faceFlags must already cover faceIndex.
void zvaiVertexWelding::collapseDegenerateFace(zvaiNavMeshInstance& instance, int faceIndex,
                                               const zvArrayBase<zvVector4f>& vertices, int caliperI, int caliperJ,
                                               zvReal threshold)
{
    ZV_ASSERT(0x47E1C6A0, caliperI != caliperJ, "caliperI != caliperJ");
    // A copy, because the instance's faces are written while the neighbours are split. Its edge
    // range stays valid, since new edges are appended and the sliver itself is not split.
    const Face face = instance.getFace(faceIndex);
    const int n = face.m_numEdges;
    if (caliperI == caliperJ || n != vertices.getSize() || caliperI < 0 || caliperJ < 0 || caliperI >= n ||
        caliperJ >= n)
    {
        return;
    }
    const float x = threshold;
    const int i = caliperI;
    const int j = caliperJ;

    zvLocalBuffer<float> param(n);
    zvLocalArray<int> pieces(n);
    zvLocalArray<int> incidentFaces(n);
    zvLocalArray<int> incidentEdges(n);
    // Each round of the walk finishes at least one edge, and the two sides have n edges together,
    // so there are no more than n records.
    zvLocalBuffer<SplitRecord> records(2 * n);
    pieces.setSize(n);
    incidentFaces.setSize(n);
    incidentEdges.setSize(n);
    if (!haveBuffer(param.getSize(), n) || !haveBuffer(pieces.getSize(), n) ||
        !haveBuffer(incidentFaces.getSize(), n) || !haveBuffer(incidentEdges.getSize(), n) ||
        !haveBuffer(records.getSize(), 2 * n))
    {
        return;
    }
    auto localEdge = [&](int k) -> const Edge& { return instance.getEdge(face.m_startEdgeIndex + k); };

    ZV_TIMER_BEGIN_LIST("LtcollapseDegenerateFace", "Stcalc params");
    zvVector4f dir;
    dir.setSub(vertices[j], vertices[i]);
    const float len2 = dir.lengthSquared<3>().getReal();
    if (len2 > 0.0f)
    {
        dir.mul(zvSimdReal::fromFloat(1.0f / std::sqrt(len2)));
    }
    else
    {
        dir.setZero();
    }
    for (int k = 0; k < n; k++)
    {
        zvVector4f d;
        d.setSub(vertices[k], vertices[i]);
        param[k] = d.dot<3>(dir).getReal();
        pieces[k] = 0;
    }
    // A running maximum makes the positions grow steadily from i to j on both sides. Positions 0,
    // 3, 2.9, 6 become 0, 3, 3, 6, so an edge that doubles back gets length zero instead of a
    // negative one.
    for (int k = nextIndex(i, n); k != j; k = nextIndex(k, n))
    {
        param[k] = zvMax2(param[k], param[prevIndex(k, n)]);
    }
    for (int k = prevIndex(i, n); k != j; k = prevIndex(k, n))
    {
        param[k] = zvMax2(param[k], param[nextIndex(k, n)]);
    }

    ZV_TIMER_SPLIT_LIST("Stcount splits");
    int numRecords = 0;
    {
        // Side A uses the edges from i forward to the one before j, side B those from the one
        // before i backward to j. With n = 6, i = 1 and j = 4, A is 1, 2, 3 and B is 0, 5, 4, and
        // B stops on reaching 3.
        int a = i;
        int b = prevIndex(i, n);
        const int endB = prevIndex(j, n);
        int current = localEdge(i).m_a;
        while (a != j && b != endB)
        {
            // Edges shorter than the threshold along the axis are stepped over on both sides.
            // Their piece count can remain 0, which makes splitEdges drop the matching edge from
            // the neighbour's loop.
            while (a != j && param[nextIndex(a, n)] - param[a] < x)
            {
                a = nextIndex(a, n);
            }
            while (b != endB && param[b] - param[nextIndex(b, n)] < x)
            {
                b = prevIndex(b, n);
            }
            if (a == j || b == endB)
            {
                break;
            }
            // Ends of the two current edges in walking direction. The nearer one closes the piece.
            // If A has one edge from 0 to 10 and B has edges 0 to 4 and 4 to 10, the first piece
            // ends at B's vertex at 4 and the second at A's end, so A's edge gets 2 pieces and B's
            // edges 1 each.
            const float pA = param[nextIndex(a, n)];
            const float pB = param[b];
            const int nextVertex = pB >= pA ? localEdge(a).m_b : localEdge(b).m_a;
            // A side with a neighbour needs the record for its piece's end points, blocked or not.
            if ((localEdge(a).hasOpposite() || localEdge(b).hasOpposite()) && numRecords < records.getSize())
            {
                records[numRecords++] = SplitRecord{current, nextVertex, a, pieces[a], b, pieces[b]};
            }
            pieces[a] += 1;
            pieces[b] += 1;
            // Ends within the threshold of each other count as one point and both sides advance,
            // which avoids a tiny extra piece. With x = 0.1, ends at 4 and 4.05 close one piece
            // together.
            const bool moveA = pA <= pB + x;
            const bool moveB = pB <= pA + x;
            // Parameters that do not compare (not a number) move both, so the walk always ends.
            if (moveA || !moveB)
            {
                a = nextIndex(a, n);
            }
            if (moveB || !moveA)
            {
                b = prevIndex(b, n);
            }
            current = nextVertex;
        }
    }

    ZV_TIMER_SPLIT_LIST("Stgather incident nodes");
    bool abandon = false;
    for (int k = 0; k < n; k++)
    {
        const Edge& e = localEdge(k);
        incidentFaces[k] = -1;
        incidentEdges[k] = -1;
        // Border edges and external links keep -1, so nothing across them is split or relinked.
        if (!e.hasOpposite() || e.isExternal())
        {
            continue;
        }
        ZV_ASSERT(0x583F16BD, e.m_oppositeFace != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
        const int oppFace = int(e.m_oppositeFace & KEY_INDEX_MASK);
        const int oppEdge = int(e.m_oppositeEdge & KEY_INDEX_MASK);
        if (e.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || oppFace >= instance.getNumFaces() ||
            oppEdge >= instance.getNumEdges() || oppFace == faceIndex)
        {
            // A link that leads nowhere or back into the sliver cannot be zipped.
            abandon = true;
            continue;
        }
        incidentFaces[k] = oppFace;
        incidentEdges[k] = oppEdge;
    }
    const int pi = prevIndex(i, n);
    const int pj = prevIndex(j, n);
    // When both edges at a caliper corner lead to the same neighbour, zipping would link that face
    // to itself, so the sliver is left alone.
    if (abandon || (incidentFaces[i] >= 0 && incidentFaces[i] == incidentFaces[pi]) ||
        (incidentFaces[j] >= 0 && incidentFaces[j] == incidentFaces[pj]))
    {
        // The timer list is already open here, unlike at the earlier returns, and must be closed
        // before leaving.
        ZV_TIMER_END_LIST();
        return;
    }

    ZV_TIMER_SPLIT_LIST("Stsplit edges");
    // Afterwards incidentEdges holds, for an edge of a rebuilt neighbour, the index of the first
    // piece of its run; the indices below are counted from there.
    splitEdges(instance, incidentFaces, incidentEdges, pieces);

    ZV_TIMER_SPLIT_LIST("Stfill new edges");
    const int section = instance.getRuntimeId();
    for (int r = 0; r < numRecords; r++)
    {
        const SplitRecord& rec = records[r];
        Edge* eA = ZV_NULL;
        Edge* eB = ZV_NULL;
        int indexA = -1, indexB = -1;
        if (incidentFaces[rec.m_edgeA] >= 0)
        {
            // The neighbour's edge runs against the sliver's edge, and side A was walked along the
            // sliver's edge, so the pieces lie in reverse. With 3 pieces starting at 40, piece 0
            // is edge 42 and piece 2 is edge 40.
            indexA = incidentEdges[rec.m_edgeA] + pieces[rec.m_edgeA] - rec.m_pieceA - 1;
            eA = instance.getWritableEdge(indexA);
            if (eA)
            {
                makeBoundary(*eA);
                // The outer ends of the run keep the vertices that join it to the rest of the
                // neighbour's loop; just the inner ends take the recorded vertices.
                if (rec.m_pieceA != pieces[rec.m_edgeA] - 1)
                {
                    eA->m_a = rec.m_toVertex;
                }
                if (rec.m_pieceA != 0)
                {
                    eA->m_b = rec.m_fromVertex;
                }
            }
        }
        if (incidentFaces[rec.m_edgeB] >= 0)
        {
            // Side B was walked against the sliver's edge, hence along the neighbour's, so here
            // the pieces lie in walking order.
            indexB = incidentEdges[rec.m_edgeB] + rec.m_pieceB;
            eB = instance.getWritableEdge(indexB);
            if (eB)
            {
                makeBoundary(*eB);
                if (rec.m_pieceB != 0)
                {
                    eB->m_a = rec.m_fromVertex;
                }
                if (rec.m_pieceB != pieces[rec.m_edgeB] - 1)
                {
                    eB->m_b = rec.m_toVertex;
                }
            }
        }
        // A blocked side stays closed: its pieces become boundary edges.
        if (eA && eB && !localEdge(rec.m_edgeA).isBlocked() && !localEdge(rec.m_edgeB).isBlocked())
        {
            // Instancing eB may have moved the instanced array eA lies in.
            eA = instance.getWritableEdge(indexA);
            // The two neighbours are linked straight to each other, past the sliver: each piece
            // names the face and edge on the far side.
            eA->m_oppositeFace = packKey(section, incidentFaces[rec.m_edgeB]);
            eA->m_oppositeEdge = packKey(section, indexB);
            eB->m_oppositeFace = packKey(section, incidentFaces[rec.m_edgeA]);
            eB->m_oppositeEdge = packKey(section, indexA);
        }
    }
    // The hidden sliver no longer borders anything: its neighbours' old edges left their faces.
    for (int k = 0; k < n; k++)
    {
        if (incidentFaces[k] >= 0)
        {
            if (Edge* own = instance.getWritableEdge(face.m_startEdgeIndex + k))
            {
                makeBoundary(*own);
            }
        }
    }
    // The caller's loop and its FACE_HIDDEN test see the sliver as gone from here on, though its
    // edges stay in the array.
    instance.m_faceFlags[faceIndex] |= zvaiNavMesh::FACE_HIDDEN;
    ZV_TIMER_END_LIST();
}

// Rebuilds the loops of the neighbours with edges cut into pieces. The three arrays run parallel,
// and a negative face means there is nothing to split at that place. A count of 1 keeps an edge
// whole and 0 removes it. Inner vertices of a run are left for the caller to fill in.
void zvaiVertexWelding::splitEdges(zvaiNavMeshInstance& instance, const zvArrayBase<int>& faces,
                                   zvArrayBase<int>& edgesInOut, const zvArrayBase<int>& pieces)
{
    const int ne = faces.getSize();
    ZV_ASSERT(0x6E20B7C1, edgesInOut.getSize() == ne, "edgesInOut.getSize() == ne");
    ZV_ASSERT(0x6E20B7C2, pieces.getSize() == ne, "pieces.getSize() == ne");
    if (edgesInOut.getSize() != ne || pieces.getSize() != ne)
    {
        return;
    }
    zvLocalBuffer<SplitSortRecord> sorted(ne);
    if (!haveBuffer(sorted.getSize(), ne))
    {
        return;
    }
    int numSorted = 0;
    for (int k = 0; k < ne; k++)
    {
        if (faces[k] >= 0)
        {
            sorted[numSorted++] = SplitSortRecord{faces[k], edgesInOut[k], pieces[k], k};
        }
    }
    zvAlgorithm::sortRecords(sorted.begin(), numSorted, lessByFaceThenEdge);
    const int section = instance.getRuntimeId();

    for (int g0 = 0; g0 < numSorted;)
    {
        int g1 = g0;
        bool needsSplit = false;
        int extra = 0;
        while (g1 < numSorted && sorted[g1].m_face == sorted[g0].m_face)
        {
            // Tracked apart from extra, because the two can cancel out: one edge cut in 2 and
            // another removed give +1 - 1 = 0, yet the loop still has to be rebuilt.
            needsSplit |= sorted[g1].m_pieces != 1;
            extra += sorted[g1].m_pieces - 1;
            g1++;
        }
        const int f = sorted[g0].m_face;
        const Face face = instance.getFace(f);
        const int origNumEdges = face.m_numEdges;
        const int newNumEdges = origNumEdges + extra;
        if (!needsSplit || newNumEdges > 0x7FFF || newNumEdges < 0)
        {
            g0 = g1;
            continue;
        }
        zvLocalBuffer<AddEdgeContext> newEdges(newNumEdges);
        if (!haveBuffer(newEdges.getSize(), newNumEdges))
        {
            return;
        }
        // The new loop goes to the end of the edge array. Keys and returned indices are derived
        // from this value, which is why the append below must confirm it.
        const int newStart = instance.getNumEdges();
        int cursor = 0;
        // Start vertex of a removed edge, waiting for the next edge that survives, or -1. In a
        // loop running A, B, C, D, removing the edge from B to C makes the next one run from B to
        // D, so the loop stays closed.
        int carried = -1;
        int member = g0;
        int origCursor = face.m_startEdgeIndex;
        for (; origCursor < face.endEdgeIndex(); origCursor++)
        {
            const int e = origCursor;
            while (member < g1 && sorted[member].m_edge < e)
            {
                member++;
            }
            if (member < g1 && sorted[member].m_edge == e)
            {
                const int p = sorted[member].m_pieces;
                AddEdgeContext split;
                instance.copyEdgeWithCutInfo(e, split);
                const int start = carried >= 0 ? carried : instance.getEdge(prevEdgeInFace(e, face)).m_b;
                const int end = instance.getEdge(nextEdgeInFace(e, face)).m_a;
                for (int k = 0; k < p; k++)
                {
                    AddEdgeContext& piece = newEdges[cursor + k];
                    piece.m_edge = split.m_edge;
                    makeBoundary(piece.m_edge);
                    // Inner ends hold the original edge's vertices for now; collapseDegenerateFace
                    // replaces them from its records.
                    piece.m_edge.m_a = k == 0 ? start : split.m_edge.m_a;
                    piece.m_edge.m_b = k == p - 1 ? end : split.m_edge.m_b;
                    // A piece is no longer a cut edge with a history: of the old flags just the
                    // blocked bit survives, and the user cost is cleared, while the per-edge data
                    // is copied below.
                    piece.m_edge.m_flags =
                        zvUint8(zvaiNavMesh::EDGE_ORIGINAL | (split.m_edge.m_flags & zvaiNavMesh::EDGE_BLOCKED));
                    piece.m_edge.m_paddingByte = 0;
                    piece.m_edge.m_userEdgeCost.setBits(0);
                    for (int w = 0; w < zvaiNavMesh::MAX_DATA_PER_EDGE; w++)
                    {
                        piece.m_data[w] = split.m_data[w];
                    }
                    piece.m_cutInfo = zvaiNavMeshInstance::NOT_CUT_EDGE;
                }
                if (p > 0)
                {
                    carried = -1;
                }
                else if (carried < 0)
                {
                    carried = instance.getEdge(e).m_a;
                }
                // Written before the cursor moves, so it is the first piece of the run. For a
                // removed edge it is merely the next free place, which is harmless because no
                // record refers to an edge without pieces.
                edgesInOut[sorted[member].m_local] = newStart + cursor;
                cursor += p;
            }
            else
            {
                AddEdgeContext& copy = newEdges[cursor];
                instance.copyEdgeWithCutInfo(e, copy);
                if (carried >= 0)
                {
                    copy.m_edge.m_a = carried;
                    carried = -1;
                }
                cursor++;
            }
        }
        // The last edges of the loop were removed, so the waiting vertex wraps round to the first
        // new edge.
        if (carried >= 0 && newNumEdges > 0)
        {
            newEdges[0].m_edge.m_a = carried;
        }
        ZV_ASSERT(0x6E20B7C3, origCursor - face.m_startEdgeIndex == origNumEdges,
                  "origEdgeCursor-face.m_startEdgeIndex == origNumEdges");
        ZV_ASSERT(0x6E20B7C4, cursor == newNumEdges, "newEdgeCursor-newStartEdgeIndex == newNumEdges");
        // The loop is appended before a face or a link refers to it, so on failure this neighbour
        // still uses its old loop.
        if (cursor != newNumEdges || instance.appendOwnedEdges(newEdges.begin(), newNumEdges) != newStart)
        {
            ZV_ERROR(0x2D9B47A4, "Out of memory splitting a neighbour of a degenerate face");
            return;
        }
        // Only now that the new loop exists do its neighbours learn of it.
        for (int k = 0; k < newNumEdges; k++)
        {
            // Pieces have no opposite yet and are skipped; this is for the copied edges, whose
            // neighbours still point at the old indices. A face rebuilt in a later round then
            // copies links that are already up to date.
            const Edge& edge = newEdges[k].m_edge;
            if (!edge.hasOpposite() || edge.isExternal())
            {
                continue;
            }
            const int opp = int(edge.m_oppositeEdge & KEY_INDEX_MASK);
            Edge* neighbour = opp < instance.getNumEdges() ? instance.getWritableEdge(opp) : ZV_NULL;
            if (neighbour)
            {
                neighbour->m_oppositeEdge = packKey(section, newStart + k);
                neighbour->m_oppositeFace = packKey(section, f);
            }
        }
        Face* writable = instance.getWritableFace(f);
        if (writable)
        {
            writable->m_startEdgeIndex = newStart;
            writable->m_numEdges = zvInt16(newNumEdges);
        }
        g0 = g1;
    }
}
