// The silhouette replay viewer: what it records of a world, as the client
// reads it back from the object packets, and the replay of such events into a
// world, including events that outside bytes got wrong.

#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>
#include <Ai/Pathfinding/Graph/zvaiDirectedGraphInstance.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSilhouetteReplayViewer.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Visualize/Process/zvRemoteObjectProcess.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Support/Ai/zvaiTestGenerators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvVdbTestClient.h>

#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using zvaiViewerTest::Viewer;
typedef zvaiSilhouetteReplayViewer ReplayViewer;
typedef zvaiSilhouetteRecorder::ReplayEvent Event;

namespace
{
    /// The events' type infos and the object writer's registries, as in a program that links the library.
    void registerTypes()
    {
        if (zvBuiltinTypeRegistry::getInstancePtr() == ZV_NULL)
        {
            zvModuleRegistration::registerModule();
            zvBaseSystem::initSingletons();
            zvStaticRegistration::fillRegistrySingletons();
        }
    }

    /// A loaded event and the load holding what it points to, released together.
    class EventPtr
    {
    public:
        explicit EventPtr(zvObjectSerialize::LoadedObject&& loaded) : m_loaded(std::move(loaded)) {}
        Event* get() const { return static_cast<Event*>(m_loaded.m_object); }
        Event* operator->() const { return get(); }
        Event& operator*() const { return *get(); }

    private:
        zvObjectSerialize::LoadedObject m_loaded;
    };

    /// The events of the object packets, loaded as a client loads them.
    std::vector<EventPtr> loadEvents(const std::vector<zvTest::VdbPacket>& packets)
    {
        std::vector<EventPtr> out;
        for (const zvTest::VdbPacket& p : packets)
        {
            EXPECT_EQ(zvRemoteObjectProcess::COMMAND_OBJECT, p.m_command);
            zvIArchive archive(p.m_payload.data(), int(p.m_payload.size()));
            zvSerializeUtil::ErrorDetails errors;
            zvObjectSerialize::LoadedObject loaded = zvObjectSerialize::readObject(archive, errors);
            const bool isEvent = dynamic_cast<Event*>(loaded.m_object) != ZV_NULL;
            EXPECT_TRUE(isEvent) << "packet " << out.size();
            if (isEvent)
                out.emplace_back(std::move(loaded));
        }
        return out;
    }

    std::vector<int> typesOf(const std::vector<EventPtr>& events)
    {
        std::vector<int> out;
        for (const EventPtr& e : events)
            out.push_back(e->m_eventType);
        return out;
    }

    template <typename E> const E& as(const EventPtr& e)
    {
        const E* typed = dynamic_cast<const E*>(e.get());
        EXPECT_NE(ZV_NULL, typed);
        return *typed;
    }

    zvTransformf translation(float x, float y)
    {
        zvTransformf t;
        t.setIdentity();
        zvVector4f v;
        v.set(x, y, 0.0f, 0.0f);
        t.setTranslation(v);
        return t;
    }

    /// A replay viewer for one client writing into memory, over a context holding the fixture's world.
    class zvaiSilhouetteReplay : public ::testing::Test
    {
    protected:
        zvaiSilhouetteReplay() : m_context(new zvaiViewerContext()) { m_context->addWorld(m_world.m_world); }
        void SetUp() override { registerTypes(); }
        ~zvaiSilhouetteReplay() override
        {
            m_viewers.clear();
            m_context->removeReference();
        }

        ReplayViewer* addViewer()
        {
            m_outputs.push_back(std::make_unique<zvTest::VdbArrayOutput>());
            m_viewers.push_back(
                std::make_unique<Viewer<ReplayViewer>>(std::vector<zvProcessContext*>{m_context}, &m_handler, false));
            ReplayViewer* viewer = m_viewers.back()->m_viewer;
            viewer->m_outStream = m_outputs.back()->m_stream;
            viewer->init();
            return viewer;
        }
        std::vector<EventPtr> events(int viewer = 0) { return loadEvents(m_outputs[viewer]->packets()); }

