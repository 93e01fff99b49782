// Consistency checks of meshes and instances. Every index is checked before
// the read it guards, so a corrupted mesh or instance is reported, never
// read outside its arrays; a check whose input cannot be read is skipped.

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>

#include <algorithm>
#include <bit>

/// Reports a failed check and remembers the failure.
#define ZVAI_CHECK(OK, ID, COND, MSG)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        if (ZV_UNLIKELY(!(COND)))                                                                                      \
        {                                                                                                              \
            (OK) = false;                                                                                              \
            ZV_MESSAGE_IMPL_(messageAssert, ID, MSG, true);                                                            \
        }                                                                                                              \
    } while (0)

namespace
{
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    /// Bounds-checked reads of a plain mesh, vertices as stored.
    struct MeshView
    {
        // The view only refers to the mesh, so it must not outlive it. validateMesh builds one on
        // its stack for a single run.
        const zvaiNavMesh& m_mesh;
        // Lets the shared templates differ by kind of view: edgesResolve skips its lookup loop for
        // a mesh, and checkOpposites adds a hidden-face check for an instance.
        static constexpr bool IS_INSTANCE = false;

        int numFaces() const { return m_mesh.getNumFaces(); }
        int numEdges() const { return m_mesh.getNumEdges(); }
        int numVertices() const { return m_mesh.getNumVertices(); }
        // Null stands for an index outside the array, negative ones included, so callers can pass
        // an unchecked index from the mesh data and test the result.
        const Face* face(int f) const { return f >= 0 && f < numFaces() ? &m_mesh.m_faces[f] : ZV_NULL; }
        const Edge* edge(int e) const { return e >= 0 && e < numEdges() ? &m_mesh.m_edges[e] : ZV_NULL; }
        // Returns false and leaves out untouched when v is out of range, so out may be used only
        // after a true result.
        bool vertex(int v, zvVector4f& out) const
        {
            if (v < 0 || v >= numVertices())
            {
                return false;
            }
            out = m_mesh.m_vertices[v];
            return true;
        }
        // A plain mesh has no hidden faces in this view, so checkOpposites takes its visible-face
        // branch for each link and demands full symmetry.
        bool isHidden(int) const { return false; }
        // All keys compared within one mesh come from the same mesh, so the stored value can be
        // compared directly, without adding a section as the instance view does.
        zvUint32 oppositeKey(const Edge& edge) const { return edge.m_oppositeEdge; }
    };

    /// Bounds-checked reads of an instance through its index scheme, vertices in world space.
    struct InstanceView
    {
        const zvaiNavMeshInstance& m_instance;
        /// The borrowed original arrays are read only while they mirror the mesh.
        bool m_originalsOk;
        static constexpr bool IS_INSTANCE = true;

        int numFaces() const { return m_instance.getNumFaces(); }
        int numEdges() const { return m_instance.getNumEdges(); }
        int numVertices() const { return m_instance.getNumVertices(); }

        // Turns an instance index into an element, or null. Indices from numOriginal up address
        // the owned array; lower ones go through the map to an instanced copy, or to the borrowed
        // original. With 10 originals and 3 owned, 12 gives owned[2] and 13 gives null; 4 gives
        // instanced[1] if map[4] is 1, and originals + 4 if map[4] is -1.
        template <typename T>
        const T* resolve(int i, int numOriginal, const T* originals, const zvArray<zvInt32>& map,
                         const zvArray<T>& instanced, const zvArray<T>& owned) const
        {
            if (i < 0)
            {
                return ZV_NULL;
            }
            if (i >= numOriginal)
            {
                return i - numOriginal < owned.getSize() ? &owned[i - numOriginal] : ZV_NULL;
            }
            int mapped = -1;
            // An empty map means the identity: element i sits in instanced slot i. An index past
            // the instanced array stays at -1 and falls back to the original.
            if (map.isEmpty())
            {
                mapped = i < instanced.getSize() ? i : -1;
            }
            else if (i < map.getSize())
            {
                mapped = map[i];
            }
            // A slot past the instanced array yields null instead of falling back to the original,
            // because the entry claims a copy that is not there.
            if (mapped >= 0)
            {
                return mapped < instanced.getSize() ? &instanced[mapped] : ZV_NULL;
            }
            // Only exactly -1 means "not instanced". A value such as -5 is a broken entry and
            // gives null, which checkMap reports separately. An index past the end of a short map
            // also arrives here as -1.
            return mapped == -1 && m_originalsOk && originals != ZV_NULL ? originals + i : ZV_NULL;
        }
        const Face* face(int f) const
        {
            const zvaiNavMeshInstance& n = m_instance;
            return resolve(f, n.m_numOriginalFaces, n.m_originalFaces, n.m_faceMap, n.m_instancedFaces, n.m_ownedFaces);
        }
        const Edge* edge(int e) const
        {
            const zvaiNavMeshInstance& n = m_instance;
            return resolve(e, n.m_numOriginalEdges, n.m_originalEdges, n.m_edgeMap, n.m_instancedEdges, n.m_ownedEdges);
        }
        // Owned vertices need only the range test. Original ones also need the borrowed array to
        // mirror the mesh, so both conditions are settled before getVertexPositionWorld is called.
        bool vertex(int v, zvVector4f& out) const
        {
            const zvaiNavMeshInstance& n = m_instance;
            if (v < 0 || v >= numVertices() ||
                (v < n.m_numOriginalVertices && (!m_originalsOk || n.m_originalVertices == ZV_NULL)))
            {
                return false;
            }
            n.getVertexPositionWorld(v, out);
            return true;
        }
        // The flag array is measured itself, since its size may disagree with the face count.
        // checkOpposites passes face indices taken straight from a link, and one without a flag
        // counts as not hidden.
        bool isHidden(int f) const
        {
            const zvArray<zvUint8>& flags = m_instance.m_faceFlags;
            return f >= 0 && f < flags.getSize() && (flags[f] & zvaiNavMesh::FACE_HIDDEN) != 0;
        }
        /// The full key: an internal link names this instance's own section.
        zvUint32 oppositeKey(const Edge& edge) const
        {
            // External keys already carry a section, and the invalid key must stay recognisable,
            // so both are returned as stored.
            if (edge.isExternal() || edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
            {
                return edge.m_oppositeEdge;
            }
            // Puts the runtime id above the index bits and keeps only the index from the stored
            // key. An internal link to edge 5 in an instance with runtime id 3 becomes (3 <<
            // ZVAI_NUM_BITS_FOR_INDEX) | 5, which can then be compared with external keys. The
            // mask relies on ZVAI_MAX_NUM_EDGES being a power of two.
            return (zvUint32(m_instance.getRuntimeId()) << ZVAI_NUM_BITS_FOR_INDEX) |
                   (edge.m_oppositeEdge & (ZVAI_MAX_NUM_EDGES - 1));
        }
    };

