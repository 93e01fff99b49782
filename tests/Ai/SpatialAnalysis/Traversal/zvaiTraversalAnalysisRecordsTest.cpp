// The analysis records made in code, finished after loading, allocated and
// freed, and saved and loaded through the serialisation front door.

#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiClimbUpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDropDownAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiDuckUnderAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiJumpAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/Analyzer/zvaiVaultAnalyzer.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisReflection.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassMember.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshFileSupport.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using namespace zvaiTest;
    // The tests below go by this name, but each is built on FrontDoorTest, whose expectRoundTrips
    // is what they use for saving and loading.
    typedef FrontDoorTest zvaiTraversalAnalysisRecords;

    // The w component is fixed at zero, so comparisons over all four components see a known value
    // there too.
    zvVector4f point(float x, float y, float z)
    {
        zvVector4f v;
        v.set(x, y, z, 0.0f);
        return v;
    }

    // Builds n intervals that rise along the axis with gaps between them: with n = 2 the domains
    // are 0 to 0.125 and 0.25 to 0.375. The slope is shared, while the offset and the integer data
    // differ for each interval (-3, 7, 17 and so on), so a swapped or dropped interval shows up in
    // a comparison.
    zvaiIntervalPartition partition(int n, float slope)
    {
        zvaiIntervalPartition p;
        for (int i = 0; i < n; ++i)
        {
            zvaiIntervalPartition::Interval v =
                zvaiIntervalPartition::Interval::makeDomain(0.25f * i, 0.25f * i + 0.125f);
            v.m_slope = slope;
            v.m_offset = float(i);
            v.m_intData = 10 * i - 3;
            p.appendInterval(v);
        }
        return p;
    }

    /// One annotation of every type, partitions with and without y and integer data, and vectors.
    zvaiTraversalAnnotationLibrary* makeLibrary()
    {
        // The caller receives the reference from new and has to release it or hand it to an owner.
        zvaiTraversalAnnotationLibrary* lib = new zvaiTraversalAnnotationLibrary();
        lib->m_up = point(0, 1, 0);
        // The bound is inclusive, so the drop-down type gets an annotation as well. The plain int
        // is cast to the enum below and also seeds the faces, UIDs and userdata, which makes every
        // annotation different from the others.
        for (int type = 0; type <= ZVAI_TRAVERSAL_TYPE_DROP_DOWN; ++type)
        {
            zvaiUserEdgeUtils::UserEdgePair pair;
            pair.setPoint(0, point(float(type), 0, 0));
            pair.setPoint(1, point(float(type) + 2, 0.5f, 0));
            pair.setPoint(2, point(float(type) + 2, 1, 1));
            pair.setPoint(3, point(float(type), 1, 1));
            pair.m_faceA = type;
            pair.m_faceB = 2 * type;
            pair.m_instanceUidA = 100;
            pair.m_instanceUidB = 200 + zvUint32(type);
            pair.m_costAtoB.setReal(1.5f);
            // The returned index is what ties the partitions and vectors added below to this
            // annotation.
            const int a = lib->addAnnotation(pair, zvaiTraversalType(type), 1000u + zvUint32(type));
            // Type 0 gets no partitions and type 3 gets three, of 1, 2 and 3 intervals.
            for (int k = 0; k < type; ++k)
            {
                // The two flags run through their combinations as k grows: true and false for k =
                // 0, both false for 1, both true for 2, false and true for 3.
                lib->addIntervalPartition(a, k, partition(k + 1, float(type)), (k & 1) == 0, k >= 2);
            }
            // The vector count falls as the partition count rises: type 0 gets four, type 1 three,
            // and from type 4 on there are none. Annotations with only vectors, with both and with
            // only partitions can therefore all occur in one library.
            for (int k = 0; k < 4 - type; ++k)
            {
                lib->addVector(a, k, point(float(k), float(type), 0.5f));
            }
        }
        return lib;
    }

    /// Every accessor of b answers as a's does.
    void expectSameLibraries(const zvaiTraversalAnnotationLibrary& a, const zvaiTraversalAnnotationLibrary& b)
    {
        // Validation comes first because the rest indexes into b. A failed ASSERT leaves this
        // helper only, so the calling test carries on after it.
        ASSERT_TRUE(b.validate());
        EXPECT_TRUE(a.m_up.allExactlyEqual<4>(b.m_up));
        // The counts have to agree before the loop, since the indices of a are used on b as well.
        ASSERT_EQ(a.getNumAnnotations(), b.getNumAnnotations());
        for (int i = 0; i < a.getNumAnnotations(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.getTraversalType(i), b.getTraversalType(i));
            EXPECT_EQ(a.getUserdata(i), b.getUserdata(i));
            // The comparison ends with the first byte of m_direction. Bytes behind it in the
            // struct are left out, so a difference there does not fail the test.
            EXPECT_EQ(0, std::memcmp(&a.getUserEdgePair(i), &b.getUserEdgePair(i),
                                     offsetof(zvaiUserEdgeUtils::UserEdgePair, m_direction) + 1));
            // The raw annotation record is compared in the same way, up to the first byte of its
            // type. This catches differences in stored fields that the accessors above do not
            // report.
            EXPECT_EQ(0, std::memcmp(&a.m_annotations[i], &b.m_annotations[i],
                                     offsetof(zvaiTraversalAnnotationLibrary::Annotation, m_traversalType) + 1));
            // One arbitrary point is enough here, because both libraries compute from the same
            // edge and the results must match exactly, without a tolerance.
            const zvVector4f probe = point(1.5f, 2, 3);
            EXPECT_EQ(a.calcT(i, probe).getReal(), b.calcT(i, probe).getReal());
            ASSERT_EQ(a.getNumVectors(i), b.getNumVectors(i));
            for (int k = 0; k < a.getNumVectors(i); ++k)
            {
                zvVector4f va, vb;
                a.getVector(i, k, va);
                b.getVector(i, k, vb);
                EXPECT_TRUE(va.allExactlyEqual<4>(vb));
            }
            ASSERT_EQ(a.getNumPartitions(i), b.getNumPartitions(i));
            for (int k = 0; k < a.getNumPartitions(i); ++k)
            {
                ASSERT_EQ(a.getNumIntervals(i, k), b.getNumIntervals(i, k));
                for (int j = 0; j < a.getNumIntervals(i, k); ++j)
                {
                    zvaiIntervalPartition::Interval va, vb;
                    // The lookup in b must succeed before its interval is compared, otherwise vb
                    // would hold nothing that was read from the library.
                    ASSERT_TRUE(b.getInterval(i, k, j, vb));
                    a.getInterval(i, k, j, va);
                    // A bytewise comparison is stricter than comparing floats: it tells 0 from -0
                    // and accepts identical NaN patterns.
                    EXPECT_EQ(0, std::memcmp(&va, &vb, sizeof(va)));
                }
                // The samples fit the domains made by partition(): 0 is the start of the first
                // interval, 0.06 lies inside it, 0.2 falls in the gap after it, 0.3 is in the
                // second interval if there is one, and 0.9 is in none.
                for (float t : {0.0f, 0.06f, 0.2f, 0.3f, 0.9f})
                {
                    EXPECT_EQ(a.isDefinedAt(i, k, t), b.isDefinedAt(i, k, t));
                }
            }
        }
        // The packed storage behind the partitions has to match as well, not just what the
        // accessors read out of it.
        ASSERT_EQ(a.m_intervalPartitionLibrary.m_data.getSize(), b.m_intervalPartitionLibrary.m_data.getSize());
        for (int k = 0; k < a.m_intervalPartitionLibrary.m_data.getSize(); ++k)
        {
            // Elements are compared as bit patterns, because a word that reads as NaN would be
            // unequal to itself as a float.
            EXPECT_EQ(std::bit_cast<zvUint32>(a.m_intervalPartitionLibrary.m_data[k]),
                      std::bit_cast<zvUint32>(b.m_intervalPartitionLibrary.m_data[k]))
                << k;
        }
    }

    // One analyzer type with what its reflection and its constructor should give.
    struct AnalyzerRow
    {
        // Holds the reference from new until the loop in the test releases it.
        zvaiTraversalAnalyzer* analyzer;
        const zvClass* klass;
        int version;
        // Expected defaults in the order in which the class declares its members, each a four-byte
        // float. Inherited members are not listed.
        std::vector<float> members;
    };
} // namespace

