#pragma once

// The generation settings the edge matching of cut faces reads: the
// edge-matching parameters that apply between two faces.

#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvaiNavMeshGenerationSettings
{
public:
    /// The parameters for edges between faces with these first data words: the record's own.
    const zvaiNavMeshEdgeMatchingParameters* getEdgeMatchingParameters(zvInt32 faceDataA, zvInt32 faceDataB) const;

    /// The hook form of getEdgeMatchingParameters.
    static const zvaiNavMeshEdgeMatchingParameters*
    getEdgeMatchingParameters(const zvaiNavMeshGenerationSettings& settings, zvInt32 faceDataA, zvInt32 faceDataB);

    zvaiNavMeshEdgeMatchingParameters m_edgeMatchingParameters;

    /// The volumes cut out of the walkable surface and those that paint
    /// materials; the carver tree indexes them in place. Not owned: the
    /// caller keeps the objects alive while generation runs.
    zvArray<const zvaiCarver*> m_carvers;
    zvArray<const zvaiMaterialPainter*> m_painters;
    /// Decides the material where painters overlap; null: the latest painter wins.
    zvaiMaterialPainter::ResolveOverlapCallback* m_painterOverlapCallback = ZV_NULL;
};
