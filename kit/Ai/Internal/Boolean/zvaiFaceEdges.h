#pragma once

// Groups an edge geometry's edges by face (ascending face index, each group
// in edge-array order) with one counting pass over the faces, or a linear
// radix sort when an edge names a face past the count. The index points into the
// geometry's edge array, so any change to that array invalidates it. Work
// records reused between calls: storage only grows.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Common/Base/Algorithm/Sort/zvRadixSort.h>

class zvaiFaceEdges
{
public:
    typedef zvaiEdgeGeometry::Edge Edge;
    typedef zvaiEdgeGeometry::FaceIndex FaceIndex;

    /// A radix-sort record: the face key, then the edge's index (a pointer
    /// does not fit the 32-bit value; indices become pointers after the sort).
    struct EdgeFacePair
    {
        zvUint32 m_faceKey;
        zvUint32 m_edgeIndex;
    };

    zvaiFaceEdges() = default;
    ~zvaiFaceEdges();
    zvaiFaceEdges(const zvaiFaceEdges&) = delete;
    zvaiFaceEdges& operator=(const zvaiFaceEdges&) = delete;

    /// Sizes to 0, storage kept.
    void clear();
    /// Builds the index; ZV_FAILURE when storage cannot be had or an edge
    /// names a face at or past the face count.
    zvResult setEdgeGeometry(const zvaiEdgeGeometry& geometry);

    ZV_FORCE_INLINE int getNumFaces() const { return m_faceStartEdges.getSize() - 1; }
    ZV_FORCE_INLINE const Edge* const* getFaceEdgesBegin(FaceIndex f) const { return m_faceStartEdges[int(f)]; }
    ZV_FORCE_INLINE const Edge* const* getFaceEdgesEnd(FaceIndex f) const { return m_faceStartEdges[int(f) + 1]; }
    ZV_FORCE_INLINE int getNumFaceEdges(FaceIndex f) const { return int(getFaceEdgesEnd(f) - getFaceEdgesBegin(f)); }

    const Edge* findEdgeWithStart(FaceIndex f, zvUint32 vertex) const;
    const Edge* findEdgeWithEnd(FaceIndex f, zvUint32 vertex) const;

    zvArray<const Edge*> m_faceEdges;
    zvArray<const Edge* const*> m_faceStartEdges;
    zvArray<EdgeFacePair> m_sortArray;
    zvArray<zvRadixSort::SortData32> m_sortBuffer;
    /// The next free slot of each face's range during the counting pass.
    zvArray<int> m_faceOffsets;
};

static_assert(sizeof(zvaiFaceEdges::EdgeFacePair) == sizeof(zvRadixSort::SortData32), "a radix-sort record");

/// Work record of zvaiEdgeGeometry::checkConsistency; keep one to check many
/// geometries without allocating after the first.
class zvaiEdgeGeometryValidator
{
public:
    zvaiEdgeGeometryValidator() = default;
    ~zvaiEdgeGeometryValidator();
    zvaiEdgeGeometryValidator(const zvaiEdgeGeometryValidator&) = delete;
    zvaiEdgeGeometryValidator& operator=(const zvaiEdgeGeometryValidator&) = delete;

    void clear();

    zvaiFaceEdges m_faceEdges;
    /// Per vertex: its slot in the two arrays below while its face is checked, else -1.
    zvArray<zvInt32> m_vertexIndexMap;
    zvArray<zvInt32> m_faceIndices;
    /// Starts minus ends of the vertex in the same slot of m_faceIndices.
    zvArray<zvInt32> m_indicesCount;
    /// One bit per face met as an edge's face.
    zvArray<zvUint32> m_usedFaces;
};
