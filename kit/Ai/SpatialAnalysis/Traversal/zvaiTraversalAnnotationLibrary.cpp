/*
 * Builds and reads a library of traversal links, each a small record that holds index runs into
 * shared pools of partitions and vectors. Filling is strictly sequential: addAnnotation appends a
 * record and its user-edge pair, then addIntervalPartition and addVector extend the runs of that
 * newest record. A run is only a first index and a count, so it has to stay contiguous. Readers
 * resolve their index through getAnnotation, and partition readers also through getPartitionIndex,
 * before the partition library evaluates anything.
 */
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

zvaiTraversalAnnotationLibrary::zvaiTraversalAnnotationLibrary()
{
    m_up.set(0.0f, 0.0f, 1.0f, 0.0f);
}

zvaiTraversalAnnotationLibrary::~zvaiTraversalAnnotationLibrary()
{
    m_vectorLibrary.clearAndDeallocate();
    m_annotations.clearAndDeallocate();
    m_userEdgePairs.clearAndDeallocate();
}

// The tag's low 20 bits are zero, so OR-ing in the index loses nothing: index 5 gives 0x7F900005
// and the largest, 0xFFFFF, gives 0x7F9FFFFF. The top bit stays clear, so addAnnotation can cast
// the value to a signed field unchanged.
zvUint32 zvaiTraversalAnnotationLibrary::getUserdataFromAnnotationIndex(int index)
{
    ZV_ASSERT(0x4C1D2E01, index >= 0 && index < MAX_ANNOTATIONS, "index < MAX_ANNOTATIONS");
    return zvUint32(index) | ANNOTATION_USERDATA_TAG;
}

bool zvaiTraversalAnnotationLibrary::userdataIsAnnotationIndex(zvUint32 userdata)
{
    // Only the upper 12 bits are compared, so a match does not prove that the index exists in a
    // particular library.
    return (userdata & 0xFFF00000u) == ANNOTATION_USERDATA_TAG;
}

int zvaiTraversalAnnotationLibrary::getAnnotationIndexFromUserdata(zvUint32 userdata)
{
    ZV_ASSERT(0x4C1D2E02, userdataIsAnnotationIndex(userdata), "userdataIsAnnotationIndex(userdata)");
    // The mask alone would turn unrelated user data into a plausible index, hence the tag check
    // before it.
    return int(userdata & 0x000FFFFFu);
}

// Appends the record and its pair together, so entry i of both arrays describes the same
// annotation. The caller's userdata goes into the record, while the user data inside the stored
// pair is overwritten. The runs start empty and can be filled only until the next annotation is
// added.
int zvaiTraversalAnnotationLibrary::addAnnotation(const zvaiUserEdgeUtils::UserEdgePair& pair, zvaiTraversalType type,
                                                  zvUint32 userdata)
{
    ZV_ASSERT(0x4C1D2E03, m_userEdgePairs.getSize() == m_annotations.getSize(),
              "m_userEdgePairs.getSize() == m_annotations.getSize()");
    const int idx = m_annotations.getSize();
    // A further index would spill into the tag bits and decode as another annotation.
    if (idx >= MAX_ANNOTATIONS)
    {
        // Leaving before either array has grown keeps the two the same length.
        ZV_ASSERT(0x4C1D2E04, false, "idx < MAX_ANNOTATIONS");
        return -1;
    }
    Annotation& a = *m_annotations.expandBy(1);
    a.m_userdata = userdata;
    a.m_traversalType = zvUint8(type);
    a.m_numPartitions = 0;
    a.m_numVectors = 0;
    a.m_firstPartitionIndex = zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX;
    a.m_firstVectorIndex = INVALID_VECTOR_INDEX;

    zvVector4f startLeft, startRight, d;
    pair.getPoint(0, startLeft);
    pair.getPoint(1, startRight);
    d.setSub(startRight, startLeft);
    // An exact quotient rather than a refined estimate, so every processor stores the same bits.
    const zvSimdReal invLen2 = zvSimdReal(1.0f) / d.lengthSquared<3>();
    // The equation projects a point onto the line of edge A: xyz is d divided by its squared
    // length, and w shifts the start to 0. For an edge from (2, 0, 0) to (6, 0, 0) it is (0.25, 0,
    // 0, -0.5), so x = 2 gives 0, x = 6 gives 1 and x = 5 gives 0.75.
    zvVector4f tEqn;
    tEqn.setMul(d, invLen2);
    // The multiplication scaled w as well, so w is set only afterwards; dot<3> ignores what it
    // held.
    tEqn.setW(-tEqn.dot<3>(startLeft));
    // Rounding can move the ends slightly off 0 and 1, so they are held to a tolerance of 1/127.
    const zvReal t0 = tEqn.dot4xyz1(startLeft).getReal();
    const zvReal t1 = tEqn.dot4xyz1(startRight).getReal();
    ZV_ASSERT(0x4C1D2E05, t0 >= -1.0f / 127 && t0 <= 1.0f / 127,
              "tEqn.dot4xyz1(startLeft).approxEqual(zvSimdReal_0, zvSimdReal_Inv_127)");
    ZV_ASSERT(0x4C1D2E06, t1 >= 1.0f - 1.0f / 127 && t1 <= 1.0f + 1.0f / 127,
              "tEqn.dot4xyz1(startRight).approxEqual(zvSimdReal_1, zvSimdReal_Inv_127)");
    a.m_tEquation = tEqn;

    const zvUint32 edgeAUserdata = getUserdataFromAnnotationIndex(idx);
    ZV_ASSERT(0x4C1D2E07, userdataIsAnnotationIndex(edgeAUserdata), "userdataIsAnnotationIndex(edgeAUserdata)");
    ZV_ASSERT(0x4C1D2E08, getAnnotationIndexFromUserdata(edgeAUserdata) == idx,
              "getAnnotationIndexFromUserdata(edgeAUserdata) == idx");
    m_userEdgePairs.pushBack(pair);
    zvaiUserEdgeUtils::UserEdgePair& stored = m_userEdgePairs.back();
    // Edge A alone leads back to the annotation. The 0 on edge B fails userdataIsAnnotationIndex,
    // so it cannot be taken for annotation 0, whose value is the bare tag.
    stored.m_userDataA = zvInt32(edgeAUserdata);
    stored.m_userDataB = 0;
    stored.m_direction = zvaiUserEdgeUtils::USER_EDGE_A_TO_B;
    return idx;
}