        /// Sections uid 1 to 3 of n by n grids 8 apart, the middle one unloaded again (its slot stays) and
        /// the last moved to (0, 1.5); a box generator of the given size over the first. Answers the first.
        zvaiNavMeshInstance* layOut(int n, float boxAt, float boxHalf)
        {
            zvaiNavMeshInstance* first = m_world.load(n, n, 1);
            zvaiNavMeshInstance* middle = m_world.load(n, n, 2, 8.0f);
            zvaiNavMeshInstance* last = m_world.load(n, n, 3, 16.0f);
            m_world.unload(middle);
            m_world.m_world->m_streamingCollection->setInstanceTransform(last, s_moved);
            zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(boxAt, boxAt, boxHalf);
            m_world.m_world->addSilhouetteGenerator(box);
            box->removeReference();
            return first;
        }
        inline static const zvTransformf s_moved = translation(0.0f, 1.5f);

        zvaiViewerTest::World m_world;
        zvaiViewerContext* m_context;
        zvaiViewerTest::Handler m_handler;
        std::vector<std::unique_ptr<zvTest::VdbArrayOutput>> m_outputs;
        std::vector<std::unique_ptr<Viewer<ReplayViewer>>> m_viewers;
    };
} // namespace

TEST_F(zvaiSilhouetteReplay, ConnectsOnceThenRecordsEveryLoadAndUnloadAfterInit)
{
    zvaiNavMeshInstance* before = m_world.load(2, 2, 7);
    ReplayViewer* viewer = addViewer();
    EXPECT_TRUE(events().empty()) << "nothing for what was loaded before init";
    EXPECT_TRUE(m_handler.m_calls.empty()) << "the viewer draws nothing";

    zvaiNavMeshInstance* instance = m_world.load(3, 2, 9);
    std::vector<EventPtr> got = events();
    ASSERT_EQ(std::vector<int>({Event::EVENT_CONNECT_TO_WORLD, Event::EVENT_INSTANCE_LOADED}), typesOf(got));
    const zvaiWorld* sent = as<zvaiSilhouetteRecorder::WorldConnectedEvent>(got[0]).m_world;
    ASSERT_NE(ZV_NULL, sent);
    EXPECT_EQ(1, sent->m_streamingCollection->getNumInstanceInfos()) << "the world as it stood at the connect";
    const zvaiNavMeshInstance* loaded = as<zvaiSilhouetteRecorder::InstanceLoadedEvent>(got[1]).m_instance;
    ASSERT_NE(ZV_NULL, loaded);
    EXPECT_EQ(9u, loaded->getSectionUid());
    EXPECT_EQ(instance->getNumOriginalFaces(), loaded->getNumOriginalFaces());

    // A second world of the context: no second connect event, whichever world it is.
    zvaiViewerTest::World other;
    m_context->addWorld(other.m_world);
    other.load(2, 2, 11);
    m_world.unload(before);
    got = events();
    ASSERT_EQ(std::vector<int>({Event::EVENT_INSTANCE_LOADED, Event::EVENT_INSTANCE_UNLOADED}), typesOf(got));
    EXPECT_EQ(7u, as<zvaiSilhouetteRecorder::InstanceUnloadedEvent>(got[1]).m_sectionUid);
    EXPECT_TRUE(viewer->m_worldConnected);

    // A viewer made now starts with its own connect event, before its first other event.
    addViewer();
    EXPECT_TRUE(events(1).empty());
    m_world.unload(instance);
    EXPECT_EQ(std::vector<int>({Event::EVENT_INSTANCE_UNLOADED}), typesOf(events(0)));
    EXPECT_EQ(std::vector<int>({Event::EVENT_CONNECT_TO_WORLD, Event::EVENT_INSTANCE_UNLOADED}), typesOf(events(1)));
    m_context->removeWorld(other.m_world);
}

