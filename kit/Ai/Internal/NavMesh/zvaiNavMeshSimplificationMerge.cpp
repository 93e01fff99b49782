// Step 19: convex face merging of the triangulated partitions. Merged faces are
// appended and the faces they replace only listed, so every index stays valid
// until the single removal at the end.

#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Memory/Router/zvContainerAllocators.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvaiNavMeshSimplificationUtils Utils;

    // Maps each overridden material to the index of its settings entry; findOverride reads the map
    // back. When a material occurs more than once the last entry wins: overrides for materials A,
    // B, A give A index 2 and B index 1. Fails only when the map cannot grow.
    zvResult buildMaterialOverrideMap(const zvaiNavMeshGenerationSettings& settings, Utils::MaterialOverrideMap& map)
    {
        for (int i = 0; i < settings.m_overrideSettings.getSize(); ++i)
        {
            const zvaiNavMeshGenerationSettings::OverrideSettings& o = settings.m_overrideSettings[i];
            // The map is keyed on the material alone, so an override tied to a volume has no place
            // in it.
            if (o.m_volume)
            {
                continue;
            }
            bool replaced = false;
            for (Utils::MaterialOverride& entry : map)
            {
                if (entry.m_material == o.m_material)
                {
                    entry.m_overrideIndex = i;
                    replaced = true;
                }
            }
            if (!replaced)
            {
                Utils::MaterialOverride* slot = map.expandBy(1);
                if (!slot)
                {
                    return ZV_FAILURE;
                }
                slot->m_material = o.m_material;
                slot->m_overrideIndex = i;
            }
        }
        return ZV_SUCCESS;
    }

    // A linear search. The -1 for a material without an override is handed on as the override
    // index by canMergeAcrossEdge.
    int findOverride(const Utils::MaterialOverrideMap& map, int material)
    {
        for (const Utils::MaterialOverride& entry : map)
        {
            if (entry.m_material == material)
            {
                return entry.m_overrideIndex;
            }
        }
        return -1;
    }

    /// The local opposite edge of e, or -1 on a boundary, for an external link or one outside the mesh.
    int localOppositeEdge(const zvaiNavMesh& mesh, int e)
    {
        const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
        if (!edge.hasOpposite() || edge.isExternal())
        {
            return -1;
        }
        const int o = edge.getOppositeEdgeIndex();
        const int f = edge.getOppositeFaceIndex();
        return (o < mesh.getNumEdges() && f < mesh.getNumFaces()) ? o : -1;
    }

    // A face's edges fill one contiguous index range, so stepping past its end wraps to the start.
    // In a face with edges 10 to 13, the edge after 13 is 10 and the edge before 10 is 13.
    int nextInFace(const zvaiNavMesh::Face& face, int e)
    {
        return e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
    }

    int prevInFace(const zvaiNavMesh::Face& face, int e)
    {
        return e > face.m_startEdgeIndex ? e - 1 : face.endEdgeIndex() - 1;
    }

    /// The merged face's corner at apex a, coming from u and going to w.
    bool isCornerAcceptable(const zvVector2f& a, const zvVector2f& u, const zvVector2f& w, zvReal nonconvexity)
    {
        // The sign of d tells whether the corner is under 90 degrees, and cross is positive for a
        // left turn. With u (0,0), a (1,0) and w (1,1), d is 0 and cross is 1, so this
        // right-angled left turn passes.
        zvVector2f toW, toU, aFromU, wFromU;
        toW.setSub(w, a);
        toU.setSub(u, a);
        aFromU.setSub(a, u);
        wFromU.setSub(w, u);
        const zvReal d = toW.m_x * toU.m_x + toW.m_y * toU.m_y;
        const zvReal cross = aFromU.m_x * wFromU.m_y - aFromU.m_y * wFromU.m_x;
        const zvReal lengths =
            std::sqrt(toW.m_x * toW.m_x + toW.m_y * toW.m_y) * std::sqrt(toU.m_x * toU.m_x + toU.m_y * toU.m_y);
        // If a coincides with u or w this is 0/0, but d and cross are then both zero, so the
        // function returns true before cosAngle is read.
        const zvReal cosAngle = d / lengths;
        if (d > 0.0f)
        {
            // An acute corner: convex unless it is a spike.
            return cross > 0.0f && cosAngle < 0.999f;
        }
        // Here the angle is at least 90 degrees, so a zero cross means a straight corner. Straight
        // corners pass, and their vertex stays in the merged outline.
        if (cross >= 0.0f)
        {
            return true;
        }
        // A reflex corner passes only while it is nearly straight.
        if (nonconvexity != 0.0f)
        {
            // The threshold is in degrees of bend and its sign is ignored. With 5 the limit is cos
            // 5 = 0.9962: a reflex corner of 183 degrees has cosine -0.9986 and passes, one of 187
            // degrees has -0.9925 and fails.
            const zvReal limit = std::cos(std::fabs(nonconvexity) * 3.14159265358979f / 180.0f);
            return cosAngle < -limit;
        }
        return false;
    }
} // namespace

