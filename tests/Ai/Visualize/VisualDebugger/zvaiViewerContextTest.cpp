// The "ai" context and the viewer base: worlds and libraries held once each,
// viewers told of every change in order, the first "ai" context used, and
// worlds destroyed while shown leaving every viewer; the registration of the
// viewers with the process factory.

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

#include "zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

using zvaiViewerTest::Handler;
using zvaiViewerTest::Viewer;

namespace
{
    /// A viewer following the common pattern that logs what it hears.
    class Probe : public zvaiViewerBase, public zvaiWorld::Listener
    {
    public:
        // The log is held by reference, so it has to outlive the probe. The tests declare it
        // before their probes. Choosing a context is left to the base class.
        Probe(const zvArrayBase<zvProcessContext*>& contexts, std::vector<std::string>& log, std::string name)
            : zvaiViewerBase(contexts), m_log(log), m_name(std::move(name))
        {
        }
        // Leaving the worlds must happen here, not in the base destructor: bases are destroyed in
        // reverse order, so the listener part is already gone when zvaiViewerBase is torn down,
        // and a world would be left with a dangling pointer.
        ~Probe() override { removeFromContextWorlds(this); }
        int getProcessTag() override { return 77; }
        // This is kept apart from construction because the worlds already in the context arrive
        // through the virtual worldAddedCallback, which a base constructor could not dispatch to
        // this class.
        void init() override { addContextWorlds(this); }
        void worldAddedCallback(zvaiWorld* world) override
        {
            m_log.push_back(m_name + " added " + nameOf(world));
            // Being told of a world by the context and listening to that world are separate
            // registrations. This line makes the second one, and worldRemovedCallback undoes it.
            world->addListener(this);
        }
        void worldRemovedCallback(zvaiWorld* world) override
        {
            m_log.push_back(m_name + " removed " + nameOf(world));
            world->removeListener(this);
        }
        void annotationLibraryAddedCallback(zvaiTraversalAnnotationLibrary*) override
        {
            m_log.push_back(m_name + " library added");
        }
        void annotationLibraryRemovedCallback(zvaiTraversalAnnotationLibrary*) override
        {
            m_log.push_back(m_name + " library removed");
        }
        void stepCallback(zvaiWorld* world, zvUlong) override { m_log.push_back(m_name + " step " + nameOf(world)); }

        // Names are keyed by address and kept outside the worlds, so a removal can still be logged
        // while the world itself is being destroyed. An address reused by a later test simply gets
        // its new name from namedWorld.
        static inline std::map<const zvaiWorld*, std::string> s_names;
        // The lookup inserts, so a world that was not made by namedWorld gets an empty name
        // instead of failing.
        static std::string nameOf(const zvaiWorld* w) { return s_names[w]; }

        std::vector<std::string>& m_log;
        std::string m_name;
    };

    class OtherContext : public zvProcessContext
    {
    public:
        // Any type other than "ai" will do here: the viewer has to pass this context over when it
        // searches its list.
        const char* getType() override { return "physics"; }
    };

    zvArray<zvProcessContext*> contextsOf(std::initializer_list<zvProcessContext*> list)
    {
        zvArray<zvProcessContext*> a;
        for (zvProcessContext* c : list)
            a.pushBack(c);
        return a;
    }

    // The caller owns the one reference the new world starts with and has to release it, or delete
    // the world outright.
    zvaiWorld* namedWorld(const char* name)
    {
        zvaiWorld* w = new zvaiWorld(zvaiWorld::Cinfo());
        Probe::s_names[w] = name;
        return w;
    }

    // Counts duplicates instead of stopping at the first match, so a listener registered twice
    // shows up as 2. The parameter type converts a probe or a context to its listener base, which
    // is the address the world stores.
    int countOf(const zvaiWorld* w, const zvaiWorld::Listener* l)
    {
        int n = 0;
        for (int i = 0; i < w->m_listeners.getSize(); ++i)
            n += w->m_listeners[i] == l;
        return n;
    }
} // namespace