TEST_F(zvaiSilhouetteReplay, AStepRecordsThreadingFilterGeneratorsSectionsAndOneTransformPerSection)
{
    layOut(2, 0.5f, 0.3f);
    const zvaiPointCloudSilhouetteGenerator* box =
        static_cast<const zvaiPointCloudSilhouetteGenerator*>(m_world.m_world->m_silhouetteGenerators[0]);
    addViewer();
    ASSERT_EQ(3, m_world.m_world->m_streamingCollection->getNumInstanceInfos());

    zvBitField filter(3, 0);
    filter.set(0);
    filter.set(2);
    zvaiTest::Workers workers(2);
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    m_world.m_world->stepSilhouettesAllSections(&filter);
    m_world.m_world->stepSilhouettes(ZV_NULL, workers.m_queue, workers.m_pool);
    std::vector<EventPtr> got = events();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(Event::EVENT_CONNECT_TO_WORLD, got[0]->m_eventType);

    struct Case
    {
        zvUint32 m_threading;
        std::vector<int> m_bits;
    } cases[] = {{zvaiWorld::STEP_SINGLE_THREADED, {}},
                 {zvaiWorld::STEP_SINGLE_THREADED, {1, 0, 1}},
                 {zvaiWorld::STEP_MULTI_THREADED, {}}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const auto& step = as<zvaiSilhouetteRecorder::SilhouettesSteppedEvent>(got[size_t(i) + 1]);
        EXPECT_EQ(cases[i].m_threading, step.m_stepThreading);
        std::vector<int> bits;
        for (int b = 0; b < step.m_updatedSections.getSize(); ++b)
            bits.push_back(step.m_updatedSections.get(b));
        EXPECT_EQ(cases[i].m_bits, bits);
        ASSERT_EQ(1, step.m_generators.getSize());
        EXPECT_EQ(box->m_localPoints.getSize(),
                  static_cast<const zvaiPointCloudSilhouetteGenerator*>(step.m_generators[0])->m_localPoints.getSize());
        ASSERT_EQ(3, step.m_instanceTransforms.getSize());
        EXPECT_TRUE(step.m_instanceTransforms[0].isApproximatelyEqual(zvTransformf::getIdentity(), 0.0f));
        EXPECT_TRUE(step.m_instanceTransforms[1].isApproximatelyEqual(zvTransformf::getIdentity(), 0.0f));
        EXPECT_TRUE(step.m_instanceTransforms[2].isApproximatelyEqual(s_moved, 0.0f));
        ASSERT_EQ(m_world.m_world->m_overlapManager->m_sections.getSize(), step.m_overlapManagerSections.getSize());
        const zvaiOverlapManagerSection& section = step.m_overlapManagerSections[0];
        EXPECT_EQ(4, section.m_numOriginalFaces) << "a 2 by 2 grid";
        EXPECT_EQ(ZV_NULL, section.m_generatorDataMap) << "lookups are not part of the event";
    }
}

TEST_F(zvaiSilhouetteReplay, EventsLoadedBackRebuildTheWorldsSectionsTransformsAndCuts)
{
    addViewer();
    const zvaiNavMeshInstance* a = layOut(6, 2.0f, 0.6f);
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GT(a->getNumOwnedFaces(), 0) << "the box cuts the first section";

    // As a client replays a recording: each packet is read, replayed and released before the next,
    // and the world keeps what it needs of each load (its trees, the sections' mediators).
    const std::vector<zvTest::VdbPacket> packets = m_outputs[0]->packets();
    ASSERT_EQ(6u, packets.size());
    ReplayViewer::ReplayedWorld world;
    {
        zvTest::MessageCapture capture;
        for (const zvTest::VdbPacket& p : packets)
        {
            zvIArchive archive(p.m_payload.data(), int(p.m_payload.size()));
            zvSerializeUtil::ErrorDetails errors;
            const zvObjectSerialize::LoadedObject loaded = zvObjectSerialize::readObject(archive, errors);
            ReplayViewer::replayEvent(loaded, world, ZV_NULL, ZV_NULL);
        }
        EXPECT_EQ("", capture.text());
    }
    const zvaiWorld* replayed = world.get();
    ASSERT_NE(ZV_NULL, replayed);
    const zvaiStreamingCollection* original = m_world.m_world->m_streamingCollection;
    const zvaiStreamingCollection* copy = replayed->m_streamingCollection;
    ASSERT_EQ(original->getNumInstanceInfos(), copy->getNumInstanceInfos());
    for (int s = 0; s < original->getNumInstanceInfos(); ++s)
    {
        SCOPED_TRACE(s);
        const zvaiNavMeshInstance* o = original->getInstanceAt(s);
        const zvaiNavMeshInstance* c = copy->getInstanceAt(s);
        ASSERT_EQ(o == ZV_NULL, c == ZV_NULL);
        if (o == ZV_NULL)
            continue;
        EXPECT_EQ(o->getSectionUid(), c->getSectionUid());
        EXPECT_TRUE(o->getTransform().isApproximatelyEqual(c->getTransform(), 0.0f));
        EXPECT_EQ(o->getNumOwnedFaces(), c->getNumOwnedFaces());
    }
    EXPECT_EQ(1, replayed->m_silhouetteGenerators.getSize());
}

