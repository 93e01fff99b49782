#pragma once

// Traversal annotations of one section: places where a character can jump,
// climb up, vault, duck under or drop down from one boundary edge to another.
// An annotation points into three pools that only grow: the user-edge pairs
// (entry i belongs to annotation i), the interval partitions over its
// parameter t and the 4-vectors that place them in the world. Edge A of each
// pair carries the annotation's index in its user data (0x7F900000 | index),
// which path search hands back when it crosses the pair.

#include <Ai/Pathfinding/NavMesh/UserEdge/zvaiUserEdgeUtils.h>
#include <Ai/SpatialAnalysis/Utilities/zvaiIntervalPartitionLibrary.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

enum zvaiTraversalType : zvUint8
{
    ZVAI_TRAVERSAL_TYPE_JUMP = 0,
    ZVAI_TRAVERSAL_TYPE_CLIMB_UP = 1,
    ZVAI_TRAVERSAL_TYPE_VAULT = 2,
    ZVAI_TRAVERSAL_TYPE_DUCK_UNDER = 3,
    ZVAI_TRAVERSAL_TYPE_DROP_DOWN = 4,
    /// The last value reserved for built-in types.
    ZVAI_TRAVERSAL_TYPE_LAST_BUILTIN = 127
};

class zvaiTraversalAnnotationLibrary : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiTraversalAnnotationLibrary)

    static constexpr zvUint32 INVALID_VECTOR_INDEX = 0xFFFFFFFFu;
    /// What the 20 index bits of an edge's user data carry.
    static constexpr int MAX_ANNOTATIONS = 1 << 20;
    static constexpr zvUint32 ANNOTATION_USERDATA_TAG = 0x7F900000u;

    struct Annotation
    {
        /// t(p) = x*p.x + y*p.y + z*p.z + w: 0 at the start of edge A, 1 at its end.
        zvVector4f m_tEquation;
        zvUint32 m_userdata;
        /// INVALID_PARTITION_INDEX while the annotation has none.
        zvUint32 m_firstPartitionIndex;
        /// INVALID_VECTOR_INDEX while the annotation has none.
        zvUint32 m_firstVectorIndex;
        zvUint8 m_numPartitions;
        zvUint8 m_numVectors;
        /// zvaiTraversalType.
        zvUint8 m_traversalType;
    };

    zvaiTraversalAnnotationLibrary();
    explicit zvaiTraversalAnnotationLibrary(zvFinishFlag) : m_intervalPartitionLibrary() {}
    ~zvaiTraversalAnnotationLibrary() override;
    const zvClass* getReflectedClass() const override;

    static zvUint32 getUserdataFromAnnotationIndex(int index);
    static bool userdataIsAnnotationIndex(zvUint32 userdata);
    static int getAnnotationIndexFromUserdata(zvUint32 userdata);

    /// The new annotation's index; edge A's user data becomes the encoded index, edge B's 0, and the
    /// pair runs A to B. A full library (MAX_ANNOTATIONS) reports, adds nothing and answers -1.
    int addAnnotation(const zvaiUserEdgeUtils::UserEdgePair& pair, zvaiTraversalType type, zvUint32 userdata);
    /// Only on the most recently added annotation, offsets 0, 1, 2 ... in turn (255 at most).
    void addIntervalPartition(int annotationIndex, int partitionOffset, const zvaiIntervalPartition& partition,
                              bool storeYData, bool storeIntData);
    /// Only on the most recently added annotation, offsets 0, 1, 2 ... in turn (255 at most).
    void addVector(int annotationIndex, int vectorOffset, const zvVector4f& vector);

    // Readers. A bad annotation index, partition offset or vector offset is reported; the reader
    // then answers false, 0 or an empty value.
    ZV_FORCE_INLINE int getNumAnnotations() const { return m_annotations.getSize(); }
    const zvaiUserEdgeUtils::UserEdgePair& getUserEdgePair(int annotationIndex) const;
    const zvArray<zvaiUserEdgeUtils::UserEdgePair>& getUserEdgePairs() const { return m_userEdgePairs; }
    zvaiTraversalType getTraversalType(int annotationIndex) const;
    zvUint32 getUserdata(int annotationIndex) const;
    int getNumPartitions(int annotationIndex) const;
    int getNumVectors(int annotationIndex) const;
    /// Zero for a bad index.
    void getVector(int annotationIndex, int vectorOffset, zvVector4f& vectorOut) const;
    int getNumIntervals(int annotationIndex, int partitionOffset) const;
    bool getInterval(int annotationIndex, int partitionOffset, int intervalIndex,
                     zvaiIntervalPartition::Interval& intervalOut) const;
    bool isDefinedAt(int annotationIndex, int partitionOffset, zvReal t) const;
    bool evaluateY(int annotationIndex, int partitionOffset, zvReal t, zvReal& yOut) const;
    bool getIntData(int annotationIndex, int partitionOffset, zvReal t, int& intDataOut) const;
    bool clampX(int annotationIndex, int partitionOffset, zvReal& t) const;
    /// t of the point along edge A, in all four lanes (0 for a bad index).
    zvSimdReal calcT(int annotationIndex, const zvVector4f& point) const;
    /// max(t(lower), min(t(point), t(upper))), in all four lanes.
    zvSimdReal calcClampedT(int annotationIndex, const zvVector4f& point, const zvVector4f& lowerPoint,
                            const zvVector4f& upperPoint) const;

    /// Whether the stored pools are consistent, so that every reader stays inside them: as many pairs
    /// as annotations, counts within limits, every run of partitions and vectors inside its pool and
    /// every partition block inside the partition data. The first fault is reported. A loaded
    /// library is checked with this before anything reads it.
    bool validate() const;

    /// Up direction of the analysis that filled the library.
    zvVector4f m_up;
    zvaiIntervalPartitionLibrary m_intervalPartitionLibrary;
    zvArray<zvaiUserEdgeUtils::UserEdgePair> m_userEdgePairs;
    zvArray<Annotation> m_annotations;
    zvArray<zvVector4f> m_vectorLibrary;