// Stores the partition in the shared pool and lengthens the annotation's run by one. A call out of
// turn, or a partition the pool rejects, leaves the annotation as it was, so the same offset is
// still the next one expected. getNumPartitions shows whether the partition was taken.
void zvaiTraversalAnnotationLibrary::addIntervalPartition(int annotationIndex, int partitionOffset,
                                                          const zvaiIntervalPartition& partition, bool storeYData,
                                                          bool storeIntData)
{
    // In an empty library getSize() - 1 is -1, so the sign test keeps an annotation index of -1
    // from matching it.
    const bool last = annotationIndex >= 0 && annotationIndex == m_annotations.getSize() - 1;
    ZV_ASSERT(0x4C1D2E09, last, "addIntervalPartition must only be called on the most recently added annotation");
    if (!last)
    {
        return;
    }
    Annotation& a = m_annotations[annotationIndex];
    // The count is an 8-bit field: offsets 0 to 254 are accepted, and one more entry would wrap it
    // from 255 to 0.
    const bool next = partitionOffset == int(a.m_numPartitions) && a.m_numPartitions < 0xFF;
    ZV_ASSERT(0x4C1D2E0A, next,
              "For each annotation, addIntervalPartition must be called with 'offset' increasing sequentially from 0");
    if (!next)
    {
        return;
    }
    const int partitionIndex = m_intervalPartitionLibrary.addPartition(partition, storeYData, storeIntData);
    if (partitionIndex < 0)
    {
        return;
    }
    if (a.m_numPartitions == 0)
    {
        ZV_ASSERT(0x4C1D2E0B, a.m_firstPartitionIndex == zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX,
                  "annotation.m_firstPartitionIndex == zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX");
        a.m_firstPartitionIndex = zvUint32(partitionIndex);
    }
    else
    {
        // Readers compute first + offset, so the run must be unbroken: with a first index of 7 and
        // two partitions stored, the new one must be 9. A partition added straight to
        // m_intervalPartitionLibrary in between would break this.
        ZV_ASSERT(0x4C1D2E0C, a.m_firstPartitionIndex + a.m_numPartitions == zvUint32(partitionIndex),
                  "annotation.m_firstPartitionIndex + annotation.m_numPartitions == partitionIndex");
    }
    a.m_numPartitions++;
}

