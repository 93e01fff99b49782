#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>

#include <Common/Base/Math/zvMath.h>

#include <cstring>

namespace
{
    /// The kit's single-precision cosine of an angle in degrees, as the stored defaults hold it.
    zvReal cosDegrees(zvReal degrees)
    {
        return zvMath::cos(zvSimdReal(degrees * (3.14159265358979f / 180.0f))).getReal();
    }

    zvReal fromBits(zvUint32 bits)
    {
        zvReal r;
        std::memcpy(&r, &bits, sizeof(r));
        return r;
    }
} // namespace

zvaiNavMeshEdgeMatchingParameters::zvaiNavMeshEdgeMatchingParameters()
    : m_maxStepHeight(0.5f), m_maxSeparation(0.1f), m_maxOverhang(0.01f), m_behindFaceTolerance(1e-4f),
      m_cosPlanarAlignmentAngle(cosDegrees(5.0f)), m_cosVerticalAlignmentAngle(cosDegrees(60.0f)),
      m_minEdgeOverlap(0.02f), m_edgeTraversibilityHorizontalEpsilon(0.01f), m_edgeTraversibilityVerticalEpsilon(0.01f),
      m_cosClimbingFaceNormalAlignmentAngle(cosDegrees(120.0f)), m_cosClimbingEdgeAlignmentAngle(cosDegrees(5.0f)),
      m_minAngleBetweenFaces(1.5184364f), m_edgeParallelTolerance(1e-5f),
      m_useSafeEdgeTraversibilityHorizontalEpsilon(false)
{
}

void zvaiNavMeshEdgeMatchingParameters::setCutterTolerances()
{
    m_maxOverhang = fromBits(0x7F7FFFEEu);
    m_behindFaceTolerance = fromBits(0xFF7FFFEEu);
    m_cosPlanarAlignmentAngle = fromBits(0x3F7D8235u);
}