TEST_F(zvaiTraversalAnalysisRecords, AnalyzersAndSettingsStartFromTheirTables)
{
    // All analyzers are created before the loop, so their allocations happen outside the recording
    // heap that is set up for each row.
    const AnalyzerRow rows[] = {
        {new zvaiClimbUpAnalyzer(), &zvaiClimbUpAnalyzerClass, 2, {1.0f, 0.5f, 3.0f, 1.0f, 1.0f, 1.0f}},
        {new zvaiVaultAnalyzer(),
         &zvaiVaultAnalyzerClass,
         1,
         {0.0078125f, 0.5f, 0.5f, 1.5f, 0.5f, 1.0f, 1.5f, 0.5f, 0.0f, 0.0f}},
        {new zvaiDuckUnderAnalyzer(), &zvaiDuckUnderAnalyzerClass, 1, {0.5f, 0.5f, 3.0f, 0.5f}},
        {new zvaiJumpAnalyzer(), &zvaiJumpAnalyzerClass, 1, {2.0f, 0.5f, 1.0f, 0.0f}},
        {new zvaiDropDownAnalyzer(), &zvaiDropDownAnalyzerClass, 2, {0.5f, 3.0f, 1.0f, 1.0f}},
    };
    for (const AnalyzerRow& row : rows)
    {
        SCOPED_TRACE(row.klass->getName());
        EXPECT_EQ(row.klass, row.analyzer->getReflectedClass());
        EXPECT_EQ(row.version, row.klass->getDescribedVersion());
        // These two are reached through the base pointer and are the same for every analyzer,
        // which is why they are checked here and not in the rows.
        EXPECT_EQ(1.4707963f, row.analyzer->m_maxPlanarAngle);
        EXPECT_EQ(1.5707964f, row.analyzer->m_maxRelativeSlopeAngle);
        // The loop below uses the row's length to index the declared members, so a mismatch must
        // stop the test first.
        ASSERT_EQ(int(row.members.size()), row.klass->getNumDeclaredMembers());
        for (int i = 0; i < int(row.members.size()); ++i)
        {
            float value;
            // Reading through the reflected offset checks two things at once: the constructor's
            // value and the offset in the class description. If either is off, the value differs.
            std::memcpy(&value,
                        reinterpret_cast<const char*>(row.analyzer) + row.klass->getDeclaredMember(i).getOffset(),
                        sizeof(value));
            EXPECT_EQ(row.members[i], value) << row.klass->getDeclaredMember(i).getName();
        }
        // The class's own allocator hands its exact size back to the heap.
        zvTest::ScopedRecordingHeap heap;
        // This drops the only reference and destroys the analyzer while the recording heap is in
        // place. Nothing may use row.analyzer after this line.
        row.analyzer->removeReference();
        // Exactly one event means that destroying an analyzer frees its own block and touches the
        // heap for nothing else.
        ASSERT_EQ(1u, heap.m_events.size());
        EXPECT_EQ(int(row.klass->getObjectSize()), heap.m_events[0].m_size);
    }
    const zvaiTraversalAnalysisSettings settings;
    EXPECT_EQ(0.25f, settings.m_raiseEdgeHeightLimit);
    EXPECT_EQ(1.0f, settings.m_up.getComponent(2));
    EXPECT_EQ(0.1f, settings.m_minEdgeLength);
    EXPECT_EQ(5.0f, settings.m_maxSectionDistance);
}