// Follows the same rules as addIntervalPartition but keeps its own count, so the partitions and
// vectors of one annotation may be added interleaved.
void zvaiTraversalAnnotationLibrary::addVector(int annotationIndex, int vectorOffset, const zvVector4f& vector)
{
    const bool last = annotationIndex >= 0 && annotationIndex == m_annotations.getSize() - 1;
    ZV_ASSERT(0x4C1D2E0D, last, "addVector must only be called on the most recently added annotation");
    if (!last)
    {
        return;
    }
    Annotation& a = m_annotations[annotationIndex];
    const bool next = vectorOffset == int(a.m_numVectors) && a.m_numVectors < 0xFF;
    ZV_ASSERT(0x4C1D2E0E, next,
              "For each annotation, addVector must be called with 'offset' increasing sequentially from 0");
    if (!next)
    {
        return;
    }
    const zvUint32 vectorIndex = zvUint32(m_vectorLibrary.getSize());
    m_vectorLibrary.pushBack(vector);
    if (a.m_numVectors == 0)
    {
        ZV_ASSERT(0x4C1D2E0F, a.m_firstVectorIndex == INVALID_VECTOR_INDEX,
                  "annotation.m_firstVectorIndex == INVALID_VECTOR_INDEX");
        a.m_firstVectorIndex = vectorIndex;
    }
    else
    {
        ZV_ASSERT(0x4C1D2E10, a.m_firstVectorIndex + a.m_numVectors == vectorIndex,
                  "annotation.m_firstVectorIndex + annotation.m_numVectors == vectorIndex");
    }
    a.m_numVectors++;
}

const zvaiTraversalAnnotationLibrary::Annotation*
zvaiTraversalAnnotationLibrary::getAnnotation(int annotationIndex) const
{
    const bool ok = annotationIndex >= 0 && annotationIndex < m_annotations.getSize();
    ZV_ASSERT(0x4C1D2E11, ok, "i >= 0 && i < m_size");
    return ok ? &m_annotations.begin()[annotationIndex] : ZV_NULL;
}

int zvaiTraversalAnnotationLibrary::getPartitionIndex(int annotationIndex, int partitionOffset) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    if (!a)
    {
        return -1;
    }
    const bool ok = partitionOffset >= 0 && partitionOffset < int(a->m_numPartitions);
    ZV_ASSERT(0x4C1D2E12, ok, "The annotation must have a partition at the specified partition offset");
    const bool has = a->m_firstPartitionIndex != zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX;
    ZV_ASSERT(0x4C1D2E13, has,
              "annotation.m_firstPartitionIndex != zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX");
    // A 32-bit sum could wrap: a first index of 0xFFFFFFFE with offset 3 would come out as 1, a
    // wrong but plausible partition. In 64 bits it exceeds the int range and answers -1. Whether
    // the index exists in the pool is left to the partition library.
    const zvUint64 index = zvUint64(a->m_firstPartitionIndex) + zvUint64(zvUint32(partitionOffset));
    return ok && has && index <= 0x7FFFFFFFu ? int(index) : -1;
}

const zvaiUserEdgeUtils::UserEdgePair& zvaiTraversalAnnotationLibrary::getUserEdgePair(int annotationIndex) const
{
    // The static object gives the returned reference something that outlives the call when there
    // is no pair. The pair array is checked separately because getAnnotation tests only against
    // m_annotations.
    static const zvaiUserEdgeUtils::UserEdgePair s_none;
    return getAnnotation(annotationIndex) && annotationIndex < m_userEdgePairs.getSize()
               ? m_userEdgePairs.begin()[annotationIndex]
               : s_none;
}

zvaiTraversalType zvaiTraversalAnnotationLibrary::getTraversalType(int annotationIndex) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    return a ? zvaiTraversalType(a->m_traversalType) : ZVAI_TRAVERSAL_TYPE_JUMP;
}

zvUint32 zvaiTraversalAnnotationLibrary::getUserdata(int annotationIndex) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    return a ? a->m_userdata : 0;
}

int zvaiTraversalAnnotationLibrary::getNumPartitions(int annotationIndex) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    return a ? int(a->m_numPartitions) : 0;
}

int zvaiTraversalAnnotationLibrary::getNumVectors(int annotationIndex) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    return a ? int(a->m_numVectors) : 0;
}

void zvaiTraversalAnnotationLibrary::getVector(int annotationIndex, int vectorOffset, zvVector4f& vectorOut) const
{
    // Zeroed first, so the failing paths below leave a defined result.
    vectorOut.setZero();
    const Annotation* a = getAnnotation(annotationIndex);
    if (!a)
    {
        return;
    }
    const bool ok = vectorOffset >= 0 && vectorOffset < int(a->m_numVectors);
    ZV_ASSERT(0x4C1D2E14, ok, "The annotation must have a vector at the specified vector offset");
    const bool has = a->m_firstVectorIndex != INVALID_VECTOR_INDEX;
    ZV_ASSERT(0x4C1D2E15, has, "annotation.m_firstVectorIndex != INVALID_VECTOR_INDEX");
    // The run is checked against the pool as well, for libraries nobody validated.
    const zvUint64 index = zvUint64(a->m_firstVectorIndex) + zvUint64(zvUint32(vectorOffset));
    if (ok && has && index < zvUint64(m_vectorLibrary.getSize()))
    {
        vectorOut = m_vectorLibrary.begin()[index];
    }
}

