// The traversal analysis driver over sections of one floor face each, with an
// analyzer that records the pairs it is handed and annotates each.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysis.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisInput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisOutput.h>
#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnalysisSettings.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace
{
    // A snapshot of one analyze call, taken so that the tests can check it after the run. Its
    // pointers hold no references, so they are only good while the fixture lives.
    struct Visit
    {
        zvUint32 start, end;
        const zvaiTraversalAnnotationLibrary* library;
        bool hasFinder;
        float upY;
        /// Geometries of the walkable and of the cutting caster, in order.
        std::vector<const zvGeometry*> walkable, cutting;
        // Taken from the instance casters and not from the context's own instances, so the tests
        // can check that each caster was set up for the right side.
        const zvaiNavMeshInstance *startCasterInstance, *endCasterInstance;
    };

    // A geometry without acceleration data is listed as null. It then fails the comparison with
    // the expected list, so the tests check both the identity of the geometries and that they are
    // ready for casting.
    std::vector<const zvGeometry*> geometriesOf(const zvaiGeometrySegmentCaster* caster)
    {
        std::vector<const zvGeometry*> out;
        for (const zvaiGeometrySegmentCaster::Geometry& g : caster->m_geometries)
        {
            out.push_back(g.m_accelerationData ? g.m_geometry : nullptr);
        }
        return out;
    }

    // Stands in for a real analyzer: it notes what the driver hands over and adds one annotation
    // for each call, so that the output can be matched with the calls. The visits vector belongs
    // to the fixture and must outlive the analyzer.
    class RecordingAnalyzer : public zvaiTraversalAnalyzer
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(RecordingAnalyzer)

        explicit RecordingAnalyzer(std::vector<Visit>& visits) : m_visits(visits) {}

        void analyze(const zvaiTraversalAnalysisContext& context) const override
        {
            // The up vector is read during the call, which shows that it was already set on the
            // library at that moment and not only after the run.
            m_visits.push_back({context.m_startInstance->getSectionUid(), context.m_endInstance->getSectionUid(),
                                context.m_annotationLibrary, context.m_pairedEdgeFinder != ZV_NULL,
                                context.m_annotationLibrary->m_up.getComponent(1),
                                geometriesOf(context.m_walkableCaster), geometriesOf(context.m_cuttingCaster),
                                context.m_startInstanceCaster->m_navMeshInstance,
                                context.m_endInstanceCaster->m_navMeshInstance});
            // Only the start and end UIDs matter to the tests. The two points merely give the edge
            // some extent.
            zvaiUserEdgeUtils::UserEdgePair pair;
            pair.setPoint(0, zvVector4f(0, 0, 0, 0));
            pair.setPoint(1, zvVector4f(1, 0, 0, 0));
            pair.m_instanceUidA = context.m_startInstance->getSectionUid();
            pair.m_instanceUidB = context.m_endInstance->getSectionUid();
            // The userdata is the number of the analyzer within the fixture, so annotations can be
            // traced back to the analyzer that made them.
            context.m_annotationLibrary->addAnnotation(pair, ZVAI_TRAVERSAL_TYPE_JUMP, m_userdata);
        }

        // Being a reference, this can be appended to from the const analyze method.
        std::vector<Visit>& m_visits;
    };

    /// Counts the objects allocated under one type identifier.
    class CountingTracker : public zvMemoryTracker
    {
    public:
        // Constructing the tracker installs it globally, so only objects created during its
        // lifetime are seen.
        explicit CountingTracker(const char* type) : m_type(type) { setInstance(this); }
        // The instance goes back to null, not to a tracker installed earlier, so trackers cannot
        // be nested.
        ~CountingTracker() override { setInstance(ZV_NULL); }
        // Types are matched by the text of the identifier, and the result of the comparison is
        // added as 0 or 1. Deletions are not subtracted, so the count is the number ever created.
        void onNewReferencedObject(const char* t, int, void*) override { m_count += std::strcmp(t, m_type) == 0; }
        void onDeleteReferencedObject(void*) override {}
        void onNewObject(const char*, int, void*) override {}
        void onDeleteObject(void*) override {}
        void onNewRaw(const char*, int, void*) override {}
        void onDeleteRaw(void*) override {}
        void addTypeDefinition(const TypeDefinition&) override {}
        void clearTypeDefinitions() override {}
        const TypeDefinition* findTypeDefinition(const char*) override { return nullptr; }
        int getTypeDefinitions(const TypeDefinition**) override { return 0; }

        // Only the pointer is kept, so the string has to outlive the tracker. A literal does.
        const char* m_type;
        int m_count = 0;
    };

    /// Sections of one 2 x 2 floor face each, at the given x offsets, UIDs 10, 11, ...
    struct Fixture
    {
        // The fixture holds the reference from new and releases it in the destructor.
        zvaiTraversalAnalysis* analysis = new zvaiTraversalAnalysis();
        // The analyzers refer to this vector. It outlives them because the destructor's body
        // releases the analysis before any member is destroyed.
        std::vector<Visit> visits;
        // The references from new are kept here and given back only after the analysis is gone.
        std::vector<zvaiNavMesh*> meshes;
        std::vector<zvGeometry*> geometries;

        /// With geometry, each section also gets one floor triangle as its collision geometry.
        Fixture(const std::vector<float>& xs, int numAnalyzers = 1, bool withGeometry = false)
        {
            analysis->m_settings = new zvaiTraversalAnalysisSettings();
            // The y of 0.5 is a marker: tests look for it in the annotation libraries to see that
            // the up vector came from these settings.
            analysis->m_settings->m_up = zvVector4f(0, 0.5f, 1, 0);
            analysis->m_input = new zvaiTraversalAnalysisInput();
            for (int i = 0; i < int(xs.size()); ++i)
            {
                zvaiNavMesh* mesh = new zvaiNavMesh();
                const float x = xs[i];
                // The face spans x to x + 2 at z = 0. Offsets 0 and 3 thus give faces from 0 to 2
                // and from 3 to 5, with a gap of 1.
                zvaiTest::addPolygon(*mesh, {zvVector4f(x, 0, 0), zvVector4f(x + 2, 0, 0), zvVector4f(x + 2, 2, 0),
                                             zvVector4f(x, 2, 0)});
                zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
                // UIDs follow the index in xs, not the position, so the section at index 2 is
                // always 12.
                instance->init(mesh, zvUint32(10 + i), false);
                // The slot is constructed in place on the next line before set is called on it.
                zvaiTraversalAnalysisInput::Section& s = *analysis->m_input->m_sections.expandBy(1);
                ::new (static_cast<void*>(&s)) zvaiTraversalAnalysisInput::Section();
                zvGeometry* geometry = ZV_NULL;
                if (withGeometry)
                {
                    geometry = new zvGeometry();
                    geometry->m_vertices.pushBack(zvVector4f(x, 0, 0, 0));
                    geometry->m_vertices.pushBack(zvVector4f(x + 2, 0, 0, 0));
                    geometry->m_vertices.pushBack(zvVector4f(x, 2, 0, 0));
                    // Counter-clockwise seen from +z, over half of the section's floor face.
                    geometry->m_triangles.expandBy(1)->set(0, 1, 2);
                    geometries.push_back(geometry);
                }
                s.set(instance, geometry);
                // The section set above keeps the instance alive from here on, and the tests reach
                // it through m_navMeshInstance.
                instance->removeReference();
                meshes.push_back(mesh);
            }
            for (int k = 0; k < numAnalyzers; ++k)
            {
                RecordingAnalyzer* analyzer = new RecordingAnalyzer(visits);
                // Tells the analyzers apart in the annotations they write.
                analyzer->m_userdata = zvUint32(k);
                analysis->m_analyzers.pushBack(analyzer);
            }
        }
        ~Fixture()
        {
            // The analysis goes first, as its sections still refer to the meshes and geometries
            // released below.
            analysis->removeReference();
            for (zvaiNavMesh* mesh : meshes)
            {
                mesh->removeReference();
            }
            for (zvGeometry* geometry : geometries)
            {
                geometry->removeReference();
            }
        }
        // The start and end UIDs of the visits in the order of the calls, in a form that can be
        // compared with a literal list.
        std::vector<std::pair<zvUint32, zvUint32>> order() const
        {
            std::vector<std::pair<zvUint32, zvUint32>> o;
            for (const Visit& v : visits)
            {
                o.push_back({v.start, v.end});
            }
            return o;
        }
    };

    typedef std::vector<std::pair<zvUint32, zvUint32>> Order;
} // namespace