TEST_F(zvaiTraversalAnalysisRecords, FinishingSetsOnlyTheVirtualTable)
{
    // The finish function and the expected table of one class. The size is kept as an int because
    // the loop below walks the object's bytes.
    struct Row
    {
        void (*finish)(void*, int);
        const void* (*vtable)();
        int size;
    };
    const Row rows[] = {
        {zvaiTraversalAnnotationLibrary_finishCtor, zvaiTraversalAnnotationLibrary_getVtable,
         int(sizeof(zvaiTraversalAnnotationLibrary))},
        {zvaiTraversalAnalysisSettings_finishCtor, zvaiTraversalAnalysisSettings_getVtable,
         int(sizeof(zvaiTraversalAnalysisSettings))},
        {zvaiTraversalAnalysisInput_finishCtor, zvaiTraversalAnalysisInput_getVtable,
         int(sizeof(zvaiTraversalAnalysisInput))},
        {zvaiTraversalAnalysisOutput_finishCtor, zvaiTraversalAnalysisOutput_getVtable,
         int(sizeof(zvaiTraversalAnalysisOutput))},
        {zvaiJumpAnalyzer_finishCtor, zvaiJumpAnalyzer_getVtable, int(sizeof(zvaiJumpAnalyzer))},
        {zvaiClimbUpAnalyzer_finishCtor, zvaiClimbUpAnalyzer_getVtable, int(sizeof(zvaiClimbUpAnalyzer))},
    };
    for (const Row& row : rows)
    {
        // Finishing null must be harmless, and this call comes before any storage exists.
        row.finish(ZV_NULL, 1);
        zvTest::ZeroedBlock block(std::size_t(row.size));
        unsigned char* bytes = static_cast<unsigned char*>(block.get());
        // Every byte behind the table pointer gets a pattern. With 8-byte pointers, byte 8 becomes
        // 57 and byte 9 becomes 64. Since neighbouring bytes differ, a member that finishing
        // resets or moves is noticed.
        for (int i = int(sizeof(void*)); i < row.size; ++i)
        {
            bytes[i] = zvUint8(i * 7 + 1);
        }
        // The copy is taken before finishing, as the block itself is modified in place.
        std::vector<unsigned char> before(bytes, bytes + row.size);
        row.finish(bytes, 1);
        const void* vtable;
        // The table pointer is expected in the first bytes of the object, which is also why the
        // pattern starts behind it.
        std::memcpy(&vtable, bytes, sizeof(vtable));
        EXPECT_EQ(row.vtable(), vtable);
        // The first pointer is skipped on both sides because it is the one part that is meant to
        // change.
        EXPECT_EQ(0, std::memcmp(before.data() + sizeof(void*), bytes + sizeof(void*), row.size - sizeof(void*)));
    }
}

