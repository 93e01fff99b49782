#pragma once

// The record of one AI-driven agent: where it stands and faces, how fast it
// moves, the face it is on, its size, how it searches paths and how it
// avoids others. Behaviours decide where it goes; the character step writes
// velocity, forward and avoidance state back. Every write of a position,
// velocity or forward vector is checked.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiAstarCostModifier;
class zvaiAstarEdgeFilter;
class zvaiSpatialQueryHitFilter;
class zvaiLocalSteeringFilter;
class zvaiAvoidanceProperties;
class zvaiWorld;

/// Range factor of the avoidance sensor, shrunk while there are more neighbours than wanted.
struct zvaiAdaptiveRanger
{
    zvaiAdaptiveRanger() : m_curRange(1.0f) {}
    void update(int maxNeighbors, int numNeighbors);

    zvReal m_curRange;
};

class zvaiCharacter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiCharacter)

    enum State
    {
        STATE_NEEDS_NEW_PATH = 0,
        STATE_FOLLOWING_PATH = 1,
        STATE_SLOWING_TO_GOAL = 2,
        STATE_GOAL_REACHED = 3,
        STATE_PATH_FAILED = 4,
        STATE_WANDERED_OFF_PATH = 5,
        STATE_REPATHING_INCOMPLETE_PATH = 6,
        STATE_MANUAL_CONTROL = 7
    };

    enum AvoidanceEnabledMaskBits
    {
        AVOID_NONE = 0,
        AVOID_BOUNDARIES = 1,
        AVOID_CHARACTERS = 2,
        AVOID_OBSTACLES = 4,
        AVOID_ALL = 7
    };

    enum AvoidanceState
    {
        AVOIDANCE_SUCCESS = 0,
        AVOIDANCE_FAILURE = 1
    };

    /// The defaults fail validation on purpose: up, radius, speed and properties must be given.
    struct Cinfo
    {
        Cinfo();

        zvVector4f m_initialPosition;
        zvVector4f m_initialForward;
        zvVector4f m_up;
        /// Metres per second, >= 0; -1 means not set.
        zvReal m_desiredSpeed;
        zvaiAvoidanceProperties* m_avoidanceProperties;
        /// Metres, >= 0; -1 means not set.
        zvReal m_radius;
        /// Exactly one bit.
        zvUint32 m_layer;
        zvUlong m_userData;
    };

    class BehaviorListener
    {
    public:
        enum FailureCause
        {
            FAILURE_CAUSE_UNKNOWN = 0
        };

        /// The character reached a user edge; section indices index the world's streaming collection.
        struct UserEdgeEntry
        {
            UserEdgeEntry();

            /// The entry point in world space. A section index outside the collection, a section without
            /// an instance or (for the exit points) an edge transform that does not invert gives zero.
            void getEntryPointWorld(zvVector4f& pointOut) const;
            /// The entry point carried into the exit section's space by the inverse edge transform.
            void getExitPointLocal(zvVector4f& pointOut) const;
            void getExitPointWorld(zvVector4f& pointOut) const;
            void getStartPoint(zvVector4f& pointOut) const { getEntryPointWorld(pointOut); }
            void getEndPointLocal(zvVector4f& pointOut) const { getExitPointLocal(pointOut); }
            void getEndPoint(zvVector4f& pointOut) const { getExitPointWorld(pointOut); }
            void getStartDirection(zvVector4f& directionOut) const;
            void getEndDirectionLocal(zvVector4f& directionOut) const;
            void getEndDirection(zvVector4f& directionOut) const;

            zvInt32 m_entrySectionId;
            zvVector4f m_entryPoint;
            const zvUint32* m_entryDataPtr;
            zvInt32 m_exitSectionId;
            /// Zero when the producer did not compute one.
            zvVector4f m_edgeDirection;
            zvMatrix4f m_exitToEntryTransform;
            const zvaiWorld* m_world;
        };

        virtual ~BehaviorListener() {}
    };

    explicit zvaiCharacter(const Cinfo& cinfo);
    /// The copy starts without an edge filter.
    zvaiCharacter(const zvaiCharacter& other);
    explicit zvaiCharacter(zvFinishFlag);
    ~zvaiCharacter() override;
    const zvClass* getReflectedClass() const override;
    zvaiCharacter& operator=(const zvaiCharacter&) = delete;

    ZV_FORCE_INLINE const zvVector4f& getPosition() const { return m_position; }
    void setPosition(const zvVector4f& position);
    ZV_FORCE_INLINE const zvVector4f& getLinearVelocity() const { return m_velocity; }
    /// Keeps the w component of the stored velocity.
    void setLinearVelocity(const zvVector4f& velocity);
    /// Deprecated (warns once) unless the constraint type is CONSTRAINTS_LINEAR_AND_ANGULAR.
    const zvVector4f& getForward() const;
    void setForward(const zvVector4f& forward);
    /// Deprecated: the w component of the velocity.
    zvReal getAngularVelocity() const;
    ZV_FORCE_INLINE const zvVector4f& getUp() const { return m_up; }

    void setCostModifier(zvaiAstarCostModifier* costModifier);
    void setEdgeFilter(zvaiAstarEdgeFilter* edgeFilter);
    void setHitFilter(zvaiSpatialQueryHitFilter* hitFilter);
    void setSteeringFilter(zvaiLocalSteeringFilter* steeringFilter);
    void setAvoidanceProperties(zvaiAvoidanceProperties* properties);
    ZV_FORCE_INLINE zvaiAstarCostModifier* getCostModifier() const { return m_costModifier; }
    ZV_FORCE_INLINE zvaiAstarEdgeFilter* getEdgeFilter() const { return m_edgeFilter; }
    ZV_FORCE_INLINE zvaiSpatialQueryHitFilter* getHitFilter() const { return m_hitFilter; }
    ZV_FORCE_INLINE zvaiLocalSteeringFilter* getSteeringFilter() const { return m_steeringFilter; }
    ZV_FORCE_INLINE const zvaiAvoidanceProperties* getAvoidanceProperties() const { return m_avoidanceProperties; }

    ZV_FORCE_INLINE zvaiPackedKey getCurrentNavMeshFace() const { return m_currentNavMeshFace; }
    ZV_FORCE_INLINE void setCurrentNavMeshFace(zvaiPackedKey key) { m_currentNavMeshFace = key; }
    ZV_FORCE_INLINE State getState() const { return State(m_state); }
    ZV_FORCE_INLINE void setState(State state) { m_state = state; }
    ZV_FORCE_INLINE zvUint8 getAvoidanceEnabledMask() const { return m_avoidanceEnabledMask; }
    ZV_FORCE_INLINE void setAvoidanceEnabledMask(zvUint8 mask) { m_avoidanceEnabledMask = mask; }
    ZV_FORCE_INLINE zvUint32 getAgentFilterInfo() const { return m_agentFilterInfo; }
    ZV_FORCE_INLINE void setAgentFilterInfo(zvUint32 info) { m_agentFilterInfo = info; }
    ZV_FORCE_INLINE zvReal getRadius() const { return m_radius; }
    ZV_FORCE_INLINE void setRadius(zvReal radius) { m_radius = radius; }
    ZV_FORCE_INLINE zvUint32 getLayer() const { return m_layer; }
    ZV_FORCE_INLINE void setLayer(zvUint32 layer) { m_layer = layer; }

    /// World box of the avoidance sensor, scaled horizontally by the range factor.
    void getSensorAabb(zvAabb& aabbOut) const;
    void updateAdaptiveRange(int numNeighbors);
    void updateAvoidanceState(AvoidanceState result);

    zvUlong m_userData;
    zvVector4f m_position;
    zvVector4f m_forward;
    /// Linear velocity in xyz; w holds the deprecated angular velocity.
    zvVector4f m_velocity;
    zvVector4f m_up;
    zvaiPackedKey m_currentNavMeshFace;
    zvReal m_radius;
    zvReal m_desiredSpeed;
    zvaiAdaptiveRanger m_adaptiveRanger;
    zvaiAstarCostModifier* m_costModifier;
    zvaiAstarEdgeFilter* m_edgeFilter;
    zvaiSpatialQueryHitFilter* m_hitFilter;
    zvaiLocalSteeringFilter* m_steeringFilter;
    zvUint32 m_agentFilterInfo;
    zvaiAvoidanceProperties* m_avoidanceProperties;
    /// Running average of avoidance failures, in [0, 1].
    zvReal m_avoidanceState;
    zvUint32 m_agentPriority;
    zvUint16 m_avoidanceType;
    zvUint8 m_avoidanceEnabledMask;
    zvUint32 m_state;
    /// Borrowed.
    zvArray<BehaviorListener*> m_behaviorListeners;
    zvUint32 m_layer;

private:
    void validateConstruction(const Cinfo& cinfo);
};