// Measures how far the points spread along the normal of their own best-fit plane, so a steep but
// flat set passes. An empty list leaves hi below lo and passes for any limit of zero or more.
bool zvaiNavMeshSimplificationUtils::isWithinHeightLimit(const zvArrayBase<zvVector4f>& points, zvReal limit)
{
    PlaneFitter fitter;
    for (const zvVector4f& p : points)
    {
        fitter.addPoint(p);
    }
    zvVector4f plane;
    (void)fitter.fitPlane(plane);
    zvVector4f normal = plane;
    // The fourth component holds the plane's offset. It shifts all heights alike and so has no
    // part in their spread.
    normal.setComponent<3>(0.0f);
    const zvReal length = std::sqrt(normal.lengthSquared<3>().getReal());
    if (length > 0.0f)
    {
        normal.setMul(normal, zvSimdReal::fromFloat(1.0f / length));
    }
    else
    {
        // With a zero normal all finite points get height 0 and count as flat.
        normal.setZero();
    }
    zvReal lo = 3.40282e38f;
    zvReal hi = -3.40282e38f;
    for (const zvVector4f& p : points)
    {
        const zvReal h = normal.dot<3>(p).getReal();
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    // A difference that is not a number passes.
    return !(hi - lo > limit);
}

// Drops each point onto the plane through the origin, turns the normal onto +z and keeps x and y.
// A rotation does not mirror, so a left turn seen from the normal's side keeps a positive cross
// product, which isCornerAcceptable depends on. The normal must have unit length, or subMul
// removes the wrong amount. The caller sizes verticesOut.
void zvaiNavMeshSimplificationUtils::projectToPlane2d(const zvVector4f& normal,
                                                      const zvArrayBase<zvVector4f>& verticesIn,
                                                      zvArrayBase<zvVector2f>& verticesOut)
{
    ZV_ASSERT(0x3D7A1C40, verticesOut.getSize() == verticesIn.getSize(),
              "verticesOut.getSize() == verticesIn.getSize()");
    zvQuaternionf q;
    zvQuaternion::setShortestRotation(normal, zvVector4f(0.0f, 0.0f, 1.0f, 0.0f), q);
    // If the sizes differ and the assert does not stop the program, only the common part is
    // written.
    const int n = std::min(verticesIn.getSize(), verticesOut.getSize());
    for (int i = 0; i < n; ++i)
    {
        zvVector4f inPlane = verticesIn[i];
        inPlane.subMul(normal, normal.dot<3>(verticesIn[i]));
        zvVector4f rotated;
        rotated.setRotatedDirQuaternion(q, inPlane);
        verticesOut[i].set(rotated.getComponent<0>(), rotated.getComponent<1>());
    }
}

// Decides whether the two faces beside edgeIndex may become one; it changes nothing in the mesh.
// mergeAcrossEdge repeats none of these checks, so it must follow a true answer for the same edge
// with no mesh change between. Index and count tests come before those that need geometry or
// memory. An allocation failure also returns false, and only resultOut tells it from a refusal. A
// non-null heightLimit replaces the limit in the settings.
bool zvaiNavMeshSimplificationUtils::canMergeAcrossEdge(const MaterialOverrideMap& materialToOverride, int edgeIndex,
                                                        const zvaiNavMeshGenerationSettings& settings,
                                                        const zvaiNavMesh& mesh, const zvReal* heightLimit,
                                                        const zvArray<int>* facePartitions, zvResult& resultOut)
{
    const int o = localOppositeEdge(mesh, edgeIndex);
    // The link must lead back to this edge, because both the face lookup below and the relinking
    // in mergeAcrossEdge go through the opposite edge.
    if (o < 0 || localOppositeEdge(mesh, o) != edgeIndex)
    {
        return false;
    }
    const zvaiNavMesh::Edge& e = mesh.getEdge(edgeIndex);
    const zvaiNavMesh::Edge& opposite = mesh.getEdge(o);
    // An edge records the face across from it but not its own, so the face holding edgeIndex is
    // read from the opposite edge.
    const int f1 = int(opposite.getOppositeFaceIndex());
    const int f2 = int(e.getOppositeFaceIndex());
    if (f1 == f2)
    {
        return false;
    }
    const zvaiNavMesh::Face& face1 = mesh.getFace(f1);
    const zvaiNavMesh::Face& face2 = mesh.getFace(f2);
    int sharedEdges = 0;
    for (int k = face1.m_startEdgeIndex; k < face1.endEdgeIndex(); ++k)
    {
        if (localOppositeEdge(mesh, k) >= 0 && int(mesh.getEdge(k).getOppositeFaceIndex()) == f2)
        {
            ++sharedEdges;
        }
    }
    // The corner tests below look at the two ends of this one edge, so a pair of faces with a
    // second shared edge would have corners that were not tested.
    if (sharedEdges > 1)
    {
        return false;
    }
    if (facePartitions && (*facePartitions)[f1] != (*facePartitions)[f2])
    {
        return false;
    }
    const int material = mesh.getFaceDataValue(f1);
    if (material != mesh.getFaceDataValue(f2))
    {
        return false;
    }
    // The shared edge vanishes from both outlines: two triangles give 3 + 3 - 2 = 4 edges. The
    // limit itself is excluded, so a quad needs a setting of at least 5.
    if (face1.m_numEdges + face2.m_numEdges - 2 >= settings.m_maxNumEdgesPerFace)
    {
        return false;
    }

    zvVector4f n1, n2;
    zvaiNavMeshUtils::calcFaceNormal(mesh, f1, n1);
    zvaiNavMeshUtils::calcFaceNormal(mesh, f2, n2);
    // Holds the start vertex of each edge of both faces, so the ends of the shared edge occur
    // twice and weigh double in the plane fit. The reserve covers both loops of unchecked pushes.
    zvArray<zvVector4f, zvContainerTempAllocator> points;
    if (points.reserve(face1.m_numEdges + face2.m_numEdges).isFailure())
    {
        resultOut = ZV_FAILURE;
        return false;
    }
    for (int k = face1.m_startEdgeIndex; k < face1.endEdgeIndex(); ++k)
    {
        points.pushBackUnchecked(mesh.getVertex(mesh.getEdge(k).m_a));
    }
    for (int k = face2.m_startEdgeIndex; k < face2.endEdgeIndex(); ++k)
    {
        points.pushBackUnchecked(mesh.getVertex(mesh.getEdge(k).m_a));
    }

    // Picked for this pair from its points and its material's override, so thresholds can differ
    // from one edge to the next.
    const Settings& simplification =
        settings.getSimplificationSettingsForFaces(points, findOverride(materialToOverride, material));
    ZV_ASSERT(0x5C0E91A7, simplification.m_cosPlanarityThreshold >= 0.9f,
              "cosPlanarityThreshold is below the recommended minimum. This assert may be skipped, but invalid nav "
              "meshes may result.");
    // Written as a negation so that a normal that is not a number refuses the merge.
    if (!(n1.dot<3>(n2).getReal() >= simplification.m_cosPlanarityThreshold))
    {
        return false;
    }
    if (simplification.m_useHeightPartitioning &&
        !isWithinHeightLimit(points, heightLimit ? *heightLimit : simplification.m_maxPartitionHeightError))
    {
        return false;
    }
    // The two sides must use the same two vertices in opposite directions, such as 3 to 7 and 7 to
    // 3. Otherwise the neighbours picked below would not belong to the corners they are tested
    // with.
    if (e.m_a != opposite.m_b || e.m_b != opposite.m_a)
    {
        return false;
    }

    // P0 .. P5: the shared edge's ends, then the next and previous corners on either side.
    zvVector4f corners[6];
    // For faces (0,1,2) and (1,0,3) with shared edge 0 to 1, the six corners are vertices 0, 1, 2,
    // 3, 2, 3. The merged outline then turns at vertex 0 coming from 2 towards 3, and at vertex 1
    // coming from 3 towards 2; those are the two corners tested, as the others keep their old
    // neighbours.
    corners[0] = mesh.getVertex(e.m_a);
    corners[1] = mesh.getVertex(e.m_b);
    corners[2] = mesh.getVertex(mesh.getEdge(nextInFace(face1, edgeIndex)).m_b);
    corners[3] = mesh.getVertex(mesh.getEdge(nextInFace(face2, o)).m_b);
    corners[4] = mesh.getVertex(mesh.getEdge(prevInFace(face1, edgeIndex)).m_a);
    corners[5] = mesh.getVertex(mesh.getEdge(prevInFace(face2, o)).m_a);
    zvVector2f projected[6];
    zvArrayBase<zvVector4f> cornersView(corners, 6, 6);
    zvArrayBase<zvVector2f> projectedView(projected, 6, 6);
    projectToPlane2d(n1, cornersView, projectedView);
    const zvReal nonconvexity = simplification.m_nonconvexityThreshold;
    return isCornerAcceptable(projected[0], projected[4], projected[3], nonconvexity) &&
           isCornerAcceptable(projected[1], projected[5], projected[2], nonconvexity);
}

// Appends one face that takes over the outlines of both faces beside the edge, and lists the two
// old faces for removal. Neighbours are relinked to the new edges at the end. A failure can leave
// the mesh half changed, so the caller has to give up on it, as hertelMehlhorn does.
void zvaiNavMeshSimplificationUtils::mergeAcrossEdge(zvResult& resultOut, int edgeIndex, zvaiNavMesh& mesh,
                                                     zvArray<int>& removedFaces, zvArray<int>* facePartitions)
{
    const int o = mesh.getEdge(edgeIndex).getOppositeEdgeIndex();
    const int f1 = int(mesh.getEdge(o).getOppositeFaceIndex());
    const int f2 = int(mesh.getEdge(edgeIndex).getOppositeFaceIndex());
    const zvaiNavMesh::Face face1 = mesh.getFace(f1);
    const zvaiNavMesh::Face face2 = mesh.getFace(f2);

    auto clearLinks = [&mesh](int k)
    {
        mesh.getEdge(k).m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        mesh.getEdge(k).m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    };
    // The old faces stay in the mesh until the end. Without a link, localOppositeEdge gives -1 for
    // their edges and canMergeAcrossEdge turns them down.
    clearLinks(edgeIndex);
    clearLinks(o);

    zvArray<zvaiNavMesh::AddEdgeContext, zvContainerTempAllocator> newEdges;
    if (newEdges.reserve(face1.m_numEdges + face2.m_numEdges).isFailure())
    {
        resultOut = ZV_FAILURE;
        return;
    }
    auto walk = [&](const zvaiNavMesh::Face& face, int start, int otherFace)
    {
        // Starts after the shared edge and stops on reaching it again, so it is left out. Faces
        // (0,1,2) and (1,0,3) joined across 0 to 1 yield the edges 1-2, 2-0, 0-3, 3-1, which form
        // one closed loop.
        for (int k = nextInFace(face, start); k != start; k = nextInFace(face, k))
        {
            const int opposite = localOppositeEdge(mesh, k);
            if (opposite < 0 || int(mesh.getEdge(k).getOppositeFaceIndex()) != otherFace)
            {
                zvaiNavMesh::AddEdgeContext& context = *newEdges.expandByUnchecked(1);
                // The copy has to be taken before clearLinks(k), since its opposite index is what
                // the relinking loop below uses to find the neighbour.
                mesh.getEdgeWithData(k, context);
            }
            // An external link may stay on the old edge, because localOppositeEdge gives -1 for it
            // anyway.
            if (mesh.getEdge(k).isExternal())
            {
                continue;
            }
            clearLinks(k);
            if (opposite >= 0)
            {
                // The neighbour is left unlinked for the moment and is pointed at the new edge
                // once that has an index.
                clearLinks(opposite);
            }
        }
    };
    walk(face1, edgeIndex, f2);
    walk(face2, o, f1);

    if (removedFaces.reserve(removedFaces.getSize() + 2).isFailure())
    {
        resultOut = ZV_FAILURE;
        return;
    }
    removedFaces.pushBackUnchecked(f1);
    removedFaces.pushBackUnchecked(f2);

    const int material = mesh.getFaceDataValue(f1);
    const int partition = facePartitions ? (*facePartitions)[f1] : -1;
    // Both counts are read before the arrays grow, so they are the indices the new face and its
    // first edge will get.
    const int newFace = mesh.getNumFaces();
    const int firstEdge = mesh.getNumEdges();
    zvaiNavMesh::Face* face = mesh.expandFacesBy(1);
    if (!face)
    {
        resultOut = ZV_FAILURE;
        return;
    }
    face->m_startEdgeIndex = firstEdge;
    // The merged face starts with no user edges and no cluster, whatever the two old faces had.
    face->m_startUserEdgeIndex = -1;
    face->m_numEdges = zvInt16(newEdges.getSize());
    face->m_numUserEdges = 0;
    face->m_clusterIndex = -1;
    face->m_padding = 0xCDCD;
    if (zvaiNavMesh::FaceData* data = mesh.getFaceDataPtr(newFace))
    {
        data[0] = material;
    }
    if (!mesh.appendEdges(newEdges.begin(), newEdges.getSize()))
    {
        resultOut = ZV_FAILURE;
        return;
    }
    // New edge j sits at firstEdge + j, in the order of newEdges. Neighbours are written only now,
    // as their links must name edges that exist.
    for (int j = 0; j < newEdges.getSize(); ++j)
    {
        const zvaiNavMesh::Edge& edge = newEdges[j].m_edge;
        if (edge.hasOpposite() && !edge.isExternal())
        {
            zvaiNavMesh::Edge& k = mesh.getEdge(edge.getOppositeEdgeIndex());
            k.m_oppositeEdge = zvUint32(firstEdge + j);
            k.m_oppositeFace = zvUint32(newFace);
        }
    }
    // facePartitions runs parallel to the mesh's faces, so each added face needs an entry at once;
    // the next check on this face reads it.
    if (facePartitions && !zvaiSimplification::append(*facePartitions, partition))
    {
        resultOut = ZV_FAILURE;
    }
}

// Merges convex faces greedily, pass after pass, until a whole pass finds nothing to merge. This
// ends because each merge uses up a link between two faces and adds none. When given,
// facePartitions keeps merges inside a partition and is compacted along with the faces at the end.
zvResult zvaiNavMeshSimplificationUtils::hertelMehlhorn(const zvaiNavMeshGenerationSettings& settings,
                                                        zvaiNavMesh& mesh, const zvReal* heightLimit,
                                                        zvArray<int>* facePartitions)
{
    MaterialOverrideMap materialToOverride;
    if (buildMaterialOverrideMap(settings, materialToOverride).isFailure())
    {
        return ZV_FAILURE;
    }
    zvArray<int> removedFaces;
    zvResult result = ZV_SUCCESS;
    auto tryMerge = [&](int e)
    {
        if (canMergeAcrossEdge(materialToOverride, e, settings, mesh, heightLimit, facePartitions, result))
        {
            mergeAcrossEdge(result, e, mesh, removedFaces, facePartitions);
            return true;
        }
        return false;
    };

    if (settings.m_simplificationSettings.m_mergeLongestEdgesFirst)
    {
        struct Candidate
        {
            zvReal m_length;
            int m_edge;
        };
        zvArray<Candidate> candidates;
        // Merged faces bring new edge indices, so the list is built afresh for each pass.
        for (bool merged = true; merged && result.isSuccess();)
        {
            merged = false;
            candidates.clear();
            for (int e = 0; e < mesh.getNumEdges(); ++e)
            {
                const int o = localOppositeEdge(mesh, e);
                // Takes each linked pair once, from its lower index; the -1 of a boundary edge
                // fails the test too.
                if (o > e)
                {
                    zvVector4f a, b;
                    mesh.getEdgePoints(e, a, b);
                    Candidate* slot = candidates.expandBy(1);
                    if (!slot)
                    {
                        return ZV_FAILURE;
                    }
                    *slot = Candidate{a.distanceTo(b).getReal(), e};
                }
            }
            // Equal lengths keep index order so that runs repeat.
            std::sort(candidates.begin(), candidates.end(),
                      [](const Candidate& x, const Candidate& y)
                      { return x.m_length > y.m_length || (x.m_length == y.m_length && x.m_edge < y.m_edge); });
            // A merge earlier in this pass may have replaced a candidate's face. Its links are
            // then cleared, and the stale candidate is simply refused.
            for (int i = 0; i < candidates.getSize() && result.isSuccess(); ++i)
            {
                merged = tryMerge(candidates[i].m_edge) || merged;
            }
        }
    }
    else
    {
        for (bool merged = true; merged && result.isSuccess();)
        {
            merged = false;
            // The edge count is read again on every step, so edges appended by a merge are tried
            // within the same pass.
            for (int e = 0; e < mesh.getNumEdges() && result.isSuccess(); ++e)
            {
                merged = tryMerge(e) || merged;
            }
        }
    }
    // canMergeAcrossEdge reports a failed allocation through result while answering false, so the
    // end of the loops alone does not mean success.
    if (result.isFailure())
    {
        return ZV_FAILURE;
    }
    if (zvaiNavMeshUtils::removeFaces(mesh, removedFaces, false).isFailure())
    {
        return ZV_FAILURE;
    }
    if (facePartitions)
    {
        // removeFaces sorted the list and kept the order of the other faces.
        int kept = 0;
        // Walks both lists in step: partitions 5, 5, 7, 5 with faces 0 and 1 removed become 7, 5.
        for (int f = 0, r = 0; f < facePartitions->getSize(); ++f)
        {
            if (r < removedFaces.getSize() && removedFaces[r] == f)
            {
                // Steps over repeated entries, so that r is at a higher face number before the
                // next comparison.
                while (r < removedFaces.getSize() && removedFaces[r] == f)
                {
                    ++r;
                }
                continue;
            }
            (*facePartitions)[kept++] = (*facePartitions)[f];
        }
        facePartitions->setSize(kept);
    }
    return ZV_SUCCESS;
}
