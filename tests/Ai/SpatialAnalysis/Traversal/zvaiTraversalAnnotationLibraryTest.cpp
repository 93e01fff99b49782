// Annotations and their pools: the user-data encoding, the t equation, the
// adding discipline, the readers and the check a loaded library goes through.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    typedef zvaiTraversalAnnotationLibrary Library;

    zvVector4f point(float x, float y, float z)
    {
        // The fourth component is set to 0, so only x, y and z differ between the points used
        // here.
        zvVector4f v;
        v.set(x, y, z, 0.0f);
        return v;
    }

    /// Edge A from (0,0,0) to (2,0,0), edge B one unit across.
    zvaiUserEdgeUtils::UserEdgePair makePair()
    {
        zvaiUserEdgeUtils::UserEdgePair pair;
        // The points go round the quad: 0 and 1 are edge A, 2 and 3 are edge B, which runs back
        // from x = 2 to x = 0. Point 3 therefore lies opposite point 0, and point 2 opposite point
        // 1.
        pair.setPoint(0, point(0, 0, 0));
        pair.setPoint(1, point(2, 0, 0));
        pair.setPoint(2, point(2, 1, 0));
        pair.setPoint(3, point(0, 1, 0));
        pair.m_instanceUidA = 3;
        pair.m_instanceUidB = 4;
        pair.m_faceA = 5;
        pair.m_faceB = 6;
        // Both user data values and the direction below are ones that adding an annotation must
        // replace, so they differ from what the tests expect to find in the stored pair.
        pair.m_userDataA = 77;
        pair.m_userDataB = 88;
        pair.m_direction = zvaiUserEdgeUtils::USER_EDGE_BIDIRECTIONAL;
        return pair;
    }

    zvaiIntervalPartition domain(float left, float right)
    {
        zvaiIntervalPartition p;
        // A domain interval only says where the partition is defined. Reading it back gives y = 0
        // and int data -1, which the reader checks below rely on.
        p.appendInterval(zvaiIntervalPartition::Interval::makeDomain(left, right));
        return p;
    }

    void expectAllLanes(zvSimdReal value, float expected, float tolerance)
    {
        zvVector4f v;
        v.setAll(value);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(expected, v.getComponent(i), tolerance) << i;
        }
    }
} // namespace

TEST(zvaiTraversalAnnotationLibrary, UserdataEncodesTheIndexUnderItsTag)
{
    // The index sits in the low 20 bits and the tag in the bits above them, so index 5 becomes
    // 0x7F900005.
    EXPECT_EQ(0x7F900005u, Library::getUserdataFromAnnotationIndex(5));
    EXPECT_TRUE(Library::userdataIsAnnotationIndex(Library::getUserdataFromAnnotationIndex(5)));
    EXPECT_EQ(5, Library::getAnnotationIndexFromUserdata(Library::getUserdataFromAnnotationIndex(5)));
    // This is the largest index that fits, 0xFFFFF. The values refused below have other upper
    // bits: 0x7FA00005 differs from a valid value only in the tag.
    EXPECT_TRUE(Library::userdataIsAnnotationIndex(0x7F9FFFFFu));
    for (zvUint32 other : {0x7FA00005u, 0x7F800000u, 0u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(Library::userdataIsAnnotationIndex(other)) << std::hex << other;
    }
}

TEST(zvaiTraversalAnnotationLibrary, NewLibraryLooksUpAndNewAnnotationsAreEmpty)
{
    // Made with new, the library starts with one reference, which the removeReference at the end
    // gives up.
    zvaiTraversalAnnotationLibrary* lib = new zvaiTraversalAnnotationLibrary();
    EXPECT_EQ(0.0f, lib->m_up.getComponent(0));
    EXPECT_EQ(1.0f, lib->m_up.getComponent(2));
    EXPECT_EQ(0.0f, lib->m_up.getComponent(3));
    const zvaiUserEdgeUtils::UserEdgePair pair = makePair();
    EXPECT_EQ(0, lib->addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_VAULT, 9));
    EXPECT_EQ(1, lib->addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_DROP_DOWN, 10));
    const Library::Annotation& a = lib->m_annotations[1];
    EXPECT_EQ(0, a.m_numPartitions);
    EXPECT_EQ(0, a.m_numVectors);
    // An annotation without partitions or vectors holds the invalid markers, not 0, because 0 is
    // the real index of the first pool entry.
    EXPECT_EQ(zvaiIntervalPartitionLibrary::INVALID_PARTITION_INDEX, a.m_firstPartitionIndex);
    EXPECT_EQ(Library::INVALID_VECTOR_INDEX, a.m_firstVectorIndex);
    EXPECT_EQ(ZVAI_TRAVERSAL_TYPE_DROP_DOWN, lib->getTraversalType(1));
    EXPECT_EQ(10u, lib->getUserdata(1));

    const zvaiUserEdgeUtils::UserEdgePair& stored = lib->getUserEdgePair(1);
    // The stored pair carries the annotation's own index, 1, in place of the 77 passed in. The
    // caller's value, 10, is read through getUserdata instead. The cast is there because the field
    // is signed.
    EXPECT_EQ(zvInt32(0x7F900001u), stored.m_userDataA);
    EXPECT_EQ(0, stored.m_userDataB);
    // The bidirectional direction passed in is narrowed to A to B, so the edge is crossed only
    // from A.
    EXPECT_EQ(zvaiUserEdgeUtils::USER_EDGE_A_TO_B, stored.m_direction);
    // Instance uids, faces and points are taken over unchanged from the pair passed in.
    EXPECT_EQ(3u, stored.m_instanceUidA);
    EXPECT_EQ(6, stored.m_faceB);
    zvVector4f p3;
    stored.getPoint(3, p3);
    EXPECT_EQ(1.0f, p3.getComponent(1));
    EXPECT_EQ(2, lib->getUserEdgePairs().getSize());
    EXPECT_TRUE(lib->validate());
    lib->removeReference();
}

