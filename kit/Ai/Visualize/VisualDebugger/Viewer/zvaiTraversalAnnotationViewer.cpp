/*
 * Draws climb-up, vault and duck-under annotations as retained geometry, sent when a library is
 * shown and removed when it is hidden. Both init and the added callback lead to showLibrary, which
 * records an id range for the library and then calls showAnnotation for each index; hideLibrary
 * walks the same range to take the geometry away. m_libraries is the shared state: a library has a
 * record there exactly while it is shown, and both drawing and removal take their ids from it.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiTraversalAnnotationViewer.h>

#include <Ai/SpatialAnalysis/Traversal/zvaiTraversalAnnotationLibrary.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

ZVAI_DEFINE_VIEWER(zvaiTraversalAnnotationViewer, "AI - Traversal Annotations")

zvaiTraversalAnnotationViewer::zvaiTraversalAnnotationViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts), m_numShown(0)
{
}

zvaiTraversalAnnotationViewer::~zvaiTraversalAnnotationViewer()
{
    // The base destructor lets go of m_context, so the worlds must be left here, while it is still
    // set.
    removeFromContextWorlds(this);
    while (!m_libraries.isEmpty())
    {
        // Each call removes the first record, which is what ends this loop. The library is read
        // again there for its annotation count, so it must still be alive.
        hideLibrary(m_libraries[0].m_library);
    }
    m_libraries.clearAndDeallocate();
}

void zvaiTraversalAnnotationViewer::init()
{
    addContextWorlds(this);
    // Libraries the context already held when this viewer was constructed were not announced to
    // it, so they are fetched here.
    for (int i = 0; m_context != ZV_NULL && i < m_context->m_traversalAnnotationLibraries.getSize(); ++i)
    {
        annotationLibraryAddedCallback(m_context->m_traversalAnnotationLibraries[i]);
    }
}

void zvaiTraversalAnnotationViewer::stepCallback(zvaiWorld*, zvUlong)
{
    ZV_TIMER_BEGIN("TtAnnotationViewerCB");
    ZV_TIMER_END();
}

int zvaiTraversalAnnotationViewer::findLibrary(const zvaiTraversalAnnotationLibrary* library) const
{
    for (int i = 0; i < m_libraries.getSize(); ++i)
    {
        if (m_libraries[i].m_library == library)
        {
            return i;
        }
    }
    return -1;
}

void zvaiTraversalAnnotationViewer::showLibrary(const zvaiTraversalAnnotationLibrary* library)
{
    // A library added to the context between construction and init was shown already.
    if (library == ZV_NULL || findLibrary(library) >= 0)
    {
        return;
    }
    // Top-bit ids never meet an address; ranges 2^32 apart never meet each other, and the top but one bit
    // keeps them off the unique source's ids.
    const LibraryIds record = {library, zvDisplayId(0xC000000000000000ull | (zvUint64(m_numShown++) << 32))};
    // The record goes in first because showAnnotation looks the library up to find its base id.
    // The second showing, for example, gets base 0xC000000100000000, so its annotation 5 is drawn
    // under 0xC000000100000005.
    m_libraries.pushBack(record);
    for (int i = 0; i < library->getNumAnnotations(); ++i)
    {
        showAnnotation(library, i);
    }
}

void zvaiTraversalAnnotationViewer::hideLibrary(const zvaiTraversalAnnotationLibrary* library)
{
    const int index = findLibrary(library);
    if (index < 0)
    {
        return;
    }
    const zvDisplayId base = m_libraries[index].m_baseId;
    // Each index is removed, including those of types that showAnnotation does not draw. Without a
    // display handler only the record goes.
    for (int i = 0; m_displayHandler != ZV_NULL && i < library->getNumAnnotations(); ++i)
    {
        m_displayHandler->removeGeometry(base + zvDisplayId(i), getProcessTag(), 0);
    }
    m_libraries.removeAt(index);
}

void zvaiTraversalAnnotationViewer::showAnnotation(const zvaiTraversalAnnotationLibrary* library, int index)
{
    if (m_displayHandler == ZV_NULL)
    {
        return;
    }
    zvTransformf identity;
    identity.setIdentity();
    const int shown = findLibrary(library);
    if (shown < 0)
    {
        return;
    }
    const zvDisplayId id = m_libraries[shown].m_baseId + zvDisplayId(index);
    const int tag = getProcessTag();
    const zvaiTraversalType type = library->getTraversalType(index);
    if (type == ZVAI_TRAVERSAL_TYPE_CLIMB_UP || type == ZVAI_TRAVERSAL_TYPE_VAULT)
    {
        const bool climb = type == ZVAI_TRAVERSAL_TYPE_CLIMB_UP;
        const int n = climb ? zvaiClimbUpTraversal::getNumIntervals(*library, index)
                            : zvaiVaultTraversal::getNumIntervals(*library, index);
        zvVector4f offset;
        offset.setZero();
        if (m_context != ZV_NULL)
        {
            offset = m_context->getDisplayOffset();
        }
        zvArray<zvDisplayGeometry*> capsules;
        capsules.reserve(n);
        for (int j = 0; j < n; ++j)
        {
            zvVector4f start, end;
            if (climb)
            {
                zvaiClimbUpTraversal::getIntervalSegment(*library, index, j, start, end);
            }
            else
            {
                zvaiVaultTraversal::getIntervalSegment(*library, index, j, start, end);
            }
            start.add(offset);
            end.add(offset);
            capsules.pushBack(new zvDisplayCapsule(start, end, CAPSULE_RADIUS, CAPSULE_SIDES, 1));
        }
        m_displayHandler->addGeometry(capsules, identity, id, tag, 0, zvGeometry::GEOMETRY_STATIC);
        m_displayHandler->setGeometryColor(climb ? CLIMB_UP_COLOR : VAULT_COLOR, id, tag);
        // The references made here are dropped only after the handler has been given the geometry
        // and its colour.
        for (int j = 0; j < capsules.getSize(); ++j)
        {
            if (capsules[j] != ZV_NULL)
            {
                capsules[j]->removeReference();
            }
        }
        capsules.clearAndDeallocate();
    }
    else if (type == ZVAI_TRAVERSAL_TYPE_DUCK_UNDER)
    {
        const int n = zvaiDuckUnderTraversal::getNumIntervals(*library, index);
        zvDisplayWireframe* wireframe = new zvDisplayWireframe();
        // Each interval is four lines of two points, so 3 intervals need room for 24 points.
        wireframe->m_lines.reserve(8 * n);
        for (int j = 0; j < n; ++j)
        {
            zvVector4f p1, p2, p3, p4;
            zvaiDuckUnderTraversal::getIntervalSegment(*library, index, j, p1, p2, p3, p4);
            // Neighbouring entries pair up as lines: p1-p2, p2-p4, p4-p3 and p3-p1. The outline
            // runs p1, p2, p4, p3; taking the points in numeric order would draw p2-p3 and p4-p1,
            // the diagonals, in place of two sides.
            const zvVector4f* corners[8] = {&p1, &p2, &p2, &p4, &p4, &p3, &p3, &p1};
            for (const zvVector4f* c : corners)
            {
                wireframe->m_lines.pushBack(*c);
            }
        }
        zvInplaceArray<zvDisplayGeometry*, 1> list;
        list.pushBack(wireframe);
        m_displayHandler->addGeometry(list, identity, id, tag, 0, zvGeometry::GEOMETRY_STATIC);
        m_displayHandler->setGeometryColor(DUCK_UNDER_COLOR, id, tag);
        wireframe->removeReference();
    }
}
