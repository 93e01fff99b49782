#pragma once

// "AI - Dynamic Obstacles": after every step of a world, the obstacles its
// generators feed to local steering, as immediate lines: boundaries as
// segments, spheres as 12-segment circles in the plane perpendicular to the
// world's up direction.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvaiDynamicObstacleViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiDynamicObstacleViewer);

    static constexpr zvUint32 OBSTACLE_COLOR = 0xFF1E90FFu;
    static constexpr int CIRCLE_SEGMENTS = 12;

    explicit zvaiDynamicObstacleViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiDynamicObstacleViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;

    /// Boundary i of generator g: (g << 16) | i; every segment of sphere i: the same with bit 31 set.
    static int boundaryId(int generator, int index) { return int(zvUint32(generator) << 16 | zvUint32(index)); }
    static int sphereId(int generator, int index)
    {
        return int(0x80000000u | zvUint32(generator) << 16 | zvUint32(index));
    }
};