TEST(zvaiTraversalAnnotationLibrary, TRunsAlongEdgeAInAllLanes)
{
    Library lib;
    const int a = lib.addAnnotation(makePair(), ZVAI_TRAVERSAL_TYPE_JUMP, 0);
    // Edge A is 2 long, so x = 1 gives 1 / 2 = 0.5. The y and z of 5 are at right angles to the
    // edge and have no effect.
    expectAllLanes(lib.calcT(a, point(1, 5, 5)), 0.5f, 1e-6f);
    expectAllLanes(lib.calcT(a, point(0, 0, 0)), 0.0f, 1e-6f);
    expectAllLanes(lib.calcT(a, point(2, 0, 0)), 1.0f, 1e-6f);
    const zvVector4f lower = point(0.5f, 0, 0), upper = point(1.5f, 0, 0);
    // The bounds are points too and stand for t = 0.25 and 0.75. The point at x = 3 has t = 1.5
    // and is clamped to 0.75, x = -3 has t = -1.5 and ends at 0.25, and x = 1.2 lies between them
    // and keeps 0.6.
    expectAllLanes(lib.calcClampedT(a, point(3, 1, 0), lower, upper), 0.75f, 1e-6f);
    expectAllLanes(lib.calcClampedT(a, point(-3, 1, 0), lower, upper), 0.25f, 1e-6f);
    expectAllLanes(lib.calcClampedT(a, point(1.2f, 1, 0), lower, upper), 0.6f, 1e-6f);
}

