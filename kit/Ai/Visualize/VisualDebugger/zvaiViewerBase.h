#pragma once

// The base of every AI viewer: a visual-debugger process that finds the
// first "ai" context among those the process factory hands it and hears of
// the context's worlds and libraries from then on. A concrete viewer also
// derives from zvaiWorld::Listener, listens to every world of the context
// after init, and draws through its client's display handler under its own
// class-wide tag.

#include <Ai/Visualize/VisualDebugger/zvaiViewerContext.h>
#include <Common/Visualize/zvDebugDisplayHandler.h>
#include <Common/Visualize/zvProcessFactory.h>

class zvaiBehavior;

class zvaiViewerBase : public zvReferencedObject, public zvProcess, public zvaiViewerContextWorldListener
{
public:
    explicit zvaiViewerBase(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiViewerBase() override;

    void worldAddedCallback(zvaiWorld* world) override { (void)world; }
    void worldRemovedCallback(zvaiWorld* world) override { (void)world; }

    /// Eight consecutive display ids that no address and no other call of this function gives: for
    /// retained geometry whose address-made ids could meet another's.
    static zvDisplayId newUniqueDisplayIds();

    /// The behaviours an application's stepping code passes through the world's step value: the address of
    /// its zvArrayBase<zvaiBehavior*>, or 0 for none.
    static const zvArrayBase<zvaiBehavior*>* behaviorsOf(zvUlong value)
    {
        return reinterpret_cast<const zvArrayBase<zvaiBehavior*>*>(value);
    }

    zvaiViewerContext* m_context;

protected:
    /// One object packet (tagfile) to the client; nothing without an output stream. Listeners run on the
    /// world's thread, so the packet is written under the client's output lock.
    void sendObjectToClient(const void* object);
    /// The init of every viewer: its own worldAddedCallback for each world of the context, in order, but for
    /// the worlds the listener already hears (added to the context between construction and init).
    void addContextWorlds(zvaiWorld::Listener* listener);
    /// The destructor of every viewer: the listener leaves each world of the context it is registered with.
    void removeFromContextWorlds(zvaiWorld::Listener* listener);
    /// The transform every viewer's retained geometry starts from: the context's display offset.
    zvTransformf getDisplayOffsetTransform() const;
};

/// The create function, tag, name and registration of a viewer class; NAME is its display name.
#define ZVAI_DECLARE_VIEWER(CLASS)                                                                                     \
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CLASS)                                                                       \
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);                                          \
    static int registerViewer();                                                                                       \
    static const char* getName();                                                                                      \
    int getProcessTag() override { return s_tag; }                                                                     \
    static inline int s_tag = -1

#define ZVAI_DEFINE_VIEWER(CLASS, NAME)                                                                                \
    zvProcess* CLASS::create(const zvArrayBase<zvProcessContext*>& contexts)                                           \
    {                                                                                                                  \
        void* block = zvMemoryAllocator::allocateReferencedObject(int(sizeof(CLASS)), CLASS::getTypeIdentifier());    \
        return block != ZV_NULL ? new (block) CLASS(contexts) : ZV_NULL;                                               \
    }                                                                                                                  \
    int CLASS::registerViewer()                                                                                        \
    {                                                                                                                  \
        s_tag = zvProcessFactory::getInstance().registerProcess(NAME, create);                                         \
        return s_tag;                                                                                                  \
    }                                                                                                                  \
    const char* CLASS::getName()                                                                                       \
    {                                                                                                                  \
        return NAME;                                                                                                   \
    }

/// Registers "AI - Characters", "AI - Sensor AABBs", "AI - Nav Volume Geometry", "AI - Nav Mesh Geometry",
/// "AI - Path Requests", "AI - Silhouette Replay", "AI - Traversal Annotations", "AI - Dynamic Obstacles" in
/// this order, those that exist; answers the last tag.
int registerAiViewers();
/// Registers the six nav-mesh detail viewers, vertex, edge and face normals then labels; answers the last tag.
int registerNavMeshDetailViewers();
/// The library's product-feature hook: nothing to set up.
void zvaiVisualizeFeatureHook();