    // The sum is taken in 64 bits, because a corrupted start near the int limit would overflow and
    // could pass as a small number. With no edges the start may be negative, such as -1, but it
    // still may not lie beyond numEdges: start 50 with count 0 fails for 40 edges.
    ZV_FORCE_INLINE bool ownRangeOk(const Face& face, int numEdges)
    {
        return face.m_numEdges >= 0 && (face.m_numEdges == 0 || face.m_startEdgeIndex >= 0) &&
               zvInt64(face.m_startEdgeIndex) + face.m_numEdges <= numEdges;
    }
    // Same rule as ownRangeOk for the user edges, which have a start and count of their own and
    // need not lie next to the own edges.
    ZV_FORCE_INLINE bool userRangeOk(const Face& face, int numEdges)
    {
        return face.m_numUserEdges >= 0 && (face.m_numUserEdges == 0 || face.m_startUserEdgeIndex >= 0) &&
               zvInt64(face.m_startUserEdgeIndex) + face.m_numUserEdges <= numEdges;
    }

    /// Whether edges start .. start + n - 1 can all be read; in an instance an
    /// edge in range may still not resolve through a broken map (which the map
    /// check reports).
    template <typename V> bool edgesResolve(const V& view, int start, int n)
    {
        if constexpr (!V::IS_INSTANCE)
        {
            // A mesh edge in range is always there.
            return true;
        }
        // Callers test the range first, so start + n cannot overflow here and each index is one
        // the view should know.
        for (int e = start; e < start + n; ++e)
        {
            if (view.edge(e) == ZV_NULL)
            {
                return false;
            }
        }
        return true;
    }
    // The range test must come first: it bounds the loop in edgesResolve, which a corrupted count
    // could otherwise make run far too long.
    template <typename V> bool ownEdgesReadable(const V& view, const Face& face)
    {
        return ownRangeOk(face, view.numEdges()) && edgesResolve(view, face.m_startEdgeIndex, face.m_numEdges);
    }
    // False for a face with no user edges as well as for a broken range. forEachFaceEdge wants
    // that, but a caller that must tell the two apart has to look at the count itself, as
    // checkFaceChain does.
    template <typename V> bool userEdgesReadable(const V& view, const Face& face)
    {
        return face.m_numUserEdges > 0 && userRangeOk(face, view.numEdges()) &&
               edgesResolve(view, face.m_startUserEdgeIndex, face.m_numUserEdges);
    }