TEST_F(zvaiTraversalAnalysisRecords, SectionAllocatorsTakeOnlyTheirOwnSize)
{
    // The sections' sizes are the compiler's: neither is 40 or 8 here.
    static_assert(sizeof(zvaiTraversalAnalysisInput::Section) != 40 &&
                  sizeof(zvaiTraversalAnalysisOutput::Section) != 8);
    // Matched against the captured messages, so a change to the wording in the allocator has to be
    // repeated here.
    const char* const allocation =
        "Incorrect allocation size. Check that the most derived class has an allocator declaration";
    const char* const deallocation =
        "Incorrect deallocation size. Check that the most derived class has an allocator declaration";
    {
        zvTest::MessageCapture capture;
        // The operators are called directly with a size, because a new expression would pass the
        // right one. No constructor runs, so these are bare blocks.
        void* in = zvaiTraversalAnalysisInput::Section::operator new(40);
        void* out = zvaiTraversalAnalysisOutput::Section::operator new(8);
        void* lib = zvaiIntervalPartitionLibrary::operator new(sizeof(zvaiIntervalPartitionLibrary) + 4);
        // One message for each of the three classes. The calls still return, and their blocks are
        // given back below.
        EXPECT_EQ(3, capture.count(allocation));
        // Each block is released with the same wrong size it was requested with, so the sizes of
        // allocation and release agree while both differ from the class.
        zvaiTraversalAnalysisInput::Section::operator delete(in, 40);
        zvaiTraversalAnalysisOutput::Section::operator delete(out, 8);
        zvaiIntervalPartitionLibrary::operator delete(lib, sizeof(zvaiIntervalPartitionLibrary) + 4);
        EXPECT_EQ(3, capture.count(deallocation));
    }
    // A fresh capture, so that the messages provoked above do not count against the silent cases.
    zvTest::MessageCapture capture;
    delete new zvaiTraversalAnalysisInput::Section();
    delete new zvaiTraversalAnalysisOutput::Section();
    delete new zvaiIntervalPartitionLibrary();
    // Deleting null stays silent even though 3 is no valid size, so null has to be recognised
    // before the size is judged.
    zvaiTraversalAnalysisOutput::Section::operator delete(ZV_NULL, 3);
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST_F(zvaiTraversalAnalysisRecords, LookUpsByUidAnswerNullWhenNoSectionMatches)
{
    zvaiTraversalAnalysisOutput* output = new zvaiTraversalAnalysisOutput();
    zvaiTraversalAnalysisInput* input = new zvaiTraversalAnalysisInput();
    {
        zvTest::MessageCapture capture;
        // With no sections at all the answer is null plus a message, one from the output and one
        // from the input, hence the count of 2.
        EXPECT_EQ(nullptr, output->getSectionByUid(5));
        EXPECT_EQ(nullptr, input->getSectionByUid(5));
        EXPECT_EQ(2, capture.count("No section with the given UID"));
    }
    for (zvUint32 uid : {7u, 9u})
    {
        // expandBy yields the new slot, and the section is constructed in it before m_uid is
        // written. The reference is used only within this pass, as the next expansion may move the
        // array.
        zvaiTraversalAnalysisOutput::Section& s = *output->m_sections.expandBy(1);
        ::new (&s) zvaiTraversalAnalysisOutput::Section();
        s.m_uid = uid;
    }
    // The result points at the stored section itself, not at a copy.
    EXPECT_EQ(&output->m_sections[1], output->getSectionByUid(9));
    zvTest::MessageCapture capture;
    // 8 lies between the two stored UIDs, so only an exact match may count as found.
    EXPECT_EQ(nullptr, output->getSectionByUid(8));
    EXPECT_EQ(1, capture.count("No section with the given UID"));
    output->removeReference();
    input->removeReference();
}

TEST_F(zvaiTraversalAnalysisRecords, LibrariesAndOutputsRoundTripThroughEveryFormat)
{
    zvaiTraversalAnnotationLibrary* lib = makeLibrary();
    // The callback compares each loaded library with the one in memory, so lib has to live until
    // all formats are done.
    expectRoundTrips(*lib, zvaiTraversalAnnotationLibraryClass, "zvaiTraversalAnnotationLibrary",
                     [&](const zvaiTraversalAnnotationLibrary& loaded) { expectSameLibraries(*lib, loaded); });

    zvaiTraversalAnalysisOutput* output = new zvaiTraversalAnalysisOutput();
    for (zvUint32 uid : {31u, 47u})
    {
        zvaiTraversalAnalysisOutput::Section& s = *output->m_sections.expandBy(1);
        ::new (&s) zvaiTraversalAnalysisOutput::Section();
        s.m_uid = uid;
        // UID 31 carries the full library and 47 an empty one, which covers sections without
        // annotations. The test does not release these libraries itself, only the output that
        // holds them.
        s.m_annotationLibrary = uid == 31u ? makeLibrary() : new zvaiTraversalAnnotationLibrary();
    }
    expectRoundTrips(*output, zvaiTraversalAnalysisOutputClass, "zvaiTraversalAnalysisOutput",
                     [&](const zvaiTraversalAnalysisOutput& loaded)
                     {
                         // An ASSERT inside the lambda ends only that call. The size check
                         // protects the indexing below it.
                         ASSERT_TRUE(loaded.validate());
                         ASSERT_EQ(2, loaded.m_sections.getSize());
                         for (int i = 0; i < 2; ++i)
                         {
                             EXPECT_EQ(output->m_sections[i].m_uid, loaded.m_sections[i].m_uid);
                             expectSameLibraries(*output->m_sections[i].m_annotationLibrary,
                                                 *loaded.m_sections[i].m_annotationLibrary);
                         }
                     });
    // Released only now, because the callbacks above captured both objects by reference.
    output->removeReference();
    lib->removeReference();

    zvaiTraversalAnalysisSettings* settings = new zvaiTraversalAnalysisSettings();
    // 0.75 is neither the constructor's 0.25 nor the record's default of 1, so a loaded object can
    // show it only if the value was really stored.
    settings->m_raiseEdgeHeightLimit = 0.75f;
    expectRoundTrips(*settings, zvaiTraversalAnalysisSettingsClass, "zvaiTraversalAnalysisSettings",
                     [](const zvaiTraversalAnalysisSettings& loaded)
                     { EXPECT_EQ(0.75f, loaded.m_raiseEdgeHeightLimit); });
    settings->removeReference();
}

TEST_F(zvaiTraversalAnalysisRecords, StoredSettingsWithoutTheRaiseLimitGetItsStoredDefault)
{
    // What a stored object lacking the member is given: the record's default, not the constructor's 0.25.
    const int raise = zvaiTraversalAnalysisSettingsClass.getDeclaredMemberIndexByName("raiseEdgeHeightLimit");
    // A negative index would mean that the name is not declared, and it must not reach the lookup
    // of the default.
    ASSERT_GE(raise, 0);
    const void* stored = zvaiTraversalAnalysisSettingsClass.getDeclaredDefault(raise);
    // The pointer is checked before it is read as a float below.
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ(1.0f, *static_cast<const float*>(stored));
    EXPECT_EQ(0.25f, zvaiTraversalAnalysisSettings().m_raiseEdgeHeightLimit);
}
