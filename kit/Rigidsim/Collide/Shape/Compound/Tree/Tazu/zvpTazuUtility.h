#pragma once

// Builds a Tazu byte code over the children of a shape container. Building at
// run time is slow; codes are normally built offline and loaded.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>

class zvpShapeContainer;
class zvpTazuMediator;
class zvpTazuCode;

/// The caller's build settings.
struct zvpTazuCompilerInput
{
    zvpTazuCompilerInput();

    zvReal getRelativeFitToleranceOfInternalNodes() const { return m_relativeFitToleranceOfInternalNodes; }
    void setRelativeFitToleranceOfInternalNodes(zvReal v) { m_relativeFitToleranceOfInternalNodes = v; }
    zvReal getAbsoluteFitToleranceOfInternalNodes() const { return m_absoluteFitToleranceOfInternalNodes; }
    void setAbsoluteFitToleranceOfInternalNodes(zvReal v) { m_absoluteFitToleranceOfInternalNodes = v; }
    zvReal getAbsoluteFitToleranceOfTriangles() const { return m_absoluteFitToleranceOfTriangles; }
    void setAbsoluteFitToleranceOfTriangles(zvReal v) { m_absoluteFitToleranceOfTriangles = v; }
    const zvVector4f& getAbsoluteFitToleranceOfThinAxes() const { return m_absoluteFitToleranceOfThinAxes; }

    /// Per axis, world units, for terminals thin along that axis (w not read).
    zvVector4f m_absoluteFitToleranceOfThinAxes;
    /// In ]0, 1].
    zvReal m_relativeFitToleranceOfInternalNodes;
    /// World units, > 0.
    zvReal m_absoluteFitToleranceOfInternalNodes;
    /// World units, > 0.
    zvReal m_absoluteFitToleranceOfTriangles;
    /// Rewards splits over a narrow range of shape keys.
    bool m_enableKeyCoherence;
    /// Lets the splitter duplicate primitives that straddle a split.
    bool m_allowPrimitiveSplits;
    /// Builds the code as 512-byte chunks; turns off key coherence and interleaving.
    bool m_enableChunkSubdivision;
    /// Builds and writes in alternation with a bounded node store.
    bool m_interleaveAssembly;
    /// Projects every child once, from its collision spheres (convex children only).
    bool m_cachePrimitiveExtents;
};

class zvpTazuUtility
{
public:
    /// A new code holding one reference for the caller, or null.
    /// reindexOut (may be null) receives the key translation of a renumbered chunked build.
    static zvpTazuCode* buildTazuCode(const zvpShapeContainer* container, const zvpTazuCompilerInput& input,
                                      zvArray<zvpTazuCodeReindexedTerminal>* reindexOut = ZV_NULL);
    static zvpTazuCode* buildTazuCodeWithMediator(zvpTazuMediator* mediator, const zvpTazuCompilerInput& input,
                                                  zvArray<zvpTazuCodeReindexedTerminal>* reindexOut = ZV_NULL);
};
