#pragma once

// The generation settings the edge matching of cut faces reads: the
// edge-matching parameters that apply between two faces.

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>

class zvaiNavMeshGenerationSettings
{
public:
    /// The parameters for edges between faces with these first data words: the record's own.
    const zvaiNavMeshEdgeMatchingParameters* getEdgeMatchingParameters(zvInt32 faceDataA, zvInt32 faceDataB) const;

    /// The hook form of getEdgeMatchingParameters.
    static const zvaiNavMeshEdgeMatchingParameters*
    getEdgeMatchingParameters(const zvaiNavMeshGenerationSettings& settings, zvInt32 faceDataA, zvInt32 faceDataB);

    zvaiNavMeshEdgeMatchingParameters m_edgeMatchingParameters;
};
