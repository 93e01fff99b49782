#pragma once

// "AI - Nav Volume Geometry": every loaded nav-volume instance as one
// retained geometry, its boundary faces in green, built once when the viewer
// first sees the volume, placed at the display offset every step and removed
// when the volume goes.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>

class zvaiNavVolumeViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiNavVolumeViewer);

    static constexpr zvUint32 VOLUME_COLOR = 0xFF008000u;

    struct VolumeDisplay
    {
        const zvaiNavVolumeInstance* m_volume;
        zvDisplayId m_id;
        zvaiWorld* m_world;
    };

    /// The name the memory tracker knows it by.
    typedef VolumeDisplay NavVolumeInfo;

    explicit zvaiNavVolumeViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiNavVolumeViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    /// Stops listening and removes every volume shown for the world.
    void worldRemovedCallback(zvaiWorld* world) override;

    /// Follows the world's volumes and places every geometry again.
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;
    void navVolumeInstanceLoadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume,
                                         const zvaiNavVolumeMediator* mediator) override;
    void navVolumeInstanceUnloadedCallback(zvaiWorld* world, const zvaiNavVolumeInstance* volume) override;

    void addVolume(const zvaiNavVolumeInstance* volume, zvaiWorld* world);
    void removeVolume(const zvaiNavVolumeInstance* volume);

    zvArray<VolumeDisplay> m_volumes;
    /// Volumes added since construction: each addition's id is new.
    zvInt32 m_numAdded;

private:
    int findVolume(const zvaiNavVolumeInstance* volume) const;
};