TEST(zvaiTraversalAnnotationLibrary, PartitionsAndVectorsGoToTheLastAnnotationInOffsetOrder)
{
    Library lib;
    const int first = lib.addAnnotation(makePair(), ZVAI_TRAVERSAL_TYPE_CLIMB_UP, 0);
    // An annotation records only a first index and a count, so its partitions must lie next to
    // each other in the shared pool. That is why adding is limited to the last annotation and to
    // the next free offset; the same goes for vectors.
    lib.addIntervalPartition(first, 0, domain(0.0f, 1.0f), true, false);
    lib.addVector(first, 0, point(1, 2, 3));
    const int second = lib.addAnnotation(makePair(), ZVAI_TRAVERSAL_TYPE_CLIMB_UP, 0);
    {
        zvTest::MessageCapture capture;
        // The second annotation has no partition yet, so its next offset is 0 and 1 is refused.
        lib.addIntervalPartition(second, 1, domain(0.0f, 1.0f), true, false);
        EXPECT_TRUE(capture.contains("For each annotation, addIntervalPartition must be called with 'offset' "
                                     "increasing sequentially from 0"));
        // Offset 1 would be the right next one for the first annotation, so the refusal here comes
        // only from its no longer being the last.
        lib.addIntervalPartition(first, 1, domain(0.0f, 1.0f), true, false);
        EXPECT_TRUE(capture.contains("addIntervalPartition must only be called on the most recently added annotation"));
        lib.addVector(second, 1, point(0, 0, 0));
        EXPECT_TRUE(capture.contains(
            "For each annotation, addVector must be called with 'offset' increasing sequentially from 0"));
        lib.addVector(first, 1, point(0, 0, 0));
        EXPECT_TRUE(capture.contains("addVector must only be called on the most recently added annotation"));
    }
    // The refused calls left both pools as they were, holding just the first annotation's entries.
    EXPECT_EQ(1, lib.m_intervalPartitionLibrary.getNumPartitions());
    EXPECT_EQ(1, lib.m_vectorLibrary.getSize());
    EXPECT_EQ(1, lib.getNumPartitions(first));
    EXPECT_EQ(0, lib.getNumPartitions(second));

    lib.addIntervalPartition(second, 0, domain(0.25f, 0.5f), true, false);
    zvaiIntervalPartition gapped = domain(0.0f, 0.25f);
    gapped.appendInterval(zvaiIntervalPartition::Interval::makeDomain(0.75f, 1.0f));
    lib.addIntervalPartition(second, 1, gapped, true, true);
    lib.addVector(second, 0, point(4, 5, 6));
    lib.addVector(second, 1, point(7, 8, 9));
    // The first annotation's partition takes pool index 0, so this run starts at 1.
    EXPECT_EQ(1u, lib.m_annotations[second].m_firstPartitionIndex);
    EXPECT_EQ(2, lib.getNumPartitions(second));
    EXPECT_EQ(2, lib.getNumVectors(second));
    zvVector4f v;
    lib.getVector(second, 1, v);
    EXPECT_EQ(8.0f, v.getComponent(1));
    EXPECT_EQ(2, lib.getNumIntervals(second, 1));
    // The right end of an interval belongs to it.
    EXPECT_TRUE(lib.isDefinedAt(second, 0, 0.5f));
    EXPECT_FALSE(lib.isDefinedAt(second, 0, 0.6f));
    float t = 0.5f, y = 1.0f;
    int data = 0;
    EXPECT_TRUE(lib.clampX(second, 1, t));
    // 0.5 lies in the gap, equally far from 0.25 and 0.75, and the tie goes to the interval on the
    // right.
    EXPECT_EQ(0.75f, t);
    EXPECT_TRUE(lib.evaluateY(second, 0, 0.3f, y));
    EXPECT_EQ(0.0f, y);
    EXPECT_TRUE(lib.getIntData(second, 1, 0.9f, data));
    EXPECT_EQ(-1, data);
    zvaiIntervalPartition::Interval interval;
    EXPECT_TRUE(lib.getInterval(second, 1, 1, interval));
    EXPECT_EQ(0.75f, interval.m_leftX);
    EXPECT_TRUE(lib.validate());
}

TEST(zvaiTraversalAnnotationLibrary, BadIndicesAreReportedAndAnswerNothing)
{
    Library lib;
    const int a = lib.addAnnotation(makePair(), ZVAI_TRAVERSAL_TYPE_JUMP, 0);
    lib.addIntervalPartition(a, 0, domain(0.0f, 1.0f), true, false);
    zvTest::MessageCapture capture;
    float t = 0.5f, y = 3.0f;
    int data = 4;
    zvVector4f v = point(1, 1, 1);
    zvaiIntervalPartition::Interval interval;
    // Only annotation 0 exists, with one partition and no vector. The calls below go wrong in the
    // annotation index, the partition offset, the interval index or the vector offset.
    EXPECT_FALSE(lib.isDefinedAt(1, 0, 0.5f));
    EXPECT_FALSE(lib.evaluateY(-1, 0, 0.5f, y));
    EXPECT_EQ(0, lib.getNumIntervals(a, 1));
    EXPECT_FALSE(lib.getIntData(a, 1, 0.5f, data));
    EXPECT_FALSE(lib.clampX(a, -1, t));
    EXPECT_FALSE(lib.getInterval(a, 0, 3, interval));
    lib.getVector(a, 0, v);
    // A failed getVector overwrites its output with zero, unlike the readers checked below, which
    // leave theirs untouched.
    EXPECT_EQ(0.0f, v.getComponent(0));
    EXPECT_EQ(0u, lib.getUserdata(7));
    // The accessor returns a reference even for a bad index, so it answers with a pair that looks
    // default-constructed.
    EXPECT_EQ(zvaiUserEdgeUtils::UserEdgePair().m_faceA, lib.getUserEdgePair(7).m_faceA);
    EXPECT_EQ(3.0f, y);
    EXPECT_EQ(4, data);
    EXPECT_EQ(0.5f, t);
    EXPECT_TRUE(capture.contains("i >= 0 && i < m_size"));
    EXPECT_TRUE(capture.contains("The annotation must have a partition at the specified partition offset"));
    EXPECT_TRUE(capture.contains("The annotation must have a vector at the specified vector offset"));
    EXPECT_TRUE(capture.contains("annotation.m_firstVectorIndex != INVALID_VECTOR_INDEX"));
}

