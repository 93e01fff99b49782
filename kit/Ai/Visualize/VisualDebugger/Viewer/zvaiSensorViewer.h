#pragma once

// "AI - Sensor AABBs": after every world step the box in which each
// character of the step's behaviours looks for neighbours, scaled by its
// current range in the plane and placed at its position, as immediate
// orange boxes. The display boxes are kept and reused from step to step.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvDisplayAABB;

class zvaiSensorViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiSensorViewer);

    static constexpr zvUint32 SENSOR_COLOR = 0xFFFFA500u;

    explicit zvaiSensorViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiSensorViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }
    /// behaviors: see zvaiViewerBase::behaviorsOf. The list is displayed even when empty.
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;

    /// One reference each; only grows.
    zvArray<zvDisplayAABB*> m_boxes;
};
