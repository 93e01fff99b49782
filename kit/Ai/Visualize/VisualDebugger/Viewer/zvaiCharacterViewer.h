#pragma once

// "AI - Characters": before and after every character step the step's
// context goes to the client as an object; after every world step each
// character of the step's behaviours is drawn in a colour of its own: its
// radius circle, forward arrow and current path, and when switched on a
// numbered label, its velocity and its angular velocity.

#include <Ai/Visualize/VisualDebugger/zvaiViewerBase.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>

class zvaiCharacter;

class zvaiCharacterViewer : public zvaiViewerBase, public zvaiWorld::Listener
{
public:
    ZVAI_DECLARE_VIEWER(zvaiCharacterViewer);

    static constexpr zvUint32 RANDOM_SEED = 0x4469B23Bu;
    static constexpr int CIRCLE_SEGMENTS = 16;
    static constexpr zvUint32 VELOCITY_COLOR = 0xFFFF69B4u;
    static constexpr zvUint32 PRE_STEP_VELOCITY_COLOR = 0xFF00FFFFu;

    // Process-wide; nothing in the kit changes them.
    static inline bool s_showRadius = true;
    static inline bool s_showForward = true;
    static inline bool s_showPath = true;
    static inline bool s_showLabels = false;
    static inline bool s_showVelocity = false;
    static inline bool s_showAngularVelocity = false;
    static inline bool s_showPreStepVelocity = false;

    explicit zvaiCharacterViewer(const zvArrayBase<zvProcessContext*>& contexts);
    ~zvaiCharacterViewer() override;

    void init() override { addContextWorlds(this); }
    void worldAddedCallback(zvaiWorld* world) override { world->addListener(this); }
    void worldRemovedCallback(zvaiWorld* world) override { world->removeListener(this); }

    /// context is the world's zvaiWorld::CharacterStepCallbackContext.
    void preCharacterStepCallback(const void* context) override;
    void postCharacterStepCallback(const void* context) override;
    /// behaviors: see zvaiViewerBase::behaviorsOf.
    void stepCallback(zvaiWorld* world, zvUlong behaviors) override;

    /// Colour of character number i counted over all behaviours of a step; grows, never shrinks.
    zvArray<zvUint32> m_colors;
    zvPseudoRandomGenerator m_random;

private:
    void sendStep(const void* context, bool preStep);
    void drawCharacter(const zvaiBehavior& behavior, int bi, int k, int ci);
    void drawAngularArc(const zvaiCharacter& c, const zvVector4f& d);
};