TEST(zvaiTraversalAnnotationLibrary, AFullLibraryRefusesFurtherAnnotations)
{
    Library lib;
    const zvaiUserEdgeUtils::UserEdgePair pair = makePair();
    // Reserving up front keeps the arrays from growing again and again while over a million
    // annotations are added.
    lib.m_annotations.reserve(Library::MAX_ANNOTATIONS);
    lib.m_userEdgePairs.reserve(Library::MAX_ANNOTATIONS);
    for (int i = 0; i < Library::MAX_ANNOTATIONS; ++i)
    {
        lib.addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_JUMP, 0);
    }
    // The last index, 0xFFFFF, fills the bits under the tag completely, so one more annotation
    // could not be encoded.
    EXPECT_EQ(zvInt32(0x7F9FFFFFu), lib.getUserEdgePair(Library::MAX_ANNOTATIONS - 1).m_userDataA);
    zvTest::MessageCapture capture;
    EXPECT_EQ(-1, lib.addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_JUMP, 0));
    EXPECT_TRUE(capture.contains("idx < MAX_ANNOTATIONS"));
    // The refused call must not leave a pair without its annotation, so both arrays are checked.
    EXPECT_EQ(Library::MAX_ANNOTATIONS, lib.getNumAnnotations());
    EXPECT_EQ(Library::MAX_ANNOTATIONS, lib.m_userEdgePairs.getSize());
}

TEST(zvaiTraversalAnnotationLibrary, ValidationRefusesRunsOutsideThePools)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*corrupt)(Library&);
        const char* message;
    };
    // Each case damages a library of two annotations with one partition and one vector apiece. For
    // example, annotation 1 starts at partition 1, so a count of 2 would end at 3 in a pool of 2.
    // With a first index of 0xFFFFFFFF, adding the count of 1 wraps to 0 in 32 bits, so a check on
    // the sum alone would miss it.
    const Case cases[] = {
        {"pair missing", [](Library& l) { l.m_userEdgePairs.popBack(); }, "one user-edge pair per annotation"},
        {"partitions past the pool", [](Library& l) { l.m_annotations[1].m_numPartitions = 2; },
         "Annotation 1 refers to partitions outside"},
        {"partition index wraps", [](Library& l) { l.m_annotations[0].m_firstPartitionIndex = 0xFFFFFFFFu; },
         "Annotation 0 refers to partitions outside"},
        {"vectors past the pool", [](Library& l) { l.m_annotations[1].m_firstVectorIndex = 2; },
         "Annotation 1 refers to vectors outside"},
        {"block past the data",
         [](Library& l) { l.m_intervalPartitionLibrary.m_partitionRecords[1].m_numIntervals = 9; },
         "Partition 1 has a block outside"},
    };
    for (const Case& c : cases)
    {
        // A fresh library for each case keeps one case's damage out of the next.
        Library lib;
        for (int i = 0; i < 2; ++i)
        {
            const int a = lib.addAnnotation(makePair(), ZVAI_TRAVERSAL_TYPE_JUMP, 0);
            lib.addIntervalPartition(a, 0, domain(0.0f, 1.0f), true, true);
            lib.addVector(a, 0, point(0, 0, 0));
        }
        // Passing here first shows that the failure below comes from the damage alone.
        ASSERT_TRUE(lib.validate());
        c.corrupt(lib);
        zvTest::MessageCapture capture;
        EXPECT_FALSE(lib.validate()) << c.name;
        EXPECT_TRUE(capture.contains(c.message)) << c.name << ": " << capture.text();
        // Readers stay inside the pools even for a library nobody validated.
        zvVector4f v = point(1, 1, 1);
        lib.getVector(1, 0, v);
        float t = 0.5f;
        lib.clampX(1, 0, t);
        lib.isDefinedAt(0, 0, 0.5f);
        // Only the case with the vector run outside the pool matches: its message starts with 'A'
        // and names vectors. There getVector must answer zero instead of leaving the (1, 1, 1) set
        // before.
        if (c.message[0] == 'A' && std::string(c.message).find("vectors") != std::string::npos)
        {
            EXPECT_EQ(0.0f, v.getComponent(0)) << c.name;
        }
    }
}
