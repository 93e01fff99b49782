/*
 * Keeps the lists of shown worlds and annotation libraries and passes additions and removals on to
 * the registered viewers. An entry is held by one reference, taken when it is added and given back
 * when it is removed, except for a world that is already being destroyed. Viewers are called
 * before a new entry is in its list and before an old one has left it. The context listens to each
 * world itself, which is how worldDeletedCallback reaches it.
 */
#include <Ai/Visualize/VisualDebugger/zvaiViewerContext.h>

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>

zvaiViewerContext::zvaiViewerContext()
{
    m_displayOffset.setZero();
}

zvaiViewerContext::~zvaiViewerContext()
{
    while (!m_worlds.isEmpty())
    {
        removeWorld(m_worlds[0]);
    }
    // The viewers outlive nothing here: they are not told, only forgotten.
    m_listeners.clearAndDeallocate();
    for (int i = m_traversalAnnotationLibraries.getSize() - 1; i >= 0; --i)
    {
        m_traversalAnnotationLibraries[i]->removeReference();
    }
    m_traversalAnnotationLibraries.clearAndDeallocate();
    m_worlds.clearAndDeallocate();
}

void zvaiViewerContext::addWorld(zvaiWorld* newWorld)
{
    ZV_ASSERT(0x2B7C41D0, newWorld != ZV_NULL, "newWorld");
    // A second add of the same world is ignored; it would otherwise announce the world twice and
    // take a second reference.
    if (newWorld == ZV_NULL || m_worlds.indexOf(newWorld) >= 0)
    {
        return;
    }
    newWorld->addListener(this);
    for (int i = 0; i < m_listeners.getSize(); ++i)
    {
        m_listeners[i]->worldAddedCallback(newWorld);
    }
    newWorld->addReference();
    m_worlds.pushBack(newWorld);
}

void zvaiViewerContext::removeWorld(zvaiWorld* oldWorld)
{
    ZV_ASSERT(0x2B7C41D1, oldWorld != ZV_NULL, "oldWorld");
    detachWorld(oldWorld, true);
}

void zvaiViewerContext::detachWorld(zvaiWorld* oldWorld, bool release)
{
    // The index is looked up before the callbacks and used after them, so a viewer must not remove
    // worlds from within worldRemovedCallback.
    const int index = oldWorld ? m_worlds.indexOf(oldWorld) : -1;
    if (index < 0)
    {
        return;
    }
    oldWorld->removeListener(this);
    for (int i = 0; i < m_listeners.getSize(); ++i)
    {
        m_listeners[i]->worldRemovedCallback(oldWorld);
    }
    m_worlds.removeAt(index);
    // The release comes last because it may drop the final reference, and the viewers have just
    // used the world.
    if (release)
    {
        oldWorld->removeReference();
    }
}

void zvaiViewerContext::addTraversalAnnotationLibrary(zvaiTraversalAnnotationLibrary* library)
{
    ZV_ASSERT(0x2B7C41D2, library != ZV_NULL, "library");
    if (library == ZV_NULL || m_traversalAnnotationLibraries.indexOf(library) >= 0)
    {
        return;
    }
    // Held while the viewers look at it, in case one of them drops the last other reference.
    library->addReference();
    for (int i = 0; i < m_listeners.getSize(); ++i)
    {
        m_listeners[i]->annotationLibraryAddedCallback(library);
    }
    m_traversalAnnotationLibraries.pushBack(library);
}

void zvaiViewerContext::removeTraversalAnnotationLibrary(zvaiTraversalAnnotationLibrary* library)
{
    ZV_ASSERT(0x2B7C41D3, library != ZV_NULL, "library");
    const int index = library ? m_traversalAnnotationLibraries.indexOf(library) : -1;
    if (index < 0)
    {
        return;
    }
    // The context's reference is still held here, so a viewer can read the library to remove what
    // it drew, as the annotation viewer's hideLibrary does.
    for (int i = 0; i < m_listeners.getSize(); ++i)
    {
        m_listeners[i]->annotationLibraryRemovedCallback(library);
    }
    m_traversalAnnotationLibraries.removeAt(index);
    library->removeReference();
}

void zvaiViewerContext::addViewerListener(zvaiViewerContextWorldListener* listener)
{
    // A viewer is listed once at most, so it gets one call per event.
    if (m_listeners.indexOf(listener) < 0)
    {
        m_listeners.pushBack(listener);
    }
}

void zvaiViewerContext::removeViewerListener(zvaiViewerContextWorldListener* listener)
{
    const int index = m_listeners.indexOf(listener);
    if (index >= 0)
    {
        m_listeners.removeAt(index);
    }
}

void zvaiViewerContext::worldDeletedCallback(zvaiWorld* world)
{
    // The world is already being destroyed (its owner did not go through the references): our reference
    // dies with it.
    detachWorld(world, false);
}