TEST(zvaiTraversalAnalysis, SelfPairsComeFirstThenNeighboursBothWays)
{
    // The gap of 1 between the faces is well within reach, so the two sections are neighbours.
    Fixture f({0.0f, 3.0f});
    f.analysis->run();
    EXPECT_EQ(Order({{10, 10}, {11, 11}, {10, 11}, {11, 10}}), f.order());
    const zvaiTraversalAnalysisOutput* out = f.analysis->m_output;
    // Stops the test before the null output would be dereferenced.
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(2, out->m_sections.getSize());
    for (int i = 0; i < 2; ++i)
    {
        const zvaiTraversalAnnotationLibrary* lib = out->m_sections[i].m_annotationLibrary;
        EXPECT_EQ(zvUint32(10 + i), out->m_sections[i].m_uid);
        // Its own pair and the pair towards the other section, both with this section at the start.
        ASSERT_EQ(2, lib->getNumAnnotations());
        EXPECT_EQ(zvUint32(10 + i), lib->getUserEdgePair(0).m_instanceUidB);
        // 11 - i names the other section: 11 for i = 0 and 10 for i = 1. The self pair has index 0
        // because self pairs are analyzed first.
        EXPECT_EQ(zvUint32(11 - i), lib->getUserEdgePair(1).m_instanceUidB);
        EXPECT_EQ(0.5f, lib->m_up.getComponent(1));
        EXPECT_TRUE(lib->validate());
    }
    for (const Visit& v : f.visits)
    {
        EXPECT_TRUE(v.hasFinder);
        EXPECT_EQ(0.5f, v.upY) << "set before the analyzers run";
    }
}