TEST(zvaiViewerContext, WorldsAreHeldOnceAndViewersHearOfThemInOrder)
{
    std::vector<std::string> log;
    zvaiViewerContext* context = new zvaiViewerContext();
    EXPECT_STREQ("ai", context->getType());
    zvaiWorld* a = namedWorld("A");
    zvaiWorld* b = namedWorld("B");
    zvaiWorld* c = namedWorld("C");
    context->addWorld(a);
    context->addWorld(b);
    // One reference is the test's own, the other the context's.
    EXPECT_EQ(2, a->getReferenceCount());

    // Created with two worlds: it listens to both, in order, only after init.
    zvArray<zvProcessContext*> contexts = contextsOf({context});
    Probe* probe = new Probe(contexts, log, "P");
    // The constructor has registered the probe with the context at most; no world knows it until
    // init.
    EXPECT_EQ(0, countOf(a, probe));
    probe->init();
    EXPECT_EQ(std::vector<std::string>({"P added A", "P added B"}), log);
    log.clear();

    // Twice: the context and the viewer register once.
    context->addWorld(c);
    context->addWorld(c);
    EXPECT_EQ(std::vector<std::string>({"P added C"}), log);
    EXPECT_EQ(3, context->m_worlds.getSize());
    EXPECT_EQ(1, countOf(c, context));
    EXPECT_EQ(1, countOf(c, probe));
    // A second addWorld must not take a second reference, since the single removal later gives
    // back just one.
    EXPECT_EQ(2, c->getReferenceCount());

    // The first of three goes: the third takes its place.
    log.clear();
    context->removeWorld(a);
    EXPECT_EQ(std::vector<std::string>({"P removed A"}), log);
    ASSERT_EQ(2, context->m_worlds.getSize());
    EXPECT_EQ(c, context->m_worlds[0]);
    EXPECT_EQ(b, context->m_worlds[1]);
    // Both the context and the probe have left the world, so nothing would be called when it is
    // destroyed later.
    EXPECT_EQ(0, a->m_listeners.getSize());
    EXPECT_EQ(1, a->getReferenceCount());
    context->removeWorld(a); // no longer shown: nothing
    EXPECT_EQ(1u, log.size());

    // The viewer leaves its worlds and the context before the context goes with its last reference.
    log.clear();
    // The context had two references, the creator's and the probe's. This drops the first, so
    // deleting the probe on the next line releases the last one and destroys the context from
    // within the probe's destruction. The log stays empty because the probe is no longer
    // registered by then.
    context->removeReference();
    delete probe;
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(0, b->m_listeners.getSize());
    EXPECT_EQ(1, b->getReferenceCount());
    a->removeReference();
    b->removeReference();
    c->removeReference();
}

TEST(zvaiViewerContext, DestroyingTheContextTellsEveryViewerOfEveryWorld)
{
    std::vector<std::string> log;
    zvaiViewerContext* context = new zvaiViewerContext();
    zvaiWorld* a = namedWorld("A");
    zvaiWorld* b = namedWorld("B");
    context->addWorld(a);
    context->addWorld(b);
    zvArray<zvProcessContext*> contexts = contextsOf({context});
    Probe p(contexts, log, "P");
    Probe q(contexts, log, "Q");
    p.init();
    q.init();
    log.clear();
    // Drops the viewers' references too, as their process handler would when it deletes them later.
    context->removeReference();
    // There are three references, the creator's and one for each of the two viewers, so the third
    // call is the one that runs the context's destructor while both probes are still alive to hear
    // it.
    context->removeReference();
    context->removeReference();
    // The order goes world by world: both viewers hear that A is gone before either hears about B.
    EXPECT_EQ(std::vector<std::string>({"P removed A", "Q removed A", "P removed B", "Q removed B"}), log);
    EXPECT_EQ(0, a->m_listeners.getSize());
    EXPECT_EQ(1, b->getReferenceCount());
    // The context is gone and its references are used up. Without clearing the pointers, the
    // probes' destructors at the end of the scope would reach into freed memory.
    p.m_context = ZV_NULL;
    q.m_context = ZV_NULL;
    a->removeReference();
    b->removeReference();
}

