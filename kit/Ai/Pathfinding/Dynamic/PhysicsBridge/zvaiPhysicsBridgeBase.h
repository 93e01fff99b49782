#pragma once

// What every physics integration shares: the AI world its bodies become
// obstacles in, the offset from physics space to AI space, and which kinds
// of body get silhouette and obstacle generators.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiWorld;

class zvaiPhysicsBridgeBase : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiPhysicsBridgeBase)

    enum BodyTypeFlagBits
    {
        BODY_TYPE_DYNAMIC = 1,
        BODY_TYPE_KEYFRAMED = 2,
        BODY_TYPE_FIXED = 4,
        /// Every body that can move.
        BODY_TYPE_MOVABLE = BODY_TYPE_DYNAMIC | BODY_TYPE_KEYFRAMED
    };

    /// Holds a reference on the AI world, so the physics world can still take
    /// its bodies' generators out of it after the caller has let it go.
    explicit zvaiPhysicsBridgeBase(zvaiWorld* aiWorld);
    /// Runs after a derived bridge has taken its generators away.
    ~zvaiPhysicsBridgeBase() override;

    /// Added to every position read from a body.
    const zvVector4f& getWorldOffset() const { return m_worldOffset; }
    void setWorldOffset(const zvVector4f& offset) { m_worldOffset = offset; }

    zvaiWorld* m_aiWorld;
    zvVector4f m_worldOffset;
    /// BodyTypeFlagBits of the bodies that get a silhouette generator, and of those that get an obstacle generator.
    zvUint32 m_silhouetteBodyTypes;
    zvUint32 m_obstacleBodyTypes;
};
