#pragma once

// What decides whether two boundary edges of neighbouring sections may be
// joined, and the seam through which nav-mesh generation supplies the
// matching itself. Until generation installs its functions, no pair is a
// candidate (only exactly meeting edges are joined, by the streaming set-up's
// own quick match).

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiNavMeshInstance;
class zvaiNavMeshGenerationSettings;

struct zvaiNavMeshEdgeMatchingParameters
{
    zvaiNavMeshEdgeMatchingParameters();

    /// Relaxes the record for re-stitching meshes that are already valid (the run-time cutter):
    /// overhang and behind-face tests can no longer fail, planar alignment allows 8 degrees.
    void setCutterTolerances();

    /// Largest height difference between two edges that still join, metres.
    zvReal m_maxStepHeight;
    /// Largest horizontal gap between two edges that still join, metres.
    zvReal m_maxSeparation;
    /// Largest length by which one edge may stick out past the other, metres.
    zvReal m_maxOverhang;
    /// How far each face must reach beyond the opposite edge's plane.
    zvReal m_behindFaceTolerance;
    zvReal m_cosPlanarAlignmentAngle;
    zvReal m_cosVerticalAlignmentAngle;
    zvReal m_minEdgeOverlap;
    zvReal m_edgeTraversibilityHorizontalEpsilon;
    zvReal m_edgeTraversibilityVerticalEpsilon;
    zvReal m_cosClimbingFaceNormalAlignmentAngle;
    zvReal m_cosClimbingEdgeAlignmentAngle;
    /// Radians.
    zvReal m_minAngleBetweenFaces;
    zvReal m_edgeParallelTolerance;
    bool m_useSafeEdgeTraversibilityHorizontalEpsilon;
};

/// Two edges that can be joined, with the scores that order them.
struct zvaiNavMeshEdgeMatchCandidate
{
    zvaiPackedKey m_edgeKeyA;
    zvaiPackedKey m_edgeKeyB;
    zvaiPackedKey m_faceKeyA;
    zvaiPackedKey m_faceKeyB;
    zvReal m_scores[3];
    /// Set by the resolution for the candidates to keep.
    zvUint8 m_isKept;
};

struct zvaiNavMeshGenerationUtils
{
    /// -1 when the edges can be joined (candidateOut filled), otherwise a reason >= 0.
    typedef int (*MatchEdgePairFunc)(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                     const zvaiNavMeshInstance& instanceA, const zvaiNavMeshInstance& instanceB,
                                     zvaiPackedKey faceKeyA, zvaiPackedKey edgeKeyA, zvaiPackedKey faceKeyB,
                                     zvaiPackedKey edgeKeyB, zvaiNavMeshEdgeMatchCandidate& candidateOut);
    /// Marks the candidates (sorted in candidate order) to keep.
    typedef zvResult (*ResolveEdgeMatchesFunc)(zvArray<zvaiNavMeshEdgeMatchCandidate>& candidates);
    /// The parameters that apply to two edges with these first data words.
    typedef const zvaiNavMeshEdgeMatchingParameters* (*GetEdgeMatchingParametersFunc)(
        const zvaiNavMeshGenerationSettings& settings, zvInt32 dataA, zvInt32 dataB);

    /// Filled by the generation library when it registers; empty slots match nothing.
    static MatchEdgePairFunc s_matchEdgePair;
    static ResolveEdgeMatchesFunc s_resolveEdgeMatches;
    static GetEdgeMatchingParametersFunc s_getEdgeMatchingParameters;

    /// Candidate order: first score descending, then second and third ascending, scores closer
    /// than 1e-5 counting as equal.
    static bool isBefore(const zvaiNavMeshEdgeMatchCandidate& a, const zvaiNavMeshEdgeMatchCandidate& b);
};