// Expected order of the calls: the world tells its listeners from the last added to the first, so
// "last" comes before the second context's viewer, then the first context's viewer, then "first".
// Entries vanish from the list during that walk, and none of the remaining ones may be missed.
TEST(zvaiViewerContext, AWorldDestroyedWhileShownLeavesEveryViewerAndNoListenerIsSkipped)
{
    // Two contexts show the world, each with a viewer, between two plain listeners: the world's
    // deletion makes each context unregister itself and its viewer while the world calls them.
    std::vector<std::string> log;
    zvaiWorld* world = namedWorld("W");
    zvaiTest::RecordingListener first(log, "first");
    zvaiTest::RecordingListener last(log, "last");
    world->addListener(&first);
    zvaiViewerContext* one = new zvaiViewerContext();
    zvaiViewerContext* two = new zvaiViewerContext();
    zvArray<zvProcessContext*> c1 = contextsOf({one});
    zvArray<zvProcessContext*> c2 = contextsOf({two});
    // Neither probe is initialised. Construction alone registers it with its context, which then
    // passes on a world added afterwards.
    Probe p(c1, log, "P");
    Probe q(c2, log, "Q");
    one->addWorld(world);
    two->addWorld(world);
    world->addListener(&last);
    log.clear();
    // Three references are still counted at this point: the test's and one per context. The
    // contexts therefore have to forget the world without releasing it, which the empty lists
    // below confirm.
    delete world; // its owner did not go through the references
    EXPECT_EQ(std::vector<std::string>({"last deleted", "Q removed W", "P removed W", "first deleted"}), log);
    EXPECT_TRUE(one->m_worlds.isEmpty());
    EXPECT_TRUE(two->m_worlds.isEmpty());
    // This gives up only the creators' references. The probes hold the last ones and release them
    // when they go out of scope.
    one->removeReference();
    two->removeReference();
}

TEST(zvaiViewerContext, AListenerRemovingItselfDoesNotMakeTheWorldSkipTheNext)
{
    std::vector<std::string> log;
    // With listeners A and B at indices 0 and 1, A's removal moves B to index 0. A plain upward
    // loop would go on to index 1, find the end and leave B uncalled.
    struct Leaving : zvaiTest::RecordingListener
    {
        using RecordingListener::RecordingListener;
        void navMeshInstanceLoadedCallback(zvaiWorld* w, const zvaiNavMeshInstance* i,
                                           const zvaiNavMeshQueryMediator* m,
                                           const zvaiDirectedGraphInstance* g) override
        {
            // Logs first, so the record shows that A was called before it left.
            RecordingListener::navMeshInstanceLoadedCallback(w, i, m, g);
            w->removeListener(this);
        }
    };
    zvaiViewerTest::World world;
    Leaving a(log, "A");
    zvaiTest::RecordingListener b(log, "B");
    world.m_world->addListener(&a);
    world.m_world->addListener(&b);
    world.load(2, 2, 1);
    EXPECT_EQ(std::vector<std::string>({"A loaded -1", "B loaded -1"}), log);
    // Only B is left to remove, as A removed itself. Locals are destroyed in reverse order, so B
    // would be gone before the world, whose destruction still calls its listeners.
    world.m_world->removeListener(&b);
}