TEST(zvaiTraversalAnalysis, FarSectionsGetOnlyTheirSelfPairs)
{
    // Section 11 lies 11 from the others' boxes: beyond twice the default 5 of reach.
    Fixture f({0.0f, 14.0f, 1.0f});
    f.analysis->run();
    // Section 11 is the one at 14, while the faces of 10 and 12 overlap between x = 1 and 2.
    // Overlapping sections count as neighbours and are still visited both ways.
    EXPECT_EQ(Order({{10, 10}, {11, 11}, {12, 12}, {10, 12}, {12, 10}}), f.order());
    // With a single section there is nothing to pair it with, so only the self pair remains.
    Fixture one({0.0f});
    one.analysis->run();
    EXPECT_EQ(Order({{10, 10}}), one.order());
}

TEST(zvaiTraversalAnalysis, WithoutAnalyzersEverySectionStillGetsALibrary)
{
    // The third section, at 40, has no neighbour either, so its library cannot depend on taking
    // part in a mixed pair.
    Fixture f({0.0f, 3.0f, 40.0f}, 0);
    f.analysis->run();
    ASSERT_NE(nullptr, f.analysis->m_output);
    ASSERT_EQ(3, f.analysis->m_output->m_sections.getSize());
    for (const zvaiTraversalAnalysisOutput::Section& s : f.analysis->m_output->m_sections)
    {
        ASSERT_NE(nullptr, s.m_annotationLibrary);
        EXPECT_EQ(0, s.m_annotationLibrary->getNumAnnotations());
        EXPECT_EQ(0.5f, s.m_annotationLibrary->m_up.getComponent(1));
    }
    // The lookup must return the element in the array, and UID 12 belongs to index 2.
    EXPECT_EQ(&f.analysis->m_output->m_sections[2], f.analysis->m_output->getSectionByUid(12));
}

