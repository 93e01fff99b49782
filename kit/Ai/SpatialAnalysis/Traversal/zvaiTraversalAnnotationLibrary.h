#pragma once

// Traversal annotations of one section: places where a character can jump,
// climb up, vault, duck under or drop down. Only the store and the interval
// queries the viewers read exist yet: an annotation's vectors are its
// interval points, two per climb-up or vault interval and four per duck-under
// interval; the analysis replaces them with its partitions.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

enum zvaiTraversalType : zvUint8
{
    ZVAI_TRAVERSAL_TYPE_JUMP = 0,
    ZVAI_TRAVERSAL_TYPE_CLIMB_UP = 1,
    ZVAI_TRAVERSAL_TYPE_VAULT = 2,
    ZVAI_TRAVERSAL_TYPE_DUCK_UNDER = 3,
    ZVAI_TRAVERSAL_TYPE_DROP_DOWN = 4,
    ZVAI_TRAVERSAL_TYPE_LAST_BUILTIN = 127
};

class zvaiTraversalAnnotationLibrary : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnnotationLibrary)

    static constexpr zvUint32 INVALID_VECTOR_INDEX = 0xFFFFFFFFu;

    struct Annotation
    {
        zvVector4f m_tEquation;
        zvUint32 m_userdata;
        zvUint32 m_firstPartitionIndex;
        zvUint32 m_firstVectorIndex;
        zvUint8 m_numPartitions;
        zvUint8 m_numVectors;
        zvUint8 m_traversalType;
    };

    zvaiTraversalAnnotationLibrary();
    ~zvaiTraversalAnnotationLibrary() override;

    /// The new annotation's index.
    int addAnnotation(zvaiTraversalType type, zvUint32 userdata);
    /// Vectors go to the most recently added annotation, at offsets 0, 1, 2 ... in turn (255 at most).
    void addVector(int annotationIndex, int vectorOffset, const zvVector4f& vector);

    ZV_FORCE_INLINE int getNumAnnotations() const { return m_annotations.getSize(); }
    zvaiTraversalType getTraversalType(int annotationIndex) const;
    zvUint32 getUserdata(int annotationIndex) const;
    int getNumVectors(int annotationIndex) const;
    void getVector(int annotationIndex, int vectorOffset, zvVector4f& vectorOut) const;

    zvArray<Annotation> m_annotations;
    zvArray<zvVector4f> m_vectorLibrary;

private:
    bool checkIndex(int annotationIndex) const;
};

/// Climb-up annotations: the grab intervals along the ledge.
struct zvaiClimbUpTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startOut, zvVector4f& endOut);
};

/// Vault annotations: the hand-plant intervals along the obstacle.
struct zvaiVaultTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startOut, zvVector4f& endOut);
};

/// Duck-under annotations: per interval its start and end on the first bounding plane, then on the second.
struct zvaiDuckUnderTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startA, zvVector4f& endA, zvVector4f& startB, zvVector4f& endB);
};