TEST(zvaiViewerContext, TheFirstAiContextIsUsedAndAViewerWithoutOneShowsNothing)
{
    std::vector<std::string> log;
    OtherContext other;
    zvaiViewerContext* first = new zvaiViewerContext();
    zvaiViewerContext* second = new zvaiViewerContext();
    zvaiViewerTest::World world;
    world.load(2, 2, 1);
    // Only the second context is given the world, so a viewer that picked the wrong context would
    // give itself away by logging it.
    second->addWorld(world.m_world);
    {
        // The search has to skip index 0, which has the wrong type, and stop at index 1 without
        // going on to the other "ai" context.
        zvArray<zvProcessContext*> contexts = contextsOf({&other, first, second});
        Probe p(contexts, log, "P");
        EXPECT_EQ(first, p.m_context);
        EXPECT_EQ(2, first->getReferenceCount());
        EXPECT_EQ(1, second->getReferenceCount());
        // The probe is already registered with the context before init, which is what lets it hear
        // of worlds added in between.
        EXPECT_EQ(1, first->m_listeners.getSize());
        EXPECT_EQ(0, second->m_listeners.getSize());
        p.init();
        // The chosen context holds no worlds, so init has nothing to announce even though the
        // second context shows a loaded one.
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(0, first->m_listeners.getSize());
    EXPECT_EQ(1, first->getReferenceCount());

    // A real viewer without an "ai" context: a working process that never listens and draws nothing.
    Handler handler;
    {
        Viewer<zvaiNavMeshGeometryViewer> viewer({&other}, &handler);
        EXPECT_EQ(ZV_NULL, viewer->m_context);
        EXPECT_TRUE(viewer.m_process->m_selectable);
        EXPECT_EQ(-1, viewer.m_process->getProcessType());
        EXPECT_FALSE(viewer.m_process->isOk()); // no output stream here
        // Stepping both the process and the world shows that neither path needs a context; the
        // handler must still have recorded nothing.
        viewer.m_process->step(16.0f);
        world.step();
    }
    EXPECT_TRUE(handler.m_calls.empty());
    EXPECT_EQ(1, world.m_world->m_listeners.getSize()); // the second context alone
    second->removeReference();
    first->removeReference();
}

TEST(zvaiViewerContext, LibrariesAreAnnouncedOnceAndReleasedOnRemoval)
{
    std::vector<std::string> log;
    zvaiViewerContext* context = new zvaiViewerContext();
    zvArray<zvProcessContext*> contexts = contextsOf({context});
    // No init is needed for this test, since library changes reach the probe through its
    // registration with the context.
    Probe p(contexts, log, "P");
    zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
    context->addTraversalAnnotationLibrary(library);
    context->addTraversalAnnotationLibrary(library);
    EXPECT_EQ(std::vector<std::string>({"P library added"}), log);
    EXPECT_EQ(2, library->getReferenceCount());
    context->removeTraversalAnnotationLibrary(library);
    // A repeated removal must not release again: the only reference left is the test's own, and
    // the library would be destroyed under it.
    context->removeTraversalAnnotationLibrary(library);
    EXPECT_EQ(std::vector<std::string>({"P library added", "P library removed"}), log);
    EXPECT_EQ(1, library->getReferenceCount());
    EXPECT_TRUE(context->m_traversalAnnotationLibraries.isEmpty());

    // The destructor releases what is still held.
    context->addTraversalAnnotationLibrary(library);
    // The probe is detached by hand so that the context can be destroyed while the probe still
    // exists. Clearing the pointer keeps the probe's destructor from using the context afterwards.
    p.m_context->removeViewerListener(&p);
    p.m_context = ZV_NULL;
    context->removeReference();
    // This stands in for the probe's reference, which its destructor can no longer give back. It
    // is the last one, so the context's destructor runs here.
    context->removeReference();
    EXPECT_EQ(1, library->getReferenceCount());
    library->removeReference();
}

TEST(zvaiViewerContext, NullArgumentsAssertAndChangeNothing)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    // The capture has to be in place before the calls, because the asserts are observed as
    // messages and do not stop the test.
    zvTest::MessageCapture capture;
    context->addWorld(ZV_NULL);
    context->removeWorld(ZV_NULL);
    context->addTraversalAnnotationLibrary(ZV_NULL);
    context->removeTraversalAnnotationLibrary(ZV_NULL);
    EXPECT_EQ(1, capture.count("Assert: newWorld")) << capture.text();
    EXPECT_EQ(1, capture.count("Assert: oldWorld"));
    // Adding and removing a library both check an argument of the same name, so the text matches
    // twice. The ids below tell the four calls apart.
    EXPECT_EQ(2, capture.count("Assert: library"));
    for (zvUint32 id : {0x2B7C41D0u, 0x2B7C41D1u, 0x2B7C41D2u, 0x2B7C41D3u})
        EXPECT_EQ(1, capture.countId(id)) << std::hex << id;
    EXPECT_TRUE(context->m_worlds.isEmpty());
    EXPECT_TRUE(context->m_traversalAnnotationLibraries.isEmpty());
    context->removeReference();
}

