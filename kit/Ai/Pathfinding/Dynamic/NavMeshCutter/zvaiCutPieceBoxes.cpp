/*
 * Builds the boxes of a section's owned faces and decides whether they may still be used. layOut
 * takes each face's box from cornerBox, lets finishBox remove NaN from it, merges runs of BLOCK
 * faces into block boxes and last records the arrays it read. find hands the boxes out only while
 * matches confirms that record, and drop withdraws them by clearing the instance pointer. beyond
 * makes the distance test on a box that need not have passed through finishBox, so it checks for
 * NaN itself.
 */
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiCutPieceBoxes.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <limits>

zvaiCutPieceBoxes::~zvaiCutPieceBoxes()
{
    m_sections.clearAndDeallocate();
}

// Both address and count are compared, since an array can grow within its reserved room without
// moving. Only addresses and counts are looked at, so the cost does not depend on the number of
// faces.
bool zvaiCutPieceBoxes::matches(const Section& s, const zvaiNavMeshInstance& instance)
{
    return s.m_instance == &instance && s.m_faces == instance.m_ownedFaces.begin() &&
           s.m_numFaces == instance.m_ownedFaces.getSize() && s.m_edges == instance.m_ownedEdges.begin() &&
           s.m_numEdges == instance.m_ownedEdges.getSize() && s.m_vertices == instance.m_ownedVertices.begin() &&
           s.m_numVertices == instance.m_ownedVertices.getSize() &&
           s.m_originalVertices == instance.m_originalVertices &&
           s.m_numOriginalFaces == instance.getNumOriginalFaces();
}

zvaiCutPieceBoxes::Laid zvaiCutPieceBoxes::find(int section, const zvaiNavMeshInstance& instance) const
{
    Laid laid = {ZV_NULL, ZV_NULL};
    if (section >= 0 && section < m_sections.getSize())
    {
        const Section& s = m_sections[section];
        if (s.m_instance != ZV_NULL && matches(s, instance))
        {
            laid.m_faces = s.m_boxes.begin();
            laid.m_blocks = s.m_blocks.begin();
        }
    }
    return laid;
}

