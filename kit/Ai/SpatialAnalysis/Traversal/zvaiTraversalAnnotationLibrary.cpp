#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

zvaiTraversalAnnotationLibrary::zvaiTraversalAnnotationLibrary() {}

zvaiTraversalAnnotationLibrary::~zvaiTraversalAnnotationLibrary()
{
    m_annotations.clearAndDeallocate();
    m_vectorLibrary.clearAndDeallocate();
}

bool zvaiTraversalAnnotationLibrary::checkIndex(int annotationIndex) const
{
    const bool ok = annotationIndex >= 0 && annotationIndex < m_annotations.getSize();
    ZV_ASSERT(0x51A0C3E1, ok, "annotationIndex >= 0 && annotationIndex < getNumAnnotations()");
    return ok;
}

int zvaiTraversalAnnotationLibrary::addAnnotation(zvaiTraversalType type, zvUint32 userdata)
{
    Annotation a;
    a.m_tEquation.setZero();
    a.m_userdata = userdata;
    a.m_firstPartitionIndex = 0xFFFFFFFFu;
    a.m_firstVectorIndex = INVALID_VECTOR_INDEX;
    a.m_numPartitions = 0;
    a.m_numVectors = 0;
    a.m_traversalType = zvUint8(type);
    m_annotations.pushBack(a);
    return m_annotations.getSize() - 1;
}

void zvaiTraversalAnnotationLibrary::addVector(int annotationIndex, int vectorOffset, const zvVector4f& vector)
{
    if (!checkIndex(annotationIndex))
    {
        return;
    }
    Annotation& a = m_annotations[annotationIndex];
    // Vectors of one annotation stay contiguous: only the last annotation grows, one offset after another.
    const bool last = annotationIndex == m_annotations.getSize() - 1;
    const bool next = vectorOffset == a.m_numVectors && a.m_numVectors < 255;
    ZV_ASSERT(0x51A0C3E2, last && next, "vectors are added to the last annotation in offset order");
    if (!last || !next)
    {
        return;
    }
    if (a.m_numVectors == 0)
    {
        a.m_firstVectorIndex = zvUint32(m_vectorLibrary.getSize());
    }
    m_vectorLibrary.pushBack(vector);
    a.m_numVectors++;
}

zvaiTraversalType zvaiTraversalAnnotationLibrary::getTraversalType(int annotationIndex) const
{
    return checkIndex(annotationIndex) ? zvaiTraversalType(m_annotations[annotationIndex].m_traversalType)
                                       : ZVAI_TRAVERSAL_TYPE_JUMP;
}

zvUint32 zvaiTraversalAnnotationLibrary::getUserdata(int annotationIndex) const
{
    return checkIndex(annotationIndex) ? m_annotations[annotationIndex].m_userdata : 0;
}

int zvaiTraversalAnnotationLibrary::getNumVectors(int annotationIndex) const
{
    return checkIndex(annotationIndex) ? int(m_annotations[annotationIndex].m_numVectors) : 0;
}

void zvaiTraversalAnnotationLibrary::getVector(int annotationIndex, int vectorOffset, zvVector4f& vectorOut) const
{
    vectorOut.setZero();
    if (!checkIndex(annotationIndex))
    {
        return;
    }
    const Annotation& a = m_annotations[annotationIndex];
    const bool ok = vectorOffset >= 0 && vectorOffset < int(a.m_numVectors);
    ZV_ASSERT(0x51A0C3E3, ok, "vectorOffset >= 0 && vectorOffset < m_numVectors");
    if (ok)
    {
        vectorOut = m_vectorLibrary[int(a.m_firstVectorIndex) + vectorOffset];
    }
}

namespace
{
    int countIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int pointsPerInterval)
    {
        return library.getNumVectors(annotationIndex) / pointsPerInterval;
    }
} // namespace

int zvaiClimbUpTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return countIntervals(library, annotationIndex, 2);
}

void zvaiClimbUpTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                              int i, zvVector4f& startOut, zvVector4f& endOut)
{
    library.getVector(annotationIndex, 2 * i, startOut);
    library.getVector(annotationIndex, 2 * i + 1, endOut);
}

int zvaiVaultTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return countIntervals(library, annotationIndex, 2);
}

void zvaiVaultTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                            zvVector4f& startOut, zvVector4f& endOut)
{
    zvaiClimbUpTraversal::getIntervalSegment(library, annotationIndex, i, startOut, endOut);
}

int zvaiDuckUnderTraversal::getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex)
{
    return countIntervals(library, annotationIndex, 4);
}

void zvaiDuckUnderTraversal::getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                                int i, zvVector4f& startA, zvVector4f& endA, zvVector4f& startB,
                                                zvVector4f& endB)
{
    library.getVector(annotationIndex, 4 * i, startA);
    library.getVector(annotationIndex, 4 * i + 1, endA);
    library.getVector(annotationIndex, 4 * i + 2, startB);
    library.getVector(annotationIndex, 4 * i + 3, endB);
}