TEST(zvaiTraversalAnalysis, EachSectionsDataIsBuiltOnce)
{
    // Even the outer two sections are only 4 apart, from 2 to 6, so every section is a neighbour
    // of every other.
    Fixture f({0.0f, 3.0f, 6.0f}, 2);
    // Declared after the fixture, so it is installed for the run and removed again before the
    // fixture is torn down.
    CountingTracker tracker("zvaiTraversalAnalysis::SectionAccelerationData::getTypeIdentifier");
    f.analysis->run();
    // Each section takes part in five of the nine ordered pairs and is seen by two analyzers, yet
    // its data is created a single time.
    EXPECT_EQ(3, tracker.m_count);
    // Every analyzer sees every pair: three self pairs and two neighbour pairs each way.
    EXPECT_EQ(2u * (3u + 2u * 3u), f.visits.size());
}

TEST(zvaiTraversalAnalysis, ASelfPairCastsAgainstItsGeometryOnceAMixedPairAgainstBothStartFirst)
{
    Fixture f({0.0f, 3.0f}, 1, true);
    f.analysis->run();
    ASSERT_EQ(4u, f.visits.size());
    const zvaiTraversalAnalysisInput* input = f.analysis->m_input;
    for (const Visit& v : f.visits)
    {
        // Looked up by UID, so the expectation comes from the input and not from the pointers that
        // were recorded.
        const zvaiTraversalAnalysisInput::Section* start = input->getSectionByUid(v.start);
        const zvaiTraversalAnalysisInput::Section* end = input->getSectionByUid(v.end);
        std::vector<const zvGeometry*> expected = {start->m_geometry};
        // For a self pair both lookups give the same section, and its geometry must then appear
        // only once.
        if (start != end)
        {
            expected.push_back(end->m_geometry);
        }
        // Comparing vectors also checks the order, so the start geometry has to come before the
        // end geometry.
        EXPECT_EQ(expected, v.walkable) << v.start << " " << v.end;
        EXPECT_EQ(expected, v.cutting) << v.start << " " << v.end;
        EXPECT_EQ(start->m_navMeshInstance, v.startCasterInstance);
        EXPECT_EQ(end->m_navMeshInstance, v.endCasterInstance);
    }
    // Sections without geometry give casters without geometries, but instance casters all the same.
    Fixture bare({0.0f, 3.0f});
    bare.analysis->run();
    ASSERT_EQ(4u, bare.visits.size());
    // Visit 2 is the pair from 10 to 11, the first one after the two self pairs, so its end is the
    // section at index 1.
    EXPECT_TRUE(bare.visits[2].walkable.empty());
    EXPECT_TRUE(bare.visits[2].cutting.empty());
    EXPECT_EQ(bare.analysis->m_input->m_sections[1].m_navMeshInstance, bare.visits[2].endCasterInstance);
}

TEST(zvaiTraversalAnalysis, ARunThatCannotStartChangesNothing)
{
    Fixture f({0.0f, 3.0f});
    f.analysis->run();
    zvaiTraversalAnalysisOutput* first = f.analysis->m_output;
    // Remembered before the second run, to show that no analyzer is called again.
    const std::size_t visits = f.visits.size();
    {
        zvTest::MessageCapture capture;
        // The output of the first run is still attached, which is what makes this run refuse to
        // start.
        f.analysis->run();
        EXPECT_TRUE(capture.contains("Traversal analysis must not be re-invoked before removing output"));
    }
    EXPECT_EQ(first, f.analysis->m_output);
    EXPECT_EQ(visits, f.visits.size());
    // Still the self pair and the one neighbour pair from the first run, so nothing was appended.
    EXPECT_EQ(2, first->m_sections[0].m_annotationLibrary->getNumAnnotations());

    Fixture twins({0.0f, 3.0f});
    // Section 1 now shares the instance of section 0, so both carry UID 10. A lookup by UID could
    // no longer tell them apart.
    twins.analysis->m_input->m_sections[1].set(twins.analysis->m_input->m_sections[0].m_navMeshInstance, ZV_NULL);
    zvTest::MessageCapture capture;
    twins.analysis->run();
    EXPECT_TRUE(capture.contains("UIDs must be unique between sections"));
    // The duplicate is found before an output is created or an analyzer called, so the analysis
    // stays as it was.
    EXPECT_EQ(nullptr, twins.analysis->m_output);
    EXPECT_TRUE(twins.visits.empty());
}