int zvaiTraversalAnnotationLibrary::getNumIntervals(int annotationIndex, int partitionOffset) const
{
    // A failed lookup has been reported already; catching -1 here keeps the partition library from
    // reporting it again.
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p < 0 ? 0 : m_intervalPartitionLibrary.getNumIntervals(p);
}

bool zvaiTraversalAnnotationLibrary::getInterval(int annotationIndex, int partitionOffset, int intervalIndex,
                                                 zvaiIntervalPartition::Interval& intervalOut) const
{
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p >= 0 && m_intervalPartitionLibrary.getInterval(p, intervalIndex, intervalOut);
}

bool zvaiTraversalAnnotationLibrary::isDefinedAt(int annotationIndex, int partitionOffset, zvReal t) const
{
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p >= 0 && m_intervalPartitionLibrary.isInside(p, t);
}

// Leaves yOut untouched when it answers false, which includes a t outside the intervals and a
// partition added without storeYData.
bool zvaiTraversalAnnotationLibrary::evaluateY(int annotationIndex, int partitionOffset, zvReal t, zvReal& yOut) const
{
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p >= 0 && m_intervalPartitionLibrary.evaluateY(p, t, yOut);
}

bool zvaiTraversalAnnotationLibrary::getIntData(int annotationIndex, int partitionOffset, zvReal t,
                                                int& intDataOut) const
{
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p >= 0 && m_intervalPartitionLibrary.getIntData(p, t, intDataOut);
}

// Changes t in place: for a partition covering only 0.2 to 0.4, 0.9 becomes 0.4 and 0.3 stays.
bool zvaiTraversalAnnotationLibrary::clampX(int annotationIndex, int partitionOffset, zvReal& t) const
{
    const int p = getPartitionIndex(annotationIndex, partitionOffset);
    return p >= 0 && m_intervalPartitionLibrary.clampX(p, t);
}

// The result is not clamped, so a point past the ends of edge A gives a t below 0 or above 1.
// Moving the point at right angles to the edge does not change it.
zvSimdReal zvaiTraversalAnnotationLibrary::calcT(int annotationIndex, const zvVector4f& point) const
{
    const Annotation* a = getAnnotation(annotationIndex);
    return a ? a->m_tEquation.dot4xyz1(point) : zvSimdReal(0.0f);
}

zvSimdReal zvaiTraversalAnnotationLibrary::calcClampedT(int annotationIndex, const zvVector4f& point,
                                                        const zvVector4f& lowerPoint,
                                                        const zvVector4f& upperPoint) const
{
    zvSimdReal t;
    // The lower limit is applied last, so it wins if the limits are crossed. With limits at 0.2
    // and 0.7, a point at 0.9 gives 0.7 and one at 0.1 gives 0.2.
    t.setMin(calcT(annotationIndex, point), calcT(annotationIndex, upperPoint));
    t.setMax(calcT(annotationIndex, lowerPoint), t);
    return t;
}

bool zvaiTraversalAnnotationLibrary::validate() const
{
    if (m_userEdgePairs.getSize() != m_annotations.getSize())
    {
        ZV_ERROR(0x4C1D2E16, "A traversal annotation library needs one user-edge pair per annotation");
        return false;
    }
    // Exactly MAX_ANNOTATIONS is allowed, since the highest index is then 0xFFFFF and still fits
    // the index bits.
    if (m_annotations.getSize() > MAX_ANNOTATIONS)
    {
        ZV_ERROR(0x4C1D2E17, "A traversal annotation library holds more than MAX_ANNOTATIONS annotations");
        return false;
    }
    // This covers the data blocks behind the partitions and reports its own fault, so the loop
    // below only compares runs with pool sizes.
    if (!m_intervalPartitionLibrary.validate())
    {
        return false;
    }
    const zvUint64 numPartitions = zvUint64(m_intervalPartitionLibrary.getNumPartitions());
    const zvUint64 numVectors = zvUint64(m_vectorLibrary.getSize());
    for (int i = 0; i < m_annotations.getSize(); ++i)
    {
        const Annotation& a = m_annotations.begin()[i];
        // An empty run passes without a look at its first index, which may still be the sentinel
        // and would fail the comparison. The 64-bit sum keeps a huge first index from wrapping
        // back into range. A run of 3 starting at 6 ends at 9 and is refused in a pool of 8.
        const bool partitionsOk =
            a.m_numPartitions == 0 || zvUint64(a.m_firstPartitionIndex) + a.m_numPartitions <= numPartitions;
        const bool vectorsOk = a.m_numVectors == 0 || zvUint64(a.m_firstVectorIndex) + a.m_numVectors <= numVectors;
        if (!partitionsOk || !vectorsOk)
        {
            ZV_ERROR(0x4C1D2E18, "Annotation " << i << " refers to " << (partitionsOk ? "vectors" : "partitions")
                                               << " outside the library's pools");
            return false;
        }
    }
    return true;
}
