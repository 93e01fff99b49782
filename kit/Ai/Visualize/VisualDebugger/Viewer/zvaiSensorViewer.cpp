/*
 * Shows the sensor box of each character that has avoidance properties, once per step. The step
 * callback walks the behaviours and their characters, fills one pooled display box per character
 * and hands the filled ones to the display handler as a single list. The pool in m_boxes outlives
 * the step and is released only by the destructor.
 */
#include <Ai/Visualize/VisualDebugger/Viewer/zvaiSensorViewer.h>

#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Visualize/Shape/zvDisplayShapes.h>

ZVAI_DEFINE_VIEWER(zvaiSensorViewer, "AI - Sensor AABBs")

zvaiSensorViewer::zvaiSensorViewer(const zvArrayBase<zvProcessContext*>& contexts) : zvaiViewerBase(contexts) {}

zvaiSensorViewer::~zvaiSensorViewer()
{
    // Leaves the worlds before the boxes go, since stepCallback writes into them.
    removeFromContextWorlds(this);
    for (int i = m_boxes.getSize() - 1; i >= 0; --i)
    {
        m_boxes[i]->removeReference();
    }
    m_boxes.clearAndDeallocate();
}

void zvaiSensorViewer::stepCallback(zvaiWorld*, zvUlong value)
{
    ZV_TIMER_BEGIN("TtSensorViewerCB");
    const zvArrayBase<zvaiBehavior*>* behaviors = behaviorsOf(value);
    zvArray<zvDisplayGeometry*, zvContainerTempAllocator> shown;
    int n = 0;
    // A null list skips the loop, and the empty result is still displayed below.
    for (int b = 0; behaviors != ZV_NULL && b < behaviors->getSize(); ++b)
    {
        const zvaiBehavior* behavior = (*behaviors)[b];
        for (int k = 0; behavior != ZV_NULL && k < behavior->getNumCharacters(); ++k)
        {
            const zvaiCharacter* c = behavior->getCharacter(k);
            const zvaiAvoidanceProperties* properties = c != ZV_NULL ? c->getAvoidanceProperties() : ZV_NULL;
            if (properties == ZV_NULL)
            {
                continue;
            }
            // The range widens the box in the plane; along up the box keeps its own height.
            zvVector4f range, scale;
            range.setAll(c->m_adaptiveRanger.m_curRange);
            // Takes the larger value per component: a range of 0.5 with up (0, 0, 1) gives (0.5,
            // 0.5, 1), so a local maximum of (4, 4, 2) becomes (2, 2, 2) before the position is
            // added.
            scale.setMax(range, c->getUp());
            zvVector4f lo, hi;
            lo.setMul(properties->m_localSensorAabb.m_min, scale);
            lo.add(c->getPosition());
            hi.setMul(properties->m_localSensorAabb.m_max, scale);
            hi.add(c->getPosition());
            // n counts the boxes used this step and never passes the pool's size, so one push is
            // enough. The pool keeps the new box's first reference.
            if (n == m_boxes.getSize())
            {
                m_boxes.pushBack(new zvDisplayAABB());
            }
            m_boxes[n]->setExtents(lo, hi);
            // Borrowed: the list adds no reference of its own, the pool's keeps the box alive.
            shown.pushBack(m_boxes[n]);
            ++n;
        }
    }
    if (m_displayHandler != ZV_NULL)
    {
        m_displayHandler->displayGeometry(shown, SENSOR_COLOR, 0, getProcessTag());
    }
    shown.clearAndDeallocate();
    ZV_TIMER_END();
}
