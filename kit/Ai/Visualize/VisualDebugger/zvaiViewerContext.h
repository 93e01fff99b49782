#pragma once

// The "ai" process context: the AI worlds and traversal-annotation libraries
// an application shows in the visual debugger. Viewers never look for worlds
// themselves; they register with this context and hear of every world and
// library added to or removed from it. Use it from the thread that steps the
// worlds and the server.

#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Visualize/zvProcess.h>

class zvaiTraversalAnnotationLibrary;

/// How the context talks to the viewers.
class zvaiViewerContextWorldListener
{
public:
    virtual ~zvaiViewerContextWorldListener() {}
    virtual void worldAddedCallback(zvaiWorld* world) = 0;
    virtual void worldRemovedCallback(zvaiWorld* world) = 0;
    virtual void annotationLibraryAddedCallback(zvaiTraversalAnnotationLibrary* library) { (void)library; }
    virtual void annotationLibraryRemovedCallback(zvaiTraversalAnnotationLibrary* library) { (void)library; }
};

class zvaiViewerContext : public zvReferencedObject, public zvProcessContext, public zvaiWorld::Listener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiViewerContext)

    zvaiViewerContext();
    /// Removes every world first, so that the viewers are told.
    ~zvaiViewerContext() override;

    /// Shows a world (one reference held); a world already shown is left alone.
    void addWorld(zvaiWorld* newWorld);
    /// Stops showing a world: every viewer is told before the reference goes.
    void removeWorld(zvaiWorld* oldWorld);
    void addTraversalAnnotationLibrary(zvaiTraversalAnnotationLibrary* library);
    void removeTraversalAnnotationLibrary(zvaiTraversalAnnotationLibrary* library);

    const char* getType() override { return "ai"; }
    ZV_FORCE_INLINE const zvVector4f& getDisplayOffset() const { return m_displayOffset; }
    /// Moves everything the viewers draw; retained geometry follows on the next world step.
    ZV_FORCE_INLINE void setDisplayOffset(const zvVector4f& offset) { m_displayOffset = offset; }

    /// Used by the viewer base only.
    void addViewerListener(zvaiViewerContextWorldListener* listener);
    void removeViewerListener(zvaiViewerContextWorldListener* listener);

    /// A world being destroyed leaves the context before it is gone.
    void worldDeletedCallback(zvaiWorld* world) override;

    zvArray<zvaiWorld*> m_worlds;
    zvArray<zvaiTraversalAnnotationLibrary*> m_traversalAnnotationLibraries;
    zvArray<zvaiViewerContextWorldListener*> m_listeners;
    alignas(16) zvVector4f m_displayOffset;

private:
    void detachWorld(zvaiWorld* oldWorld, bool release);
};
