#include <Ai/Visualize/VisualDebugger/Viewer/zvaiNavVolumeViewer.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

ZVAI_DEFINE_VIEWER(zvaiNavVolumeViewer, "AI - Nav Volume Geometry")

namespace
{
    bool collectionHoldsVolume(const zvaiStreamingCollection* collection, const zvaiNavVolumeInstance* volume)
    {
        for (int s = 0; collection != ZV_NULL && s < collection->getNumInstanceInfos(); ++s)
        {
            if (collection->m_instances[s].m_volumeInstancePtr == volume)
            {
                return true;
            }
        }
        return false;
    }
} // namespace

zvaiNavVolumeViewer::zvaiNavVolumeViewer(const zvArrayBase<zvProcessContext*>& contexts)
    : zvaiViewerBase(contexts), m_numAdded(0)
{
}

zvaiNavVolumeViewer::~zvaiNavVolumeViewer()
{
    while (!m_volumes.isEmpty())
    {
        removeVolume(m_volumes[0].m_volume);
    }
    removeFromContextWorlds(this);
    m_volumes.clearAndDeallocate();
}

int zvaiNavVolumeViewer::findVolume(const zvaiNavVolumeInstance* volume) const
{
    for (int i = 0; i < m_volumes.getSize(); ++i)
    {
        if (m_volumes[i].m_volume == volume)
        {
            return i;
        }
    }
    return -1;
}

void zvaiNavVolumeViewer::worldRemovedCallback(zvaiWorld* world)
{
    // The world may be freed next: a record naming it would leave its geometry in the client and its
    // pointers dangling.
    for (int i = 0; i < m_volumes.getSize();)
    {
        if (m_volumes[i].m_world == world)
        {
            removeVolume(m_volumes[i].m_volume);
            continue;
        }
        ++i;
    }
    world->removeListener(this);
}

void zvaiNavVolumeViewer::navVolumeInstanceLoadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume,
                                                          const zvaiNavVolumeMediator*)
{
    // An instance shared by two worlds is shown once, for the world it was first found in.
    if (volume != ZV_NULL && findVolume(volume) < 0)
    {
        addVolume(volume, world);
    }
}

void zvaiNavVolumeViewer::navVolumeInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume)
{
    // A volume two worlds share is shown for the world that loaded it first; another world's
    // unload leaves that display alone.
    const int index = findVolume(volume);
    if (index >= 0 && m_volumes[index].m_world == world)
    {
        removeVolume(volume);
    }
}

void zvaiNavVolumeViewer::addVolume(const zvaiNavVolumeInstance* volume, zvaiWorld* world)
{
    zvGeometry* geometry = new zvGeometry();
    zvaiNavVolumeDebugUtils::GeomteryBuildSettings settings;
    settings.m_skipBoundingFaces = false;
    if (const zvaiNavVolume* original = volume->getOriginalVolume())
    {
        zvaiNavVolumeDebugUtils::buildGeometry(settings, *original, geometry);
    }
    zvDisplayConvex* convex = new zvDisplayConvex(geometry);

    // Address plus twice the count keeps a late removal of an earlier addition off this one. Past the
    // instance's own bytes the id would be another object's address, and two volumes close together in
    // memory can still meet: then the id comes from the unique source instead.
    const zvDisplayId offset = 2 * zvDisplayId(m_numAdded);
    zvDisplayId id = offset < sizeof(zvaiNavVolumeInstance) ? zvDisplayId(zvUlong(volume)) + offset
                                                            : newUniqueDisplayIds();
    for (int i = 0; i < m_volumes.getSize(); ++i)
    {
        if (m_volumes[i].m_id == id)
        {
            id = newUniqueDisplayIds();
            break;
        }
    }
    m_numAdded++;

    if (m_displayHandler != ZV_NULL)
    {
        zvInplaceArray<zvDisplayGeometry*, 1> list;
        list.pushBack(convex);
        m_displayHandler->addGeometry(list, getDisplayOffsetTransform(), id, getProcessTag(), 0,
                                      zvGeometry::GEOMETRY_STATIC);
        m_displayHandler->setGeometryColor(VOLUME_COLOR, id, getProcessTag());
    }
    convex->removeReference();
    VolumeDisplay record = {volume, id, world};
    m_volumes.pushBack(record);
}

void zvaiNavVolumeViewer::removeVolume(const zvaiNavVolumeInstance* volume)
{
    const int index = findVolume(volume);
    if (index < 0)
    {
        return;
    }
    if (m_displayHandler != ZV_NULL)
    {
        m_displayHandler->removeGeometry(m_volumes[index].m_id, getProcessTag(), 0);
    }
    m_volumes.removeAt(index);
}

void zvaiNavVolumeViewer::stepCallback(zvaiWorld* world, zvUlong)
{
    if (m_context == ZV_NULL)
    {
        return;
    }
    ZV_TIMER_BEGIN("TtVolumeViewerCB");
    const zvaiStreamingCollection* collection = world->m_streamingCollection;
    for (int i = 0; i < m_volumes.getSize();)
    {
        if (m_volumes[i].m_world == world && !collectionHoldsVolume(collection, m_volumes[i].m_volume))
        {
            removeVolume(m_volumes[i].m_volume);
            continue;
        }
        ++i;
    }
    for (int s = 0; collection != ZV_NULL && s < collection->getNumInstanceInfos(); ++s)
    {
        const zvaiNavVolumeInstance* volume = collection->m_instances[s].m_volumeInstancePtr;
        if (volume != ZV_NULL && findVolume(volume) < 0)
        {
            addVolume(volume, world);
        }
    }
    const zvTransformf transform = getDisplayOffsetTransform();
    for (int i = 0; m_displayHandler != ZV_NULL && i < m_volumes.getSize(); ++i)
    {
        m_displayHandler->updateGeometry(transform, m_volumes[i].m_id, getProcessTag());
    }
    ZV_TIMER_END();
}
