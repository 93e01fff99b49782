#pragma once

// The boxes of the corners of every section's pieces, for the cutter's closest-point look-ups: a run-time cache
// that no file stores, laid out again whenever a step changes the cut. A section's boxes are used only while its
// instance still holds the arrays they were laid out from; otherwise the look-up reads the corners itself. Writes
// into those arrays in place are not seen here: the cutter's own changes drop the section's boxes, and one who
// edits pieces through the instance between steps drops them through zvaiNavMeshCutter::piecesEditedInPlace.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvaiNavMeshInstance;

class zvaiCutPieceBoxes
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiCutPieceBoxes)

    zvaiCutPieceBoxes() = default;
    ~zvaiCutPieceBoxes();
    zvaiCutPieceBoxes(const zvaiCutPieceBoxes&) = delete;
    zvaiCutPieceBoxes& operator=(const zvaiCutPieceBoxes&) = delete;

    /// Pieces per block of the section's second level of boxes.
    static constexpr int BLOCK = 8;

    /// The boxes of a section's owned faces, indexed from its first owned face: per face (and per block of
    /// BLOCK faces from the first) its low corner and its high corner, whose fourth lane holds the largest
    /// magnitude of the box's coordinates. A box with a NaN corner is laid out as all of space.
    struct Laid
    {
        const zvVector4f* m_faces;
        const zvVector4f* m_blocks;
    };

    /// The section's boxes when laid out from the instance's arrays as they are; else both null.
    Laid find(int section, const zvaiNavMeshInstance& instance) const;
    /// Lays out the boxes of the section's owned faces; false, the section then without boxes, when the heap
    /// refused their room.
    bool layOut(int section, const zvaiNavMeshInstance& instance);
    /// The section's boxes no longer hold (their room is kept for the next lay-out).
    void drop(int section);
    void dropAll();

    /// The box of the corners of face f's fan triangles; a face without a triangle gets a NaN box, which the
    /// look-up never passes over.
    static void cornerBox(const zvaiNavMeshInstance& instance, int f, zvVector4f& loOut, zvVector4f& hiOut);
    /// The squared distance from point to the box (xyz).
    static ZV_FORCE_INLINE zvReal gapSquared(const zvVector4f& lo, const zvVector4f& hi, const zvVector4f& point)
    {
        zvVector4f below;
        below.setSub(lo, point);
        zvVector4f above;
        above.setSub(point, hi);
        zvVector4f gap;
        gap.setMax(above, below);
        zvVector4f zero;
        zero.setZero();
        gap.setMax(gap, zero);
        return gap.lengthSquared<3>().getReal();
    }
    /// beyond for a laid-out box (lo, hi and magnitude) and a point without NaN, whose scale is the larger
    /// of 1 and its largest magnitude: the same answer.
    static ZV_FORCE_INLINE bool beyondLaid(const zvVector4f* box, const zvVector4f& point, zvReal pointScale,
                                           zvReal reach)
    {
        const zvReal gap2 = gapSquared(box[0], box[1], point);
        const zvReal scale = zvMax2(pointScale, box[1].getComponent<3>());
        const zvReal margin = reach + 1e-4f * scale;
        return gap2 > margin * margin;
    }
    /// Whether every point of the box lies farther from point than reach, with a margin far above the
    /// rounding of a closest point; never for a NaN point or box.
    static bool beyond(const zvVector4f& lo, const zvVector4f& hi, const zvVector4f& point, zvReal reach);

    /// One section's boxes and the instance arrays they were laid out from.
    struct Section
    {
        const zvaiNavMeshInstance* m_instance = ZV_NULL;
        const void* m_faces = ZV_NULL;
        const void* m_edges = ZV_NULL;
        const void* m_vertices = ZV_NULL;
        const void* m_originalVertices = ZV_NULL;
        int m_numFaces = 0;
        int m_numEdges = 0;
        int m_numVertices = 0;
        int m_numOriginalFaces = 0;
        zvArray<zvVector4f> m_boxes;
        zvArray<zvVector4f> m_blocks;
    };
    zvArray<Section> m_sections;

private:
    static bool matches(const Section& s, const zvaiNavMeshInstance& instance);
};