namespace
{
    /// The box's largest magnitude into the fourth lane of hi; a NaN corner makes the box all of space.
    void finishBox(zvVector4f& lo, zvVector4f& hi)
    {
        // A number equals itself and a NaN does not, so comparing each corner with itself finds
        // the NaN lanes.
        zvVector4fComparison ordered;
        ordered.setAnd(lo.equal(lo), hi.equal(hi));
        if (!ordered.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
        {
            // An infinite box has a gap of zero to any finite point, so a distance test never
            // passes over its face. The infinite fourth lane makes the margin in beyondLaid
            // infinite as well.
            const float inf = std::numeric_limits<float>::infinity();
            lo.set(-inf, -inf, -inf, 0.0f);
            hi.set(inf, inf, inf, inf);
            return;
        }
        zvVector4f magnitude;
        zvVector4f absolute;
        magnitude.setAbs(lo);
        absolute.setAbs(hi);
        magnitude.setMax(magnitude, absolute);
        // Only the first three lanes count towards the magnitude. For a box from (-5, 0, 1) to (2,
        // 3, 4) the fourth lane of hi becomes 5.
        hi.setComponent<3>(magnitude.horizontalMax<3>().getReal());
    }
} // namespace

bool zvaiCutPieceBoxes::layOut(int section, const zvaiNavMeshInstance& instance)
{
    if (section < 0)
    {
        return false;
    }
    if (section >= m_sections.getSize())
    {
        if (m_sections.reserve(section + 1).isFailure())
        {
            return false;
        }
        m_sections.setSize(section + 1);
    }
    // Taken only after the array has grown, because growing may move the sections and leave an
    // earlier reference dangling.
    Section& s = m_sections[section];
    // Cleared before anything is written, so that a failed reservation leaves a section that find
    // refuses, not old boxes under a valid record.
    s.m_instance = ZV_NULL;
    const int numFaces = instance.getNumOwnedFaces();
    // Rounds up, so a last, partly filled block gets its box too: 9 faces make 2 blocks.
    const int numBlocks = (numFaces + BLOCK - 1) / BLOCK;
    // A section without owned faces gives its room back, yet is still recorded as laid out and
    // returns true.
    if (numFaces == 0)
    {
        s.m_boxes.clearAndDeallocate();
        s.m_blocks.clearAndDeallocate();
    }
    else if (s.m_boxes.reserve(2 * numFaces).isFailure() || s.m_blocks.reserve(2 * numBlocks).isFailure())
    {
        s.m_boxes.clearAndDeallocate();
        s.m_blocks.clearAndDeallocate();
        return false;
    }
    s.m_boxes.setSize(2 * numFaces);
    s.m_blocks.setSize(2 * numBlocks);
    const int first = instance.getNumOriginalFaces();
    for (int i = 0; i < numFaces; ++i)
    {
        zvVector4f& lo = s.m_boxes[2 * i];
        zvVector4f& hi = s.m_boxes[2 * i + 1];
        cornerBox(instance, first + i, lo, hi);
        finishBox(lo, hi);
        // Low and high corners alternate: face 9 has slots 18 and 19 and belongs to block 1, whose
        // slots are 2 and 3.
        zvVector4f& blockLo = s.m_blocks[2 * (i / BLOCK)];
        zvVector4f& blockHi = s.m_blocks[2 * (i / BLOCK) + 1];
        if (i % BLOCK == 0)
        {
            blockLo = lo;
            blockHi = hi;
        }
        else
        {
            // Every box is a number or infinite by now, and so is their union; so are the magnitudes.
            blockLo.setMin(blockLo, lo);
            // The maximum covers the fourth lane as well, so the block's magnitude becomes the
            // largest of its faces' magnitudes without another pass.
            blockHi.setMax(blockHi, hi);
        }
    }
    // The record is written once the boxes are complete; a non-null instance is what lets find
    // consider them.
    s.m_instance = &instance;
    s.m_faces = instance.m_ownedFaces.begin();
    s.m_numFaces = instance.m_ownedFaces.getSize();
    s.m_edges = instance.m_ownedEdges.begin();
    s.m_numEdges = instance.m_ownedEdges.getSize();
    s.m_vertices = instance.m_ownedVertices.begin();
    s.m_numVertices = instance.m_ownedVertices.getSize();
    s.m_originalVertices = instance.m_originalVertices;
    s.m_numOriginalFaces = first;
    return true;
}

void zvaiCutPieceBoxes::drop(int section)
{
    if (section >= 0 && section < m_sections.getSize())
    {
        m_sections[section].m_instance = ZV_NULL;
    }
}

void zvaiCutPieceBoxes::dropAll()
{
    for (int i = 0; i < m_sections.getSize(); ++i)
    {
        drop(i);
    }
}

void zvaiCutPieceBoxes::cornerBox(const zvaiNavMeshInstance& instance, int f, zvVector4f& loOut, zvVector4f& hiOut)
{
    const zvaiNavMesh::Face& face = instance.getFace(f);
    // Fewer than three edges span no triangle. layOut turns this NaN box into all of space through
    // finishBox.
    if (face.m_numEdges < 3)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        loOut.set(nan, nan, nan, nan);
        hiOut = loOut;
        return;
    }
    // A piece's edges are the instance's own, and its corners mix original and new vertices: read both
    // without a branch that the mix mispredicts.
    const int numOriginalEdges = instance.getNumOriginalEdges();
    const int numOriginalVertices = instance.getNumOriginalVertices();
    // The whole edge range has to lie in the instance's own array before it is indexed directly;
    // otherwise each edge goes through getEdge.
    const bool owned = face.m_startEdgeIndex >= numOriginalEdges && face.endEdgeIndex() <= instance.getNumEdges();
    const zvaiNavMesh::Edge* ownedEdges =
        owned ? &instance.m_ownedEdges[face.m_startEdgeIndex - numOriginalEdges] : ZV_NULL;
    const zvVector4f* originalVertices = instance.m_originalVertices;
    const zvVector4f* ownedVertices = instance.m_ownedVertices.begin();
    auto edgeAt = [&](int e) -> const zvaiNavMesh::Edge&
    { return owned ? ownedEdges[e - face.m_startEdgeIndex] : instance.getEdge(e); };
    auto corner = [&](int v) -> const zvVector4f&
    {
        const bool original = v < numOriginalVertices;
        const zvVector4f* base = original ? originalVertices : ownedVertices;
        return base[original ? v : v - numOriginalVertices];
    };
    // The first corner is shared by all fan triangles. If it has a NaN lane, that lane stays NaN
    // through the loop, since lo and hi are the second operands, and finishBox then opens the box
    // to all of space.
    zvVector4f lo = corner(edgeAt(face.m_startEdgeIndex).m_a);
    zvVector4f hi = lo;
    // The first and last edges are skipped because their corners are reached anyway: with edges 10
    // to 14, the start of 10 and both ends of 11, 12 and 13 cover all five corners.
    for (int e = face.m_startEdgeIndex + 1; e < face.endEdgeIndex() - 1; ++e)
    {
        const zvaiNavMesh::Edge& edge = edgeAt(e);
        const zvVector4f& a = corner(edge.m_a);
        const zvVector4f& b = corner(edge.m_b);
        // A NaN corner is left out of the box (the minimum and maximum keep their second operand): a
        // triangle with it gives a NaN point, which never wins.
        lo.setMin(a, lo);
        lo.setMin(b, lo);
        hi.setMax(a, hi);
        hi.setMax(b, hi);
    }
    loOut = lo;
    hiOut = hi;
}

bool zvaiCutPieceBoxes::beyond(const zvVector4f& lo, const zvVector4f& hi, const zvVector4f& point, zvReal reach)
{
    // A NaN coordinate of the point or the box leaves the piece to the full test (its closest point
    // never wins over a number).
    zvVector4fComparison ordered;
    ordered.setAnd(point.equal(point), lo.equal(lo));
    ordered.setAnd(ordered, hi.equal(hi));
    if (!ordered.allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
    {
        return false;
    }
    const zvReal gap2 = gapSquared(lo, hi, point);
    zvVector4f magnitude;
    zvVector4f absolute;
    magnitude.setAbs(lo);
    absolute.setAbs(hi);
    magnitude.setMax(magnitude, absolute);
    absolute.setAbs(point);
    magnitude.setMax(magnitude, absolute);
    // The margin grows with the coordinates, as float rounding does, and the floor of 1 keeps it
    // from vanishing near the origin.
    const zvReal scale = zvMax2(zvReal(1.0f), magnitude.horizontalMax<3>().getReal());
    // Squared on both sides, so that no root waits on the corners.
    const zvReal margin = reach + 1e-4f * scale;
    // For the box (0, 0, 0) to (1, 1, 1), reach 1 and point (3, 0, 0), the squared gap 4 exceeds
    // 1.0003 squared, so the answer is true; at (2, 0, 0) the gap equals the reach and the answer
    // is false. The reach must not be negative, as squaring loses its sign.
    return gap2 > margin * margin;
}
