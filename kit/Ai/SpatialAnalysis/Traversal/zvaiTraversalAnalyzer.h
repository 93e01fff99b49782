#pragma once

// The common base of the traversal analyzers: angle limits of the edge pairs
// they accept, and the user data and cost they stamp on what they produce.
// An analyzer is stateless; one object may serve any number of section pairs.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvaiTraversalAnalysisContext;

class zvaiTraversalAnalyzer : public zvReferencedObject
{
public:
    zvaiTraversalAnalyzer();
    explicit zvaiTraversalAnalyzer(zvFinishFlag) {}

    /// Appends the traversals found between the context's start and end section to its library.
    virtual void analyze(const zvaiTraversalAnalysisContext& context) const = 0;

    /// Largest angle between the two edges of a pair seen from above, radians, in [0, pi/2].
    zvReal m_maxPlanarAngle;
    /// Largest angle between the two edges of a pair in their common vertical plane, radians, in [0, pi].
    zvReal m_maxRelativeSlopeAngle;
    /// Copied into every annotation the analyzer produces.
    zvUint32 m_userdata;
    /// Cost of every user-edge pair the analyzer produces (stored as a half).
    zvReal m_baseCost;
};

extern zvClass zvaiTraversalAnalyzerClass;
