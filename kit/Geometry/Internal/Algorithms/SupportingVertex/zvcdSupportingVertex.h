#pragma once

// Extreme vertices of vertex arrays along a direction.

#include <Common/Base/Math/Vector/zvFourTransposedPoints.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdVertex.h>

/// The vertex with the largest dot3 along direction; ties keep the lowest index.
void zvcdSupportingVertexPoints(const zvcdVertex* vertices, int numVertices, const zvVector4f& direction,
                                zvcdVertex& out);

/// Four-lane scan: lane k keeps the best of the indices k mod 4. Reads only
/// indices below numVertices; a missing lane repeats the last vertex, which
/// gives the result of the padding that zvVector4Util::unpackTransposedVertices writes.
/// The lane reduction prefers lanes 0 then 2 only on strictly greater values,
/// so on exact ties the result can differ from zvcdSupportingVertexPoints.
void zvcdSupportingVertexPoints4(const zvcdVertex* vertices, int numVertices, const zvVector4f& direction,
                                 zvcdVertex& out);

namespace zvcdSupportingVertex
{
    /// The point of numVertexBatches transposed blocks with the greatest dot product with
    /// direction: x, y, z and, in w, its index (block * 4 + column) as a 24-bit integer.
    /// Ties keep the lowest index.
    zvVector4f getBatchSupportingVertex(const zvFourTransposedPoints* batches, int numVertexBatches,
                                        const zvVector4f& direction);
} // namespace zvcdSupportingVertex