    /// The face edge walk: user edges first, then own edges; ranges that cannot be read are left out.
    template <typename V, typename F> void forEachFaceEdge(const V& view, const Face& face, F&& fn)
    {
        // Each range is tested as a whole before its first edge is visited, so the lookups can be
        // dereferenced without a null test. A broken user range does not stop the own edges from
        // being walked.
        if (userEdgesReadable(view, face))
        {
            for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); ++e)
            {
                fn(e, *view.edge(e));
            }
        }
        if (ownEdgesReadable(view, face))
        {
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            {
                fn(e, *view.edge(e));
            }
        }
    }

    // Checks one face by itself: both edge ranges, the closed loop of own edges, and the user flag
    // on each edge. It sets ok to false on a failure and never back to true, so one flag can
    // gather the results of many faces.
    template <typename V> void checkFaceChain(const V& view, int f, const Face& face, bool& ok)
    {
        // Ranges first: the edge reads below depend on them.
        const bool ownOk = ownRangeOk(face, view.numEdges());
        const bool userOk = userRangeOk(face, view.numEdges());
        ZVAI_CHECK(ok, 0x39E470F4, ownOk, "face.m_startEdgeIndex + face.m_numEdges <= mesh.getNumEdges()");
        ZVAI_CHECK(ok, 0x39E470F5, userOk, "face.m_startUserEdgeIndex + face.m_numUserEdges <= mesh.getNumEdges()");
        const bool ownReadable = ownOk && ownEdgesReadable(view, face);
        // A count of zero is fine here, though userEdgesReadable answers false for it; without the
        // extra test each face that has no user edges would fail.
        const bool userReadable = userOk && (face.m_numUserEdges <= 0 || userEdgesReadable(view, face));
        // An edge that is in range but does not resolve through the instance's map has no message
        // here, yet the face must still count as failed.
        ok = ok && ownReadable && userReadable;

        if (ownReadable)
        {
            const int s = face.m_startEdgeIndex;
            const int n = face.m_numEdges;
            for (int j = 0; j < n; ++j)
            {
                const Edge& edge1 = *view.edge(s + j);
                // The first edge is compared with the last, which closes the loop. With s = 8 and
                // n = 4, edge 8 must start where edge 11 ends, and edge 9 where edge 8 ends. A
                // one-edge face is compared with itself, so it passes here only with m_a equal to
                // m_b, which checkEdgeVertices then rejects.
                const Edge& prev = *view.edge(j == 0 ? s + n - 1 : s + j - 1);
                ZVAI_CHECK(ok, 0x1B5ED013, prev.m_b == edge1.m_a, "mesh.getEdge(p).m_b == edge1.m_a");
                ZVAI_CHECK(ok, 0x71EC7B73, !edge1.isUserEdge(), "!edge1.isUserEdge()");
                // Compares each pair of own edges once, six pairs for a four-edge face. The loop
                // test alone would accept an outline that passes through the same vertex twice;
                // distinct start and end vertices rule that out.
                for (int j2 = j + 1; j2 < n; ++j2)
                {
                    const Edge& edge2 = *view.edge(s + j2);
                    ZVAI_CHECK(ok, 0x341A8E68, edge1.m_a != edge2.m_a, "edge1.m_a != edge2.m_a");
                    ZVAI_CHECK(ok, 0x341A8E69, edge1.m_b != edge2.m_b, "edge1.m_b != edge2.m_b");
                    // Edges without an opposite all hold the same invalid key, so a face with two
                    // boundary edges would fail if they were compared. For linked edges, equal
                    // keys would mean that two edges of this face claim the same neighbouring
                    // edge.
                    if (edge1.hasOpposite())
                    {
                        ZVAI_CHECK(ok, 0x341A8E67, view.oppositeKey(edge1) != view.oppositeKey(edge2),
                                   "_getOppositeEdgeKey(mesh, edge1) != _getOppositeEdgeKey(mesh, edge2)");
                    }
                }
            }
        }
        // A hidden face must not carry user edges. In a plain mesh this branch is not entered, as
        // its view reports no face as hidden.
        if (view.isHidden(f))
        {
            ZVAI_CHECK(ok, 0x17C39459, face.m_numUserEdges == 0, "face.m_numUserEdges == 0");
        }
        if (userReadable)
        {
            for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); ++e)
            {
                ZVAI_CHECK(ok, 0x71EC7B73, view.edge(e)->isUserEdge(), "edge.isUserEdge()");
            }
        }
    }

    // The bounds are inclusive, so a vertex exactly on the box passes. Only x, y and z are
    // compared; whatever the fourth component holds has no effect.
    ZV_FORCE_INLINE bool containsPoint(const zvAabb& aabb, const zvVector4f& p)
    {
        return aabb.m_min.lessEqual(p).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               p.lessEqual(aabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    // Checks one edge for zero length by index and, on request, its end points against the box.
    // The box must be in the same space as the view's vertices: as stored for a mesh, world space
    // for an instance.
    template <typename V>
    void checkEdgeVertices(const V& view, const Edge& edge, const zvAabb& aabb, bool checkAabb, bool& ok)
    {
        ZVAI_CHECK(ok, 0x775E20D7, edge.m_a != edge.m_b, "edge.m_a != edge.m_b");
        if (!checkAabb)
        {
            return;
        }
        // Vertex indices out of range are reported by the opposite checks.
        zvVector4f edgeA, edgeB;
        if (view.vertex(edge.m_a, edgeA))
        {
            ZVAI_CHECK(ok, 0x70360DAA, containsPoint(aabb, edgeA),
                       "!checkVerticesInsideAabb || aabb.containsPoint(edgeA)\nBad vertex:"
                           << edgeA << "not contained in AABB: [" << aabb.m_min << " " << aabb.m_max << "]");
        }
        if (view.vertex(edge.m_b, edgeB))
        {
            ZVAI_CHECK(ok, 0x70360DAA, containsPoint(aabb, edgeB),
                       "!checkVerticesInsideAabb || aabb.containsPoint(edgeB)\nBad vertex:"
                           << edgeB << "not contained in AABB: [" << aabb.m_min << " " << aabb.m_max << "]");
        }
    }

    // Checks the links of one face's edges. A link between two visible faces, or two hidden ones,
    // must lead back to the same edge and face; a link from a hidden face to a visible one must be
    // one-way. External links are left alone, since their target is not in this view.
    template <typename V> void checkOpposites(const V& view, int f, const Face& face, bool& ok)
    {
        const bool faceHidden = view.isHidden(f);
        forEachFaceEdge(
            view, face,
            [&](int e, const Edge& edge)
            {
                // The two keys are set and cleared together. A half-cleared link would look like a
                // boundary to code that tests one key and like a neighbour to code that tests the
                // other.
                ZVAI_CHECK(
                    ok, 0x6AE4D2C3,
                    (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ==
                        (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                    "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
                // Every edge's vertices, boundary edges included: the measures read them all.
                ZVAI_CHECK(ok, 0x4B8CC1E2, unsigned(edge.m_a) < unsigned(view.numVertices()),
                           "unsigned(edge.m_a) < unsigned(mesh.getNumVertices())");
                // The cast to unsigned covers both ends in one comparison: -1 becomes 4294967295
                // and fails against the vertex count.
                ZVAI_CHECK(ok, 0x417820B7, unsigned(edge.m_b) < unsigned(view.numVertices()),
                           "unsigned(edge.m_b) < unsigned(mesh.getNumVertices())");
                if (!edge.hasOpposite() || edge.isExternal())
                {
                    return;
                }
                ZVAI_CHECK(ok, 0x583F16BC, edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY,
                           "key != ZVAI_INVALID_PACKED_KEY");
                // The check above only reports. This return is what keeps a face index from being
                // taken out of an invalid key below.
                if (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
                {
                    return;
                }
                const Edge* oppEdge = view.edge(edge.getOppositeEdgeIndex());
                if (oppEdge == ZV_NULL)
                {
                    // Nothing there can link back.
                    ZVAI_CHECK(ok, 0x4E35C6F2, false,
                               "!oppositeEdgesAreSymmetric || ( oppEdge.getOppositeEdgeIndex() == e )");
                    return;
                }
                const int oppFaceIndex = edge.getOppositeFaceIndex();
                const bool oppHidden = view.isHidden(oppFaceIndex);
                // From a visible face the link must be mutual. If edge 12 of face 4 names edge 30,
                // then edge 30 must name edge 12 and face 4.
                if (!faceHidden)
                {
                    ZVAI_CHECK(ok, 0x4E35C6F2, oppEdge->getOppositeEdgeIndex() == e,
                               "!oppositeEdgesAreSymmetric || ( oppEdge.getOppositeEdgeIndex() == e )");
                    ZVAI_CHECK(ok, 0x4E35C6F3, oppEdge->getOppositeFaceIndex() == f,
                               "!oppositeEdgesAreSymmetric || ( oppEdge.getOppositeFaceIndex() == f )");
                    // In an instance, a visible face may reach a hidden one only across a user
                    // edge. An own edge that still led there would connect to a face that has been
                    // taken out of use.
                    if (V::IS_INSTANCE)
                    {
                        ZVAI_CHECK(ok, 0x4E35C6F4, edge.isUserEdge() || !oppHidden,
                                   "edge.isUserEdge() || !_isFaceHidden(mesh, oppFaceIndex)");
                    }
                    return;
                }
                ZVAI_CHECK(ok, 0x2BCCF602, edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY,
                           "edge.m_oppositeFace != ZVAI_INVALID_PACKED_KEY");
                ZVAI_CHECK(ok, 0x5F9131CE, edge.isUserEdge() == oppEdge->isUserEdge(),
                           "edge.isUserEdge() == oppEdge.isUserEdge()");
                // Two hidden neighbours keep their mutual link, so the same symmetry is required
                // as between visible faces.
                if (oppHidden)
                {
                    ZVAI_CHECK(ok, 0x4E35C6F2, oppEdge->getOppositeEdgeIndex() == e,
                               "!oppositeEdgesAreSymmetric || ( oppEdge.getOppositeEdgeIndex() == e )");
                    ZVAI_CHECK(ok, 0x4E35C6F3, oppEdge->getOppositeFaceIndex() == f,
                               "!oppositeEdgesAreSymmetric || ( oppEdge.getOppositeFaceIndex() == f)");
                }
                else
                {
                    // The visible neighbour must not lead back to the hidden face. If edge 12 of
                    // hidden face 4 still names edge 30 of visible face 9, edge 30 may be a
                    // boundary or name another edge, but not edge 12; the next check asks the same
                    // of face 4.
                    ZVAI_CHECK(
                        ok, 0x4E35C6F2,
                        oppEdge->m_oppositeEdge == ZVAI_INVALID_PACKED_KEY || oppEdge->getOppositeEdgeIndex() != e,
                        "oppEdge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY || oppEdge.getOppositeEdgeIndex() != e");
                    ZVAI_CHECK(
                        ok, 0x4E35C6F2,
                        oppEdge->m_oppositeFace == ZVAI_INVALID_PACKED_KEY || oppEdge->getOppositeFaceIndex() != f,
                        "oppEdge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || oppEdge.getOppositeFaceIndex() != f");
                }
            });
    }

    // Clusters are all or nothing: the callers take hasClusters from face 0, and each other face
    // must agree with it. A partly clustered mesh therefore fails, whichever kind face 0 is.
    void checkCluster(bool hasClusters, const Face& face, bool& ok)
    {
        ZVAI_CHECK(ok, 0x60F13EAE, (face.m_clusterIndex >= 0) == hasClusters,
                   "Not all faces have clusters assigned. Regenerate the cluster graph.");
    }

    // Checks a map from original index to instanced slot: one entry per original, each either -1
    // or a slot in range, and no slot used twice. Two originals sharing a slot would read the same
    // instanced copy.
    void checkMap(const zvArray<zvInt32>& map, int numOriginal, int numInstanced, bool& ok)
    {
        ZVAI_CHECK(ok, 0x494EA8B1, numInstanced <= numOriginal, "numInstanced <= numOriginal");
        // An empty map is read as the identity by InstanceView::resolve, which is a full
        // description only if every original has an instanced copy.
        if (map.isEmpty())
        {
            ZVAI_CHECK(ok, 0x45D8054D, numInstanced == numOriginal, "numInstanced == numOriginal");
            return;
        }
        ZVAI_CHECK(ok, 0x784BB2DD, map.getSize() == numOriginal, "map.getSize() == numOriginal");
        zvArray<zvInt32> tempMap;
        // Reserving up front makes running out of memory visible here, before the copy is filled
        // and sorted.
        if (tempMap.reserveExactly(map.getSize()).isFailure())
        {
            // The map's entries go unchecked: the instance is not found valid, as no check could clear it.
            ok = false;
            ZV_WARN(0x4E35C6F5, "Out of memory validating a nav-mesh instance's map: it is not found valid.");
            return;
        }
        tempMap.append(map.begin(), map.getSize());
        // Sorting brings equal slots together, so comparing neighbours finds any duplicate. The
        // map {2, -1, 0, 2} becomes {-1, 0, 2, 2} and fails at the last pair. The work is done on
        // a copy because the position of an entry in the map is its original index.
        std::sort(tempMap.begin(), tempMap.end());
        for (int i = 0; i < tempMap.getSize(); ++i)
        {
            // The last entry has no successor to compare with, and -1 may repeat freely because it
            // means that the element is not instanced.
            if (i + 1 < tempMap.getSize() && tempMap[i] != -1)
            {
                ZVAI_CHECK(ok, 0x68F39CB5, tempMap[i] == -1 || tempMap[i] != tempMap[i + 1],
                           "tempMap[i] == -1 || tempMap[i] != tempMap[i+1]");
            }
            // Below -1 is no slot either.
            ZVAI_CHECK(ok, 0x37A37221, tempMap[i] == -1 || (tempMap[i] >= 0 && tempMap[i] < numInstanced),
                       "tempMap[i] == -1 || tempMap[i] < numInstanced");
        }
        tempMap.clearAndDeallocate();
    }

    // Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 and 0 stay as they are. It
    // expects a size, so n is not negative.
    ZV_FORCE_INLINE int roundUp8(int n)
    {
        return (n + 7) & ~7;
    }

    /// A cache entry widened to a float: its 16 bits on top, zeros below.
    ZV_FORCE_INLINE zvReal widened(zvHalf h)
    {
        // No rounding takes place, so the marker value can be compared exactly: bits 0x3F80 become
        // 0x3F800000, which is 1.0, and 0xBF80 becomes -1.0.
        return std::bit_cast<zvReal>(zvUint32(zvUint16(h.getBits())) << 16);
    }
} // namespace

// Runs all checks even after one has failed, so a single call reports as much as it can. Each
// later pass tests the edge ranges again through forEachFaceEdge and does not depend on the
// earlier passes having succeeded.
bool zvaiNavMeshUtils::validateMesh(const zvaiNavMesh& mesh, bool checkVerticesInsideAabb)
{
    ZV_TIMER_BEGIN("TtzvaiNavMeshUtils::validateMesh");
    bool ok = true;
    const MeshView view{mesh};
    // Edge and face indices share a packed key with the section, so a mesh beyond these limits
    // could not be linked unambiguously. The cast also makes a negative count fail.
    ZVAI_CHECK(ok, 0x182648FE, zvUint32(mesh.getNumEdges()) <= ZVAI_MAX_NUM_EDGES,
               "mesh.getNumEdges() <= ZVAI_MAX_NUM_EDGES");
    ZVAI_CHECK(ok, 0x4127A879, zvUint32(mesh.getNumFaces()) <= ZVAI_MAX_NUM_FACES,
               "mesh.getNumFaces() <= ZVAI_MAX_NUM_FACES");
    // The user data is a flat array with a fixed number of entries per face: 100 faces with a
    // striding of 2 need exactly 200, and a striding of 0 needs an empty array. The product is
    // formed in 64 bits so that it cannot wrap into a match.
    ZVAI_CHECK(ok, 0x2557084C, zvInt64(mesh.getNumFaces()) * mesh.m_faceDataStriding == mesh.m_faceData.getSize(),
               "mesh.getNumFaces() * mesh.m_faceDataStriding == mesh.m_faceData.getSize()");
    ZVAI_CHECK(ok, 0x2557084D, zvInt64(mesh.getNumEdges()) * mesh.m_edgeDataStriding == mesh.m_edgeData.getSize(),
               "mesh.getNumEdges() * mesh.m_edgeDataStriding == mesh.m_edgeData.getSize()");

    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        checkFaceChain(view, f, mesh.m_faces[f], ok);
    }
    // A mesh without vertices has nothing to enclose, so its box may be invalid.
    if (checkVerticesInsideAabb && mesh.getNumVertices() > 0)
    {
        ZVAI_CHECK(ok, 0x53A2ECB0, mesh.m_aabb.isValid(),
                   "!checkVerticesInsideAabb || mesh.getNumVertices() == 0 || mesh.m_aabb.isValid()");
    }
    // The count is tested first because an empty mesh has no face 0 to read.
    const bool hasClusters = mesh.getNumFaces() > 0 && mesh.m_faces[0].m_clusterIndex >= 0;
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const Face& face = mesh.m_faces[f];
        checkCluster(hasClusters, face, ok);
        forEachFaceEdge(view, face,
                        [&](int, const Edge& edge)
                        { checkEdgeVertices(view, edge, mesh.m_aabb, checkVerticesInsideAabb, ok); });
    }
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        checkOpposites(view, f, mesh.m_faces[f], ok);
    }
    // The call stands on the left of && so that the streaming sets are checked and reported even
    // when ok is already false.
    ok = mesh.checkStreamingSets() && ok;
    ZV_TIMER_END();
    return ok;
}

// Validates the mesh first, then the instance's own arrays, then its faces as seen through the
// maps. Only an instance without a mesh ends the run early; after other failures it goes on with
// what can still be read.
bool zvaiNavMeshUtils::validateInstance(const zvaiNavMeshInstance& instance, bool checkVerticesInsideAabb,
                                        bool checkClearanceCache)
{
    const zvaiNavMesh* mesh = instance.getOriginalMesh();
    bool ok = true;
    ZVAI_CHECK(ok, 0x4A68549C, mesh != ZV_NULL,
               "meshInstance.m_numOriginalFaces == meshInstance.getOriginalMesh()->getNumFaces()");
    // Returns before the timer is started, so begin and end stay paired. A new early return
    // further down would have to end the timer itself.
    if (mesh == ZV_NULL)
    {
        return false;
    }
    ZV_TIMER_BEGIN("TtzvaiNavMeshUtils::validateInstance");
    const zvaiNavMeshInstance& meshInstance = instance;
    // The instance keeps its own copies of the mesh's counts and array pointers. Only if all six
    // agree does the view read the borrowed arrays, because a stale pointer or too large a count
    // would lead outside them. Each disagreement gets its own message further down.
    const bool mirrorsMesh = meshInstance.m_numOriginalFaces == mesh->getNumFaces() &&
                             meshInstance.m_numOriginalEdges == mesh->getNumEdges() &&
                             meshInstance.m_numOriginalVertices == mesh->getNumVertices() &&
                             meshInstance.m_originalFaces == mesh->getFacePtr() &&
                             meshInstance.m_originalEdges == mesh->getEdgePtr() &&
                             meshInstance.m_originalVertices == mesh->getVertexPtr();
    const InstanceView view{instance, mirrorsMesh};
    ok = validateMesh(*mesh, checkVerticesInsideAabb) && ok;

    if (checkClearanceCache && meshInstance.hasClearanceInfo())
    {
        ZVAI_CHECK(ok, 0x26510DB8, meshInstance.m_faceClearanceIndices.getSize() == meshInstance.getNumFaces(),
                   "!checkClearanceCache || !meshInstance.hasClearanceInfo() || ( "
                   "meshInstance.m_faceClearanceIndices.getSize() == meshInstance.getNumFaces() )");
    }
    // The maps are checked before any face is looked up, so a face or edge that later fails to
    // resolve has normally been explained already.
    checkMap(meshInstance.m_faceMap, meshInstance.m_numOriginalFaces, meshInstance.m_instancedFaces.getSize(), ok);
    checkMap(meshInstance.m_edgeMap, meshInstance.m_numOriginalEdges, meshInstance.m_instancedEdges.getSize(), ok);
    ZVAI_CHECK(ok, 0x3F2077F3, meshInstance.m_instancedFaces.getSize() <= meshInstance.getNumOriginalFaces(),
               "meshInstance.m_instancedFaces.getSize() <= meshInstance.getNumOriginalFaces()");
    ZVAI_CHECK(ok, 0x3F2077F4, meshInstance.m_instancedEdges.getSize() <= meshInstance.getNumOriginalEdges(),
               "meshInstance.m_instancedEdges.getSize() <= meshInstance.getNumOriginalEdges()");
    ZVAI_CHECK(ok, 0x44A1EAD1, meshInstance.getTransform().isOk(), "meshInstance.getTransform().isOk()");

    ZVAI_CHECK(ok, 0x4A68549C, meshInstance.m_numOriginalFaces == mesh->getNumFaces(),
               "meshInstance.m_numOriginalFaces == meshInstance.getOriginalMesh()->getNumFaces()");
    ZVAI_CHECK(ok, 0x4A68549D, meshInstance.m_numOriginalEdges == mesh->getNumEdges(),
               "meshInstance.m_numOriginalEdges == meshInstance.getOriginalMesh()->getNumEdges()");
    ZVAI_CHECK(ok, 0x4A68549E, meshInstance.m_numOriginalVertices == mesh->getNumVertices(),
               "meshInstance.m_numOriginalVertices == meshInstance.getOriginalMesh()->getNumVertices()");
    ZVAI_CHECK(ok, 0x4A68548C, meshInstance.m_originalFaces == mesh->getFacePtr(),
               "meshInstance.m_originalFaces == meshInstance.getOriginalMesh()->getFacePtr()");
    ZVAI_CHECK(ok, 0x4A68548D, meshInstance.m_originalEdges == mesh->getEdgePtr(),
               "meshInstance.m_originalEdges == meshInstance.getOriginalMesh()->getEdgePtr()");
    ZVAI_CHECK(ok, 0x4A68548E, meshInstance.m_originalVertices == mesh->getVertexPtr(),
               "meshInstance.m_originalVertices == meshInstance.getOriginalMesh()->getVertexPtr()");

    // Held in 64 bits so that the four size products below are computed in 64 bits too. Instanced
    // and owned elements use the same strides but keep their data in separate arrays, hence one
    // check for each.
    const zvInt64 fs = meshInstance.getFaceDataStriding();
    const zvInt64 es = meshInstance.getEdgeDataStriding();
    ZVAI_CHECK(ok, 0x57A8DE91,
               meshInstance.m_instancedFaces.getSize() * fs == meshInstance.m_instancedFaceData.getSize(),
               "meshInstance.m_instancedFaces.getSize()*meshInstance.getFaceDataStriding() == "
               "meshInstance.m_instancedFaceData.getSize()");
    ZVAI_CHECK(ok, 0x57A8DE92,
               meshInstance.m_instancedEdges.getSize() * es == meshInstance.m_instancedEdgeData.getSize(),
               "meshInstance.m_instancedEdges.getSize()*meshInstance.getEdgeDataStriding() == "
               "meshInstance.m_instancedEdgeData.getSize()");
    ZVAI_CHECK(ok, 0x57A8DE93, meshInstance.m_ownedFaces.getSize() * fs == meshInstance.m_ownedFaceData.getSize(),
               "meshInstance.m_ownedFaces.getSize()*meshInstance.getFaceDataStriding() == "
               "meshInstance.m_ownedFaceData.getSize()");
    ZVAI_CHECK(ok, 0x57A8DE94, meshInstance.m_ownedEdges.getSize() * es == meshInstance.m_ownedEdgeData.getSize(),
               "meshInstance.m_ownedEdges.getSize()*meshInstance.getEdgeDataStriding() == "
               "meshInstance.m_ownedEdgeData.getSize()");

    const zvArray<zvUint8>& flags = meshInstance.m_faceFlags;
    ZVAI_CHECK(ok, 0x4F8CE478, flags.getSize() == meshInstance.getNumFaces(),
               "meshInstance.m_faceFlags.getSize() == meshInstance.getNumFaces()");
    for (int f = 0; f < flags.getSize(); ++f)
    {
        // The streaming bit may accompany any other state, so it is removed before the comparison.
        // An original face flagged hidden and streaming passes; one flagged hidden and cut does
        // not.
        const int masked = int(flags[f]) & ~int(zvaiNavMesh::FACE_STREAMING);
        // Original faces may be plain or hidden, while owned faces, which follow them in the index
        // range, must be marked as cut and nothing else.
        if (f < meshInstance.m_numOriginalFaces)
        {
            ZVAI_CHECK(ok, 0x3B32E309, masked == 0 || masked == int(zvaiNavMesh::FACE_HIDDEN),
                       "(int) flags.get() == 0 || (int) flags.get() == (int) (zvaiNavMesh::FACE_HIDDEN)");
        }
        else
        {
            ZVAI_CHECK(ok, 0x3B32E309, masked == int(zvaiNavMesh::FACE_CUT),
                       "(int) flags.get() == (int) (zvaiNavMesh::FACE_CUT)");
        }
    }
    // Cutting info is kept per owned edge only, so the two arrays have to grow and shrink
    // together.
    ZVAI_CHECK(ok, 0x204D6B0B, meshInstance.m_cuttingInfo.getSize() == meshInstance.m_ownedEdges.getSize(),
               "meshInstance.m_cuttingInfo.getSize() == meshInstance.m_ownedEdges.getSize()");

    // Faces resolve through the maps, which were checked above; a face that
    // still does not resolve is skipped.
    const Face* face0 = view.face(0);
    const bool hasClusters = face0 != ZV_NULL && face0->m_clusterIndex >= 0;
    const zvArray<zvInt32>& faceMap = meshInstance.m_faceMap;
    // Only original faces with an instanced copy are checked here. The others are read from the
    // mesh's own face array, which validateMesh has already gone through.
    for (int f = 0; f < meshInstance.m_numOriginalFaces; ++f)
    {
        const bool instanced = faceMap.isEmpty() ? f < meshInstance.m_instancedFaces.getSize()
                                                 : (f < faceMap.getSize() && faceMap[f] != -1);
        const Face* face = instanced ? view.face(f) : ZV_NULL;
        if (face != ZV_NULL)
        {
            checkCluster(hasClusters, *face, ok);
            checkFaceChain(view, f, *face, ok);
        }
    }
    // Owned faces are numbered after the originals, and getOwnedFace takes that full index, not an
    // offset into the owned array.
    for (int f = meshInstance.m_numOriginalFaces; f < meshInstance.getNumFaces(); ++f)
    {
        const Face& face = meshInstance.getOwnedFace(f);
        checkCluster(hasClusters, face, ok);
        checkFaceChain(view, f, face, ok);
    }

    zvAabb meshAabb;
    meshInstance.getAabbWorld(meshAabb);
    {
        // Widens the world box by 2.5% of its size on each side, giving vertices that land
        // slightly outside some slack. An axis running from 0 to 40 becomes -1 to 41, while an
        // axis of zero extent gets no slack. The extent is taken before either corner moves, so
        // both sides grow equally.
        zvVector4f grow;
        grow.setSub(meshAabb.m_max, meshAabb.m_min);
        grow.mul(zvSimdReal(0.025f));
        meshAabb.m_min.sub(grow);
        meshAabb.m_max.add(grow);
    }
    if (checkVerticesInsideAabb && meshInstance.getNumVertices() > 0)
    {
        ZVAI_CHECK(ok, 0x53A2ECB0, meshAabb.isValid(),
                   "!checkVerticesInsideAabb || meshInstance.getNumVertices() == 0 || meshAabb.isValid()");
    }
    // Original faces are read through the mesh's own arrays only while the instance mirrors them.
    const int firstFace = mirrorsMesh ? 0 : meshInstance.m_numOriginalFaces;
    // This pass covers uninstanced faces too. Their edges go through a separate edge map and may
    // have instanced copies, and the vertices are now tested in world space.
    for (int f = firstFace; f < meshInstance.getNumFaces(); ++f)
    {
        if (const Face* face = view.face(f))
        {
            forEachFaceEdge(view, *face,
                            [&](int, const Edge& edge)
                            { checkEdgeVertices(view, edge, meshAabb, checkVerticesInsideAabb, ok); });
        }
    }
    // Links are checked again for the instance because its edges and hidden flags can differ from
    // the mesh's, so symmetry found by validateMesh does not carry over.
    for (int f = firstFace; f < meshInstance.getNumFaces(); ++f)
    {
        if (const Face* face = view.face(f))
        {
            checkOpposites(view, f, *face, ok);
        }
    }

    const zvArray<zvHalf>& cache = meshInstance.m_clearanceCache;
    const zvArray<zvHalf>& global = meshInstance.m_globalClearanceCache;
    if (checkClearanceCache && (cache.getSize() > 0 || global.getSize() > 0))
    {
        const int clearanceSizeRoundUp = roundUp8(cache.getSize());
        const int globalClearanceSizeRoundUp = roundUp8(global.getSize());
        // The allocation must reach the next multiple of 8 entries, so that reading whole groups
        // of eight stays inside it. A cache of 13 entries needs a capacity of at least 16.
        ZVAI_CHECK(ok, 0x2C28CE38, (cache.getCapacity() >= clearanceSizeRoundUp),
                   "(meshInstance.m_clearanceCache.getCapacity() >= clearanceSizeRoundUp )");
        ZVAI_CHECK(ok, 0x2C28CE39, (global.getCapacity() >= globalClearanceSizeRoundUp),
                   "(meshInstance.m_globalClearanceCache.getCapacity() >= globalClearanceSizeRoundUp)");
        if (cache.getSize() > 0)
        {
            const zvArray<zvInt32>& indices = meshInstance.m_faceClearanceIndices;
            // Running total of cache entries, which is also where the next face's entries must
            // begin. Faces with 4, 3 and 5 own edges take 6, 3 and 9 entries, so their indices
            // must be 0, 6 and 9 and the cache must hold 18.
            zvInt64 count = 0;
            for (int i = 0; i < meshInstance.getNumFaces(); ++i)
            {
                const Face* face = view.face(i);
                // The index array may be shorter than the face count, which was reported earlier.
                // The total still has to be carried on for the size check after the loop.
                if (i < indices.getSize())
                {
                    ZVAI_CHECK(ok, 0x509CFDB0, count == indices[i], "count == meshInstance.m_faceClearanceIndices[i]");
                }
                // Faces with fewer than three edges would give a negative number, so they are
                // counted as zero. A face that does not resolve adds nothing, which may make the
                // later indices disagree as well.
                count += face != ZV_NULL ? zvMax2(3 * int(face->m_numEdges) - 6, 0) : 0;
            }
            ZVAI_CHECK(ok, 0x13AEF869, count == cache.getSize(), "count == meshInstance.m_clearanceCache.getSize()");
            for (int i = 0; i < cache.getSize(); ++i)
            {
                // -1 is the one negative value accepted. A NaN fails both comparisons and is
                // therefore reported too.
                const zvReal c = widened(cache[i]);
                ZVAI_CHECK(ok, 0x31F2CAED, c >= 0.0f || c == -1.0f,
                           "meshInstance.m_clearanceCache[i] >= 0.0f || meshInstance.m_clearanceCache[i] == -1.0f");
            }
        }
        if (global.getSize() > 0)
        {
            // Unlike the per-face cache, this one has exactly one entry per vertex, original and
            // owned together, and needs no index array.
            ZVAI_CHECK(ok, 0x256DBAB5, global.getSize() == meshInstance.getNumVertices(),
                       "meshInstance.m_globalClearanceCache.getSize() == meshInstance.getNumVertices()");
            for (int i = 0; i < global.getSize(); ++i)
            {
                const zvReal c = widened(global[i]);
                ZVAI_CHECK(ok, 0x110B190A, c >= 0.0f || c == -1.0f,
                           "meshInstance.getGlobalClearance(i) >= 0.0f || meshInstance.getGlobalClearance(i) == -1.0f");
            }
        }
    }
    ZV_TIMER_END();
    return ok;
}