TEST(zvaiSilhouetteReplayEvent, BadEventsAreReportedAndChangeNothingTheyCannot)
{
    registerTypes();
    zvaiViewerTest::World target;
    target.load(2, 2, 4);
    zvaiViewerTest::World second;

    zvaiSilhouetteRecorder::WorldConnectedEvent connect;
    connect.m_world = second.m_world;
    second.m_world->addReference();
    zvaiSilhouetteRecorder::InstanceUnloadedEvent unknown;
    unknown.m_sectionUid = 99;
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent threaded;
    threaded.m_stepThreading = zvaiWorld::STEP_MULTI_THREADED;
    zvaiSilhouetteRecorder::ReplayEvent eight(Event::ReplayEventType(8));
    zvaiSilhouetteRecorder::InstanceLoadedEvent noInstance;
    zvaiSilhouetteRecorder::GraphLoadedEvent noGraph;
    zvaiSilhouetteRecorder::VolumeLoadedEvent noVolume;
    zvaiSilhouetteRecorder::WorldConnectedEvent noWorld;
    // A type byte that promises members its object does not have.
    zvaiSilhouetteRecorder::ReplayEvent lying(Event::EVENT_INSTANCE_LOADED);
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent nullGenerator;
    nullGenerator.m_generators.pushBack(ZV_NULL);
    // An instance whose edge names a face the mesh does not have, as damaged bytes may load.
    zvaiNavMesh* broken = zvaiTest::grid(2, 2);
    broken->m_edges[0].m_oppositeEdge = 999;
    broken->m_edges[0].m_oppositeFace = 999;
    // A section of nine faces recorded where the world's section has four.
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent otherFaces;
    otherFaces.m_overlapManagerSections.setSize(1);
    otherFaces.m_overlapManagerSections[0].m_numOriginalFaces = 9;
    zvaiSilhouetteRecorder::InstanceLoadedEvent inconsistent;
    inconsistent.m_instance = zvaiViewerTest::makeInstance(broken, 5);
    // Filters whose loaded words do not cover their bits, or whose bits are not the world's sections.
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent noWords;
    noWords.m_stepThreading = zvaiWorld::STEP_MULTI_THREADED;
    noWords.m_updatedSections.m_storage.m_numBits = 1;
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent twoBits;
    twoBits.m_updatedSections.setSizeAndFill(2, 1);
    // A bit count whose word count would overflow int, with no words.
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent hugeFilter;
    hugeFilter.m_updatedSections.m_storage.m_numBits = std::numeric_limits<int>::max();
    // A volume without its original, sent to a world whose stored flag skips the world's own check.
    zvaiSilhouetteRecorder::VolumeLoadedEvent noOriginal;
    noOriginal.m_volume = new zvaiNavVolumeInstance();
    target.m_world->m_performValidationChecks = false;
    zvaiSilhouetteRecorder::SilhouettesSteppedEvent nanTransform;
    nanTransform.m_instanceTransforms.pushBack(translation(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    // Graphs whose node map names a node run past the instance's runs, or whose node count is not
    // their original's.
    zvaiDirectedGraphExplicitCost* lineA = new zvaiDirectedGraphExplicitCost();
    zvaiDirectedGraphExplicitCost* lineB = new zvaiDirectedGraphExplicitCost();
    zvaiTest::buildTwoSectionGraphs(*lineA, *lineB, 2, 6, 7);
    zvaiDirectedGraphInstance* pastRuns = new zvaiDirectedGraphInstance();
    pastRuns->init(lineA, 6);
    pastRuns->m_nodeMap[0] = 5;
    zvaiDirectedGraphInstance* moreNodes = new zvaiDirectedGraphInstance();
    moreNodes->init(lineA, 6);
    moreNodes->m_numOriginalNodes += 1;
    zvaiSilhouetteRecorder::GraphLoadedEvent badGraph, badCount;
    badGraph.m_graph = pastRuns;
    badCount.m_graph = moreNodes;
    zvaiNavMesh* plain = zvaiTest::grid(2, 2);
    zvaiSilhouetteRecorder::InstanceLoadedEvent badInstanceGraph;
    badInstanceGraph.m_instance = zvaiViewerTest::makeInstance(plain, 6);
    badInstanceGraph.m_graph = pastRuns;
    pastRuns->addReference();
    // Stored worlds that lack what later events lean on.
    zvaiViewerTest::World noCollection, noCutter;
    zvaiStreamingCollection* heldCollection = noCollection.m_world->m_streamingCollection;
    noCollection.m_world->m_streamingCollection = ZV_NULL;
    zvaiNavMeshCutter* heldCutter = noCutter.m_world->m_cutter;
    noCutter.m_world->m_cutter = ZV_NULL;
    zvaiSilhouetteRecorder::WorldConnectedEvent connectNoCollection, connectNoCutter;
    connectNoCollection.m_world = noCollection.m_world;
    connectNoCutter.m_world = noCutter.m_world;
    noCollection.m_world->addReference();
    noCutter.m_world->addReference();
    // A stored world whose overlap section counts nine faces over its four-face instance.
    zvaiViewerTest::World otherCount;
    otherCount.load(2, 2, 4);
    otherCount.m_world->m_overlapManager->m_sections[0].m_numOriginalFaces = 9;
    zvaiSilhouetteRecorder::WorldConnectedEvent connectOtherCount;
    connectOtherCount.m_world = otherCount.m_world;
    otherCount.m_world->addReference();

    struct Case
    {
        const Event* m_event;
        const char* m_text;
    } cases[] = {
        {&unknown, "idToUnload != ZVAI_INVALID_RUNTIME_INDEX"},
        {&threaded, "Original step was multithreaded, but a task queue and thread pool weren't provided for the "
                    "replay."},
        {&eight, "Unknown event type"},
        {&noInstance, "Replayed load event without its object: skipped"},
        {&noGraph, "Replayed load event without its object: skipped"},
        {&noVolume, "Replayed load event without its object: skipped"},
        {&noWorld, "Replayed load event without its object: skipped"},
        {&lying, "Replayed event's type does not match its class: skipped"},
        {&nullGenerator, "Replayed silhouette step holds a null generator: skipped"},
        {&inconsistent, "Replayed nav-mesh instance is inconsistent: skipped"},
        {&otherFaces, "Replayed silhouette step's sections do not match the world's faces: skipped"},
        {&noWords, "Replayed silhouette step's section filter does not match the world's sections: skipped"},
        {&twoBits, "Replayed silhouette step's section filter does not match the world's sections: skipped"},
        {&hugeFilter, "Replayed silhouette step's section filter does not match the world's sections: skipped"},
        {&noOriginal, "Replayed nav-volume instance is inconsistent: skipped"},
        {&nanTransform, "Replayed section transform is not a rigid transform: skipped"},
        {&badGraph, "Replayed graph instance is inconsistent: skipped"},
        {&badCount, "Replayed graph instance is inconsistent: skipped"},
        {&badInstanceGraph, "Replayed graph instance is inconsistent: skipped"},
        {&connectNoCollection, "Replayed world lacks its streaming collection or cutter: refused"},
        {&connectNoCutter, "Replayed world lacks its streaming collection or cutter: refused"},
        {&connectOtherCount, "Replayed world's loaded sections do not hold together: refused"},
        {&badGraph, "Replayed graph instance is inconsistent: skipped"},
    };
    zvaiWorld* world = target.m_world;
    world->addReference();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        zvTest::MessageCapture capture;
        ReplayViewer::replayEvent(*c.m_event, world, ZV_NULL, ZV_NULL);
        EXPECT_EQ(1, capture.count(c.m_text)) << capture.text();
        EXPECT_EQ(target.m_world, world);
        EXPECT_EQ(1, world->m_streamingCollection->getNumInstanceInfos());
        EXPECT_EQ(4u, world->m_streamingCollection->getInstanceAt(0)->getSectionUid());
    }
    EXPECT_EQ(2, world->m_overlapManager->m_stepCount)
        << "only the multi-threaded step ran, with what it was given, and the one whose transform was skipped";
    EXPECT_TRUE(world->m_streamingCollection->getInstanceAt(0)->getTransform().isApproximatelyEqual(
        zvTransformf::getIdentity(), 0.0f));
    noCollection.m_world->m_streamingCollection = heldCollection;
    noCutter.m_world->m_cutter = heldCutter;
    otherCount.m_world->m_overlapManager->m_sections[0].m_numOriginalFaces = 4;
    lineA->removeReference();
    lineB->removeReference();
    plain->removeReference();

    // A second connect is reported and still replaces the world, keeping a reference on the new one.
    {
        zvTest::MessageCapture capture;
        ReplayViewer::replayEvent(connect, world, ZV_NULL, ZV_NULL);
        EXPECT_EQ(1, capture.count("Assert: world == ZV_NULL")) << capture.text();
    }
    EXPECT_EQ(second.m_world, world);
    EXPECT_EQ(3, second.m_world->getReferenceCount()) << "the fixture's, the event's and the caller's";
    // Nothing acts on a world that no connect event gave.
    world->removeReference();
    world = ZV_NULL;
    zvTest::MessageCapture capture;
    ReplayViewer::replayEvent(unknown, world, ZV_NULL, ZV_NULL);
    EXPECT_EQ(1, capture.count("Replayed event before the world it belongs to: skipped"));
    broken->removeReference();
}

TEST(zvaiSilhouetteReplayEvent, RecordsMatchTheirClassesAndLoadedEventsFinishInPlace)
{
    registerTypes();
    struct Case
    {
        const zvClass& m_class;
        const zvTypeInfo& m_typeInfo;
        int m_type;
    } cases[] = {
        {zvaiSilhouetteRecorderWorldConnectedEventClass, zvaiSilhouetteRecorderWorldConnectedEventTypeInfo,
         Event::EVENT_CONNECT_TO_WORLD},
        {zvaiSilhouetteRecorderInstanceLoadedEventClass, zvaiSilhouetteRecorderInstanceLoadedEventTypeInfo,
         Event::EVENT_INSTANCE_LOADED},
        {zvaiSilhouetteRecorderInstanceUnloadedEventClass, zvaiSilhouetteRecorderInstanceUnloadedEventTypeInfo,
         Event::EVENT_INSTANCE_UNLOADED},
        {zvaiSilhouetteRecorderSilhouettesSteppedEventClass, zvaiSilhouetteRecorderSilhouettesSteppedEventTypeInfo,
         Event::EVENT_STEP_SILHOUETTES},
        {zvaiSilhouetteRecorderVolumeLoadedEventClass, zvaiSilhouetteRecorderVolumeLoadedEventTypeInfo,
         Event::EVENT_VOLUME_LOADED},
        {zvaiSilhouetteRecorderVolumeUnloadedEventClass, zvaiSilhouetteRecorderVolumeUnloadedEventTypeInfo,
         Event::EVENT_VOLUME_UNLOADED},
        {zvaiSilhouetteRecorderGraphLoadedEventClass, zvaiSilhouetteRecorderGraphLoadedEventTypeInfo,
         Event::EVENT_GRAPH_LOADED},
        {zvaiSilhouetteRecorderGraphUnloadedEventClass, zvaiSilhouetteRecorderGraphUnloadedEventTypeInfo,
         Event::EVENT_GRAPH_UNLOADED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_class.getName());
        EXPECT_EQ(&zvaiSilhouetteRecorderReplayEventClass, c.m_class.getParent());
        EXPECT_EQ(c.m_class.getObjectSize(), c.m_typeInfo.getSize());
        ASSERT_NE(ZV_NULL, c.m_typeInfo.m_vtable);
        // Finished over loaded bytes, an event keeps its type and gains its class's table.
        alignas(16) unsigned char bytes[128] = {};
        bytes[12] = zvUint8(c.m_type);
        c.m_typeInfo.finishLoadedObjectNoTrack(bytes, 0);
        const Event* event = reinterpret_cast<const Event*>(bytes);
        EXPECT_EQ(&c.m_class, event->getReflectedClass());
        EXPECT_EQ(c.m_type, event->m_eventType);
        c.m_typeInfo.cleanupLoadedObject(bytes);
    }
    zvaiSilhouetteRecorder::ReplayEvent_finishCtor(ZV_NULL, 0);
    EXPECT_STREQ("AI - Silhouette Replay", ReplayViewer::getName());
    EXPECT_STREQ("zvaiSilhouetteReplayViewer::getTypeIdentifier", ReplayViewer::getTypeIdentifier());
}

namespace
{
    /// Keeps whether each step event it is sent holds every part of the world's step.
    class StepRecorder : public zvaiSilhouetteRecorder
    {
    public:
        bool isWorldConnected(zvaiWorld*) override { return true; }
        void setWorldConnected(zvaiWorld*) override {}
        void sendEvent(const ReplayEvent& event) override
        {
            const SilhouettesSteppedEvent* step = dynamic_cast<const SilhouettesSteppedEvent*>(&event);
            const zvaiOverlapManager& manager = *m_world->m_overlapManager;
            bool whole = step != ZV_NULL && step->m_generators.getSize() == m_world->m_silhouetteGenerators.getSize() &&
                         step->m_updatedSections.getSize() == 3 && step->m_instanceTransforms.getSize() == 3 &&
                         step->m_overlapManagerSections.getSize() == manager.m_sections.getSize();
            for (int s = 0; whole && s < manager.m_sections.getSize(); ++s)
            {
                const zvaiOverlapManagerSection& section = step->m_overlapManagerSections[s];
                whole = section.m_numOriginalFaces == manager.m_sections[s].m_numOriginalFaces &&
                        section.m_generatorData.getSize() == manager.m_sections[s].m_generatorData.getSize();
            }
            m_sent.push_back(whole);
        }

        zvaiWorld* m_world = ZV_NULL;
        std::vector<bool> m_sent;
    };
} // namespace

// A filtered step recorded under each heap request refused in turn: one event with every generator, section and
// transform of the world, or, said, none (a refused section list was written past, a refused generator or section
// copy sent an event short of it).
TEST_F(zvaiSilhouetteReplay, ARefusedStepIsSaidAndNotRecorded)
{
    layOut(2, 0.5f, 0.3f);
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    ASSERT_GT(m_world.m_world->m_overlapManager->m_sections[0].m_generatorData.getSize(), 0);
    zvBitField filter(3, 0);
    filter.set(0);
    filter.set(2);
    StepRecorder recorder;
    recorder.m_world = m_world.m_world;
    int numSaid = 0;
    const int numRefused = zvTest::underEachRefusal(
        [&] { recorder.m_sent.clear(); },
        [&] { recorder.silhouetteStepCallback(m_world.m_world, zvaiWorld::STEP_SINGLE_THREADED, &filter); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            const bool said = capture.hasId(0x777A57BC);
            numSaid += said ? 1 : 0;
            EXPECT_TRUE(!said || refused);
            EXPECT_EQ(said ? std::vector<bool>{} : std::vector<bool>{true}, recorder.m_sent) << capture.text();
        });
    EXPECT_GT(numRefused, 3);
    EXPECT_EQ(numSaid, numRefused);
}

// A recorded section's load replayed under each heap request refused in turn into a world replayed anew: the world
// holds the section and the replay holds the load its bytes live in, or, said, neither (a refused record of the load
// left the section in the world and its load's reference never given back).
TEST_F(zvaiSilhouetteReplay, AReplayedLoadIsHeldWithItsSectionOrSkippedSaid)
{
    addViewer();
    m_world.load(3, 3, 1);
    const std::vector<zvTest::VdbPacket> packets = m_outputs[0]->packets();
    ASSERT_EQ(2u, packets.size());
    const auto read = [](const zvTest::VdbPacket& p)
    {
        zvIArchive archive(p.m_payload.data(), int(p.m_payload.size()));
        zvSerializeUtil::ErrorDetails errors;
        return zvObjectSerialize::readObject(archive, errors);
    };
    std::unique_ptr<ReplayViewer::ReplayedWorld> world;
    zvObjectSerialize::LoadedObject load;
    const int numRefused = zvTest::underEachRefusal(
        [&]
        {
            world = std::make_unique<ReplayViewer::ReplayedWorld>();
            ReplayViewer::replayEvent(read(packets[0]), *world, ZV_NULL, ZV_NULL);
            load = read(packets[1]);
        },
        [&] { ReplayViewer::replayEvent(load, *world, ZV_NULL, ZV_NULL); },
        [&](bool refused, const zvTest::MessageCapture& capture)
        {
            ASSERT_NE(ZV_NULL, world->get());
            const bool held = world->get()->m_streamingCollection->findSectionIdByUid(1) != ZVAI_INVALID_RUNTIME_INDEX;
            EXPECT_EQ(held ? 2 : 1, load.m_resource->getReferenceCount()) << capture.text();
            EXPECT_TRUE(held || (refused && capture.contains("Out of memory"))) << capture.text();
            world.reset();
            EXPECT_EQ(1, load.m_resource->getReferenceCount()) << "every reference given back";
        });
    EXPECT_GT(numRefused, 0);
}

// Two recorded loads and a step, the first load replayed under each heap request refused in turn and the rest with
// every block granted: a load skipped for want of room is said, and what follows it asserts nothing (the skipped
// section leaves the next one at its index, and the step's recorded sections are then found not to fit the world's,
// an assert kept for recordings that do not hold together).
TEST_F(zvaiSilhouetteReplay, AReplayAfterALoadSkippedForRoomAssertsNothing)
{
    addViewer();
    m_world.load(3, 3, 1);
    m_world.load(4, 4, 2, 8.0f);
    zvaiPointCloudSilhouetteGenerator* box = zvaiTest::boxGenerator(9.0f, 1.0f, 0.3f);
    m_world.m_world->addSilhouetteGenerator(box);
    box->removeReference();
    m_world.m_world->stepSilhouettesAllSections(ZV_NULL);
    const std::vector<zvTest::VdbPacket> packets = m_outputs[0]->packets();
    ASSERT_EQ(4u, packets.size());
    const auto read = [](const zvTest::VdbPacket& p)
    {
        zvIArchive archive(p.m_payload.data(), int(p.m_payload.size()));
        zvSerializeUtil::ErrorDetails errors;
        return zvObjectSerialize::readObject(archive, errors);
    };
    int numSkipped = 0;
    for (int refuse = 0;; ++refuse)
    {
        SCOPED_TRACE(::testing::Message() << "request " << refuse);
        ReplayViewer::ReplayedWorld world;
        ReplayViewer::replayEvent(read(packets[0]), world, ZV_NULL, ZV_NULL);
        zvObjectSerialize::LoadedObject loads[3] = {read(packets[1]), read(packets[2]), read(packets[3])};
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        {
            zvTest::ScopedHeap scope(refusing);
            ReplayViewer::replayEvent(loads[0], world, ZV_NULL, ZV_NULL);
        }
        const bool refused = refusing.m_count > refuse;
        numSkipped += capture.hasId(0x5C1E7A16) ? 1 : 0;
        ReplayViewer::replayEvent(loads[1], world, ZV_NULL, ZV_NULL);
        ReplayViewer::replayEvent(loads[2], world, ZV_NULL, ZV_NULL);
        EXPECT_FALSE(capture.contains("] Assert:")) << capture.text();
        world.reset();
        if (::testing::Test::HasFailure() || !refused)
            break;
    }
    EXPECT_GT(numSkipped, 0);
}