// The factory is a singleton shared with the other tests, which may have registered the viewers
// already. Tags are therefore compared with one another and not with fixed numbers.
TEST(zvaiViewerRegistration, ViewersRegisterInOrderUnderTheirNames)
{
    zvProcessFactory& factory = zvProcessFactory::getInstance();
    const int last = registerNavMeshDetailViewers();
    const char* names[] = {"AI - Nav Mesh Vertex Normals", "AI - Nav Mesh Edge Normals", "AI - Nav Mesh Face Normals",
                           "AI - Nav Mesh Vertex Labels",  "AI - Nav Mesh Edge Labels",  "AI - Nav Mesh Face Labels"};
    const int first = factory.getProcessId(names[0]);
    ASSERT_GE(first, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first + i, factory.getProcessId(names[i])) << names[i];
    // Six names with consecutive tags: if the first has tag 10, the last has 15, and that is the
    // tag the registration returns.
    EXPECT_EQ(first + 5, last);
    EXPECT_EQ(last, registerNavMeshDetailViewers()); // a known name keeps its tag

    // The set's order fixes the tags; the last one is answered.
    const int obstacles = registerAiViewers();
    const char* set[] = {
        "AI - Characters",    "AI - Sensor AABBs",      "AI - Nav Volume Geometry",   "AI - Nav Mesh Geometry",
        "AI - Path Requests", "AI - Silhouette Replay", "AI - Traversal Annotations", "AI - Dynamic Obstacles"};
    // Only a rising order is required here, not adjacent tags.
    for (int i = 1; i < 8; ++i)
        EXPECT_LT(factory.getProcessId(set[i - 1]), factory.getProcessId(set[i])) << set[i];
    const int characters = factory.getProcessId("AI - Characters");
    EXPECT_EQ(obstacles, factory.getProcessId("AI - Dynamic Obstacles"));
    EXPECT_EQ(obstacles, zvaiDynamicObstacleViewer::s_tag);
    EXPECT_EQ(factory.getProcessId("AI - Traversal Annotations"), zvaiTraversalAnnotationViewer::s_tag);
    EXPECT_EQ(characters, zvaiCharacterViewer::s_tag);

    EXPECT_STREQ("AI - Nav Mesh Geometry", zvaiNavMeshGeometryViewer::getName());
    EXPECT_STREQ("zvaiNavMeshGeometryViewer::getTypeIdentifier", zvaiNavMeshGeometryViewer::getTypeIdentifier());
    EXPECT_STREQ("zvaiNavVolumeViewer::getTypeIdentifier", zvaiNavVolumeViewer::getTypeIdentifier());
    EXPECT_STREQ("zvaiNavMeshFaceLabelsViewer::getTypeIdentifier", zvaiNavMeshFaceLabelsViewer::getTypeIdentifier());

    // The factory creates each by its name, and it answers its own tag.
    zvaiViewerContext* context = new zvaiViewerContext();
    zvArray<zvProcessContext*> contexts = contextsOf({context});
    // The eight viewers of the set plus one of the detail viewers, so both registrations are
    // exercised.
    for (const char* name : {"AI - Nav Mesh Geometry", "AI - Nav Volume Geometry", "AI - Traversal Annotations",
                             "AI - Nav Mesh Edge Labels", "AI - Characters", "AI - Sensor AABBs", "AI - Path Requests",
                             "AI - Dynamic Obstacles", "AI - Silhouette Replay"})
    {
        zvProcess* p = factory.createProcessByName(name, contexts);
        ASSERT_NE(ZV_NULL, p) << name;
        EXPECT_EQ(factory.getProcessId(name), p->getProcessTag()) << name;
        delete p;
    }
    // Each process was deleted without init, and must still have given back the reference and the
    // registration it took on construction.
    EXPECT_EQ(1, context->getReferenceCount());
    EXPECT_TRUE(context->m_listeners.isEmpty());
    context->removeReference();
    zvaiVisualizeFeatureHook();
}

// Two routes lead to each viewer here: the context announces an addition to viewers that are
// already registered, and init then goes through what the context holds. A viewer has to recognise
// on the second route what it heard on the first.
TEST(zvaiViewerContext, AWorldOrLibraryAddedBeforeTheViewersInitIsHeardOnce)
{
    zvaiViewerContext* context = new zvaiViewerContext();
    zvaiViewerTest::World world;
    Handler handler;
    zvaiTraversalAnnotationLibrary* library = new zvaiTraversalAnnotationLibrary();
    // The library needs an annotation, or there would be no geometry to count.
    zvaiViewerTest::addAnnotation(*library, ZVAI_TRAVERSAL_TYPE_VAULT);
    {
        zvTest::MessageCapture capture;
        Viewer<zvaiNavVolumeViewer> volumes({context}, &handler, false);
        Viewer<zvaiTraversalAnnotationViewer> annotations({context}, &handler, false);
        // Between the factory's create and the server's init.
        context->addWorld(world.m_world);
        context->addTraversalAnnotationLibrary(library);
        volumes.m_process->init();
        annotations.m_process->init();
        EXPECT_EQ(0, capture.countId(0x3D03C6EA)) << "no listener is added twice";
        EXPECT_EQ(3, world.m_world->m_listeners.getSize()) << "the context and each viewer once";
        // Both viewers draw into the same handler, but the world has no sections loaded, so the
        // single call comes from the library.
        EXPECT_EQ(1u, handler.ids("addGeometry").size()) << "the library is shown once";
    }
    // Neither viewer stays behind in the world it listened to.
    EXPECT_EQ(1, world.m_world->m_listeners.getSize());
    // The context gives up its reference first, so the test's release on the next line is the last
    // one.
    context->removeTraversalAnnotationLibrary(library);
    library->removeReference();
    context->removeWorld(world.m_world);
    context->removeReference();
}
