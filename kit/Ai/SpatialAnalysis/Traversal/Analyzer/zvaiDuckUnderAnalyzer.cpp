#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiTraversalAnalyzerSteps.h>

namespace Steps = zvaiTraversalAnalyzerSteps;

zvaiDuckUnderAnalyzer::zvaiDuckUnderAnalyzer()
    : m_maxHorizontalDistance(0.5f), m_minClearance(0.5f), m_maxClearance(3.0f), m_maxHeightDifference(0.5f)
{
}

void zvaiDuckUnderAnalyzer::analyze(const zvaiTraversalAnalysisContext&) const {}

int zvaiDuckUnderTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return Steps::getNumProfileIntervals(library, annotationIndex);
}

namespace
{
    /// p moved along h onto the plane; unmoved when h runs (almost) within the plane.
    zvVector4f projectAlong(const zvVector4f& p, const zvVector4f& h, const zvVector4f& plane)
    {
        const zvReal denom = Steps::dot3(plane, h);
        const bool across = denom * denom > 1.1920929e-07f;
        ZV_ASSERT(0x4B1E7D48, across, "(denom*denom).isGreater(zvSimdReal_Eps)");
        if (!across)
        {
            return p;
        }
        return Steps::plus(p, h, -(Steps::dot3(plane, p) + plane.getComponent(3)) / denom);
    }

    zvVector4f planeOfEdge(const zvVector4f& up, const zvVector4f& from, const zvVector4f& to)
    {
        const zvVector4f n = Steps::normalizedOrZero(Steps::crossOf(up, Steps::minus(to, from)));
        return Steps::plane(n, -Steps::dot3(n, from));
    }
} // namespace

void zvaiDuckUnderTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                                int i, zvVector4f& startA, zvVector4f& endA, zvVector4f& startB,
                                                zvVector4f& endB)
{
    zvaiIntervalPartition::Interval interval;
    if (!library.getInterval(annotationIndex, 0, i, interval))
    {
        startA.setZero();
        endA.setZero();
        startB.setZero();
        endB.setZero();
        return;
    }
    zvVector4f u0, u1, p[4];
    library.getVector(annotationIndex, 0, u0);
    library.getVector(annotationIndex, 1, u1);
    const zvaiUserEdgeUtils::UserEdgePair& pair = library.getUserEdgePair(annotationIndex);
    for (int k = 0; k < 4; ++k)
    {
        pair.getPoint(k, p[k]);
    }
    const zvVector4f& up = library.m_up;
    const zvVector4f planeA = planeOfEdge(up, p[0], p[1]);
    const zvVector4f planeB = planeOfEdge(up, p[3], p[2]);
    const zvVector4f h = Steps::horizontalOf(Steps::minus(p[3], p[0]), up);
    zvVector4f start, end;
    interval.toWorldSegment(u0, Steps::minus(u1, u0), up, start, end);
    startA = projectAlong(start, h, planeA);
    endA = projectAlong(end, h, planeA);
    startB = projectAlong(start, h, planeB);
    endB = projectAlong(end, h, planeB);
}

bool zvaiDuckUnderTraversal::getClearance(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                          const zvVector4f& query, zvReal& clearanceOut)
{
    const bool isDuckUnder = library.getTraversalType(annotationIndex) == ZVAI_TRAVERSAL_TYPE_DUCK_UNDER;
    ZV_ASSERT(0x4B1E7D49, isDuckUnder, "Must be a duck-under to have a clearance profile");
    if (!isDuckUnder)
    {
        return false;
    }
    zvVector4f tEquation;
    library.getVector(annotationIndex, 2, tEquation);
    return library.evaluateY(annotationIndex, 0, tEquation.dot4xyz1(query).getReal(), clearanceOut);
}
