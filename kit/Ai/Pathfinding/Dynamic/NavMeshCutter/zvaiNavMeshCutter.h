#pragma once

// The run-time cutter's face bookkeeping as the queries see it: which owned
// faces (pieces) of an instance replaced a hidden original face. Cutting
// itself is not here yet; pieces are recorded with recordCutPiece by
// whoever made them. Points are in the section's own space.
//
// Per collection slot, m_meshInfos[s].m_magic has one entry per instance
// face: at an original face -1 (not cut), -2 (its user-edge pairs are
// dropped) or the index of its first piece; at a piece, the index of the
// original face it replaces. Pieces of one face are recorded consecutively.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavMeshInstance;
class zvaiStreamingCollection;

class zvaiNavMeshCutter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavMeshCutter)

    /// collection (not owned) holds the sections whose faces are cut.
    explicit zvaiNavMeshCutter(const zvaiStreamingCollection* collection);
    ~zvaiNavMeshCutter() override;

    /// pieceKey (an owned face of the same section) replaces the original face originalKey.
    void recordCutPiece(zvaiPackedKey originalKey, zvaiPackedKey pieceKey);

    /// The closest point on the face, or on the nearest piece of a hidden face (ties: the first
    /// piece); answers that face's key, -1 when a hidden face has no piece.
    zvaiPackedKey getClosestPointOnOriginalFace(const zvVector4f& point, zvaiPackedKey faceKey,
                                                zvVector4f& pointOut) const;
    /// The closest boundary edge of the face or of its nearest piece; squared distance in w.
    zvaiPackedKey getClosestBoundaryEdgeOnOriginalFace(const zvVector4f& point, zvaiPackedKey faceKey,
                                                       const zvVector4f& up, zvVector4f& pointOut) const;
    /// Appends the keys of the pieces cut from the original face.
    void getCutPieces(zvaiPackedKey faceKey, zvArray<zvaiPackedKey>& piecesOut) const;

    struct MeshInfo
    {
        zvArray<zvInt32> m_magic;
    };

    zvVector4f m_up;
    zvArray<MeshInfo> m_meshInfos;

private:
    struct Piece
    {
        zvaiPackedKey m_original;
        zvaiPackedKey m_piece;
    };
    /// The instance of the key's section when faceKey names one of its original faces.
    const zvaiNavMeshInstance* originalFaceInstance(zvaiPackedKey faceKey) const;

    const zvaiStreamingCollection* m_collection;
    zvArray<Piece> m_pieces;
};