private:
    /// The annotation of a valid index, else null after the report.
    const Annotation* getAnnotation(int annotationIndex) const;
    /// The library partition index of a valid (annotation, offset), else -1 after the report.
    int getPartitionIndex(int annotationIndex, int partitionOffset) const;
};

static_assert(sizeof(zvaiTraversalAnnotationLibrary::Annotation) == 32, "an annotation is 32 bytes");

// Per-type readers the viewers and characters use, over what the analyzers
// store (their code lives with each analyzer).

/// Climb-up annotations: partitions 0 and 1 give the grab point's offsets along the climb direction
/// D and along up over t; vectors M0, M1 (the middle line between the edges) and D.
struct zvaiClimbUpTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startOut, zvVector4f& endOut);
    /// Where the hands grab at the query's t (clamped into the profile): false when the profile has
    /// nothing there.
    static bool getGrabPoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                             const zvVector4f& query, zvVector4f& grabPointOut, zvVector4f& grabNormalOut);
};

/// Vault annotations: partitions 0 and 1 give the hand-plant point's offsets along the start edge's
/// outward normal Ns and along up over t; vectors X, V (the stretch on the start edge) and Ns.
struct zvaiVaultTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startOut, zvVector4f& endOut);
    /// Where the hand is planted at the query's t (clamped into the profile): false when the profile
    /// has nothing there.
    static bool getHandPlantPoint(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                                  const zvVector4f& query, zvVector4f& pointOut, zvVector4f& normalOut);
};

/// Duck-under annotations: partition 0 the clearance above the crossing's middle line U0-U1
/// (vectors 0 and 1; vector 2 its t equation). An interval segment is the clearance interval
/// projected across onto edge A's vertical plane (start, end) and onto edge B's (start, end).
struct zvaiDuckUnderTraversal
{
    static int getNumIntervals(const zvaiTraversalAnnotationLibrary& library, int annotationIndex);
    static void getIntervalSegment(const zvaiTraversalAnnotationLibrary& library, int annotationIndex, int i,
                                   zvVector4f& startA, zvVector4f& endA, zvVector4f& startB, zvVector4f& endB);
    /// The free height above the middle line at the query's t: false outside the profile.
    static bool getClearance(const zvaiTraversalAnnotationLibrary& library, int annotationIndex,
                             const zvVector4f& query, zvReal& clearanceOut);
};
