/*
 * Keeps the state of one path-following character: its motion, its nav mesh face, its avoidance
 * settings and the filters it shares with others by reference count. Construction checks the
 * settings and reports bad ones but neither corrects nor rejects them, so later methods cope with
 * missing avoidance properties themselves. The neighbour count and the avoidance results feed back
 * into a sensor range and a running failure measure, and the range scales the sensor box. The rest
 * converts a user edge's entry data between the spaces of the entry section, the exit section and
 * the world.
 */
#include <Ai/Pathfinding/Character/zvaiCharacter.h>

#include <Ai/Pathfinding/Astar/CostModifier/zvaiAstarCostModifier.h>
#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringFilter.h>
#include <Ai/Pathfinding/Character/zvaiWarnOnce.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>

#include <bit>
#include <cmath>

namespace
{
    // Tests the squared length, so the length itself may be off by only about 0.00005: 1.00004
    // passes and 1.0001 does not.
    bool isNormalized3(const zvVector4f& v)
    {
        return v.isOk<3>() && std::fabs(v.lengthSquared<3>().getReal() - 1.0f) < 0.0001f;
    }

    bool isZero3(const zvVector4f& v)
    {
        return v.getComponent<0>() == 0.0f && v.getComponent<1>() == 0.0f && v.getComponent<2>() == 0.0f;
    }

    // A character without properties counts as not angular-constrained, so the forward accessors
    // warn for it too.
    bool isAngularConstrained(const zvaiAvoidanceProperties* properties)
    {
        return properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                            zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    }

    template <typename T> void replaceReference(T*& slot, T* object)
    {
        // The new reference is taken before the old one is dropped. If both are the same object
        // and the slot holds its last reference, the other order would destroy it before it is
        // stored again.
        if (object != ZV_NULL)
            object->addReference();
        if (slot != ZV_NULL)
            slot->removeReference();
        slot = object;
    }

    template <typename T> void addReferenceIfSet(T* object)
    {
        if (object != ZV_NULL)
            object->addReference();
    }

    template <typename T> void releaseIfSet(T*& slot)
    {
        // An object of the same loaded block is not counted and may already be cleaned up with it.
        if (slot != ZV_NULL && zvReferencedObject::isCounted(slot))
            slot->removeReference();
        slot = ZV_NULL;
    }

    /// The section's transform; identity, after a report, for an index outside the collection
    /// or a slot without a mesh.
    const zvTransformf& sectionTransform(const zvaiWorld* world, int sectionIndex)
    {
        const zvaiStreamingCollection* collection = world != ZV_NULL ? world->m_streamingCollection : ZV_NULL;
        // Without a world or collection the count is 0, so no index is in range and the collection
        // is not dereferenced below.
        const int numSections = collection != ZV_NULL ? collection->getNumInstanceInfos() : 0;
        const bool inRange = sectionIndex >= 0 && sectionIndex < numSections;
        ZV_ASSERT(0x5D4D3124, inRange, "sectionIndex >= 0 && sectionIndex < numSections");
        if (inRange)
        {
            if (const zvaiNavMeshInstance* instance = collection->getInstanceAt(sectionIndex))
                return instance->getReferenceFrame().getTransform();
            ZV_ASSERT(0x5D4D3125, false, "Section has no nav mesh instance loaded");
        }
        return zvTransformf::getIdentity();
    }

    /// The section's local-to-world transform; null when the index lies outside the collection
    /// (reported) or the slot holds no instance.
    const zvTransformf* sectionTransformOrNull(const zvaiWorld* world, int i)
    {
        const zvaiStreamingCollection* collection = world != ZV_NULL ? world->m_streamingCollection : ZV_NULL;
        const int size = collection != ZV_NULL ? collection->getNumInstanceInfos() : 0;
        // Only an index out of range is reported; an empty slot gives null silently, and the
        // callers turn null into a zero point.
        if (i < 0 || i >= size)
        {
            ZV_ASSERT(0x264718F3, false, "i >= 0 && i < m_size");
            return ZV_NULL;
        }
        const zvaiNavMeshInstance* instance = collection->getInstanceAt(i);
        return instance != ZV_NULL ? &instance->getReferenceFrame().getTransform() : ZV_NULL;
    }

    /// The inverse of the edge transform applied to v (w = 1 for a point, 0 for a direction);
    /// v itself, after a report, when the transform does not invert.
    void applyInverseEdgeTransform(const zvMatrix4f& edgeTransform, const zvVector4f& v, bool isPoint, zvVector4f& out)
    {
        zvMatrix4f inverse;
        if (inverse.setInverse(edgeTransform, 0.001f).isFailure())
        {
            ZV_ASSERT(0x5D4D3126, false, "Edge transform cannot be inverted");
            out = v;
            return;
        }
        // The weight of the translation column: a point is moved by it, a direction is only turned
        // and scaled. The result's w is then set to the same value, whatever the columns held
        // there.
        const zvSimdReal w(isPoint ? 1.0f : 0.0f);
        out.setMul(inverse.getColumn<0>(), v.getX());
        out.addMul(inverse.getColumn<1>(), v.getY());
        out.addMul(inverse.getColumn<2>(), v.getZ());
        out.addMul(inverse.getColumn<3>(), w);
        out.setW(w);
    }

    // Reports only. A zero direction still goes through the caller's transform and comes out as
    // zero.
    void checkDirection(const zvVector4f& direction)
    {
        ZV_ASSERT(0x5D4D3123, !isZero3(direction),
                  "Can't calculate edge direction. N.B. zvaiPathFollowingBehavior does not output edge directions.");
    }
} // namespace

// Adjusts the range so that the neighbour count stays near the maximum, with a dead band of a
// quarter on each side to keep it from swinging. For a maximum of 8 the quarter is 2: up to 5
// neighbours widen the range, 6 to 10 leave it, and 11 or more narrow it.
void zvaiAdaptiveRanger::update(int maxNeighbors, int numNeighbors)
{
    const int quarter = int(zvUint32(maxNeighbors) >> 2);
    if (maxNeighbors - numNeighbors > quarter)
    {
        m_curRange *= 1.05f;
        if (m_curRange > 1.0f)
            m_curRange = 1.0f;
    }
    else if (numNeighbors - maxNeighbors > quarter)
    {
        // About 1 / 1.05, so one step down undoes one step up. The range is capped at 1, the full
        // size of the sensor box.
        m_curRange *= 0.952381f;
    }
}

// Speed, radius and up start at values the constructor's checks reject, so a field the caller
// forgot is reported. The zero forward is the expected value for characters that are not
// angular-constrained.
zvaiCharacter::Cinfo::Cinfo()
    : m_desiredSpeed(-1.0f), m_avoidanceProperties(ZV_NULL), m_radius(-1.0f), m_layer(1), m_userData(0)
{
    m_initialPosition.setZero();
    m_initialForward.setZero();
    m_up.setZero();
}

// Takes its own reference on the avoidance properties; the caller keeps its own. The face starts
// invalid and has to be set before anything that depends on it, such as crossing a user edge, can
// work. The checks run last because they read the finished members.
zvaiCharacter::zvaiCharacter(const Cinfo& cinfo)
    : m_userData(cinfo.m_userData), m_position(cinfo.m_initialPosition), m_forward(cinfo.m_initialForward),
      m_up(cinfo.m_up), m_currentNavMeshFace(ZVAI_INVALID_PACKED_KEY), m_radius(cinfo.m_radius),
      m_desiredSpeed(cinfo.m_desiredSpeed), m_costModifier(ZV_NULL), m_edgeFilter(ZV_NULL), m_hitFilter(ZV_NULL),
      m_steeringFilter(ZV_NULL), m_agentFilterInfo(0), m_avoidanceProperties(cinfo.m_avoidanceProperties),
      m_avoidanceState(0.0f), m_agentPriority(1), m_avoidanceType(1), m_avoidanceEnabledMask(AVOID_ALL),
      m_state(STATE_GOAL_REACHED), m_layer(cinfo.m_layer)
{
    m_velocity.setZero();
    addReferenceIfSet(m_avoidanceProperties);
    validateConstruction(cinfo);
}

zvaiCharacter::zvaiCharacter(const zvaiCharacter& other)
    : zvReferencedObject(), m_userData(other.m_userData), m_position(other.m_position), m_forward(other.m_forward),
      m_velocity(other.m_velocity), m_up(other.m_up), m_currentNavMeshFace(other.m_currentNavMeshFace),
      m_radius(other.m_radius), m_desiredSpeed(other.m_desiredSpeed), m_adaptiveRanger(other.m_adaptiveRanger),
      m_costModifier(other.m_costModifier), m_edgeFilter(ZV_NULL), m_hitFilter(other.m_hitFilter),
      m_steeringFilter(other.m_steeringFilter), m_agentFilterInfo(other.m_agentFilterInfo),
      m_avoidanceProperties(other.m_avoidanceProperties), m_avoidanceState(other.m_avoidanceState),
      m_agentPriority(other.m_agentPriority), m_avoidanceType(other.m_avoidanceType),
      m_avoidanceEnabledMask(other.m_avoidanceEnabledMask), m_state(other.m_state),
      m_behaviorListeners(other.m_behaviorListeners), m_layer(other.m_layer)
{
    // The copy shares these objects with the source, so each needs a reference of its own to match
    // the release in the destructor. The edge filter slot starts null and has nothing to count.
    addReferenceIfSet(m_costModifier);
    addReferenceIfSet(m_hitFilter);
    addReferenceIfSet(m_steeringFilter);
    addReferenceIfSet(m_avoidanceProperties);
}

// The two run-time filters and the listeners are not stored; a loaded character starts without them.
zvaiCharacter::zvaiCharacter(zvFinishFlag) : m_hitFilter(ZV_NULL), m_steeringFilter(ZV_NULL) {}

zvaiCharacter::~zvaiCharacter()
{
    m_behaviorListeners.clearAndDeallocate();
    releaseIfSet(m_avoidanceProperties);
    releaseIfSet(m_steeringFilter);
    releaseIfSet(m_hitFilter);
    releaseIfSet(m_edgeFilter);
    releaseIfSet(m_costModifier);
}

// Each check reports or warns and then carries on; the character keeps the values it was given.
// The setters do not run these checks again.
void zvaiCharacter::validateConstruction(const Cinfo& cinfo)
{
    ZV_ASSERT(0x6CF861EE, m_position.isOk<3>(), "Character initital position is invalid");
    ZV_ASSERT(0x6CF861EF, m_forward.isOk<3>(), "Character initital forward vector is invalid");
    ZV_ASSERT(0x7D8D1A71, m_avoidanceProperties != ZV_NULL, "Avoidance properties not specified");

    // The forward and sensor checks read the properties; without them only the report above stands.
    if (m_avoidanceProperties != ZV_NULL)
    {
        if (isAngularConstrained(m_avoidanceProperties))
        {
            ZV_ASSERT(0x28610D00, isNormalized3(m_forward),
                      "Initial forward vector is not normalized. Did you forget to set it?");
        }
        else if (!isZero3(m_forward))
        {
            ZVAI_WARN_ONCE(0x28610D10, "You should not set an initial forward vector for characters with kinematic "
                                       "constraint types other than CONSTRAINTS_LINEAR_AND_ANGULAR.");
        }
    }

    ZV_ASSERT(0x4C29845A, m_up.isOk<3>(), "Character initital up vector is invalid");
    ZV_ASSERT(0x59FBCA55, isNormalized3(m_up), "Initial up vector is not normalized. Did you forget to set it?");
    ZV_ASSERT(0x68B9314A, cinfo.m_radius >= 0.0f, "character radius not set");
    ZV_ASSERT(0x6ABC77B4, cinfo.m_desiredSpeed >= 0.0f, "character speed not set");

    if (m_avoidanceProperties != ZV_NULL)
    {
        const zvaiMovementProperties& movement = m_avoidanceProperties->m_movementProperties;
        const zvReal limit = movement.getTurnVelocityLimit();
        // The turn velocity limit has to lie between the minimum and maximum velocity, both ends
        // included.
        ZV_ASSERT(0x538AC4F7, movement.m_minVelocity <= limit && limit <= movement.m_maxVelocity,
                  "zvaiAvoidanceSolver::MovementProperties::m_maxTurnVelocity out of range. Recommeneded values are "
                  "between 50% and 80% of maximum velocity.");

        const zvAabb& box = m_avoidanceProperties->m_localSensorAabb;
        ZV_ASSERT(0x7059B48E, box.m_min.less(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>(),
                  "Character AABBs must have larger m_max than m_min.");
        zvVector4f mn, mx, centre;
        // Removes the part along up from both corners, so the centring and size checks look only
        // at the box's extent across the ground. For up = (0,0,1), a box from (-5,-5,-1) to
        // (5,5,2) becomes (-5,-5,0) to (5,5,0), and its uneven height does not matter.
        mn.setSubMul(box.m_min, m_up, box.m_min.dot<3>(m_up));
        mx.setSubMul(box.m_max, m_up, box.m_max.dot<3>(m_up));
        centre.setSub(mx, mn);
        centre.mul(zvSimdReal(0.5f));
        centre.add(mn);
        centre.setAbs(centre);
        // The midpoint may be off by up to 0.25 in each lane. A box from x = -5 to x = 6 has its
        // midpoint at 0.5 and warns.
        if (!centre.allLessEqual3(zvSimdReal(0.25f)))
        {
            ZVAI_WARN_ONCE(0x442A7FAC, "Character AABB is not centered around the character.");
        }
        // Compares the character's diameter with the distance to the flattened minimum corner. For
        // the corner (-5,-5,0) that is about 7.07, so a radius of 3 passes with 6 and a radius of
        // 4 warns with 8.
        if (2.0f * m_radius > mn.length<3>().getReal())
        {
            ZVAI_WARN_ONCE(0x442A7FAD, "Character AABB is very small. Collision avoidance may not be possible.");
        }
    }

    // Exactly one bit may be set: layer 4 passes, while 0 and 3 are both reported.
    ZV_ASSERT(0x5687F793, std::popcount(m_layer) == 1, "Character must belong to exactly one layer.");
}

// An invalid position is reported but still stored. The nav mesh face is left as it was, so a
// caller that moves the character to another face has to set that too.
void zvaiCharacter::setPosition(const zvVector4f& position)
{
    ZV_ASSERT(0x30FA05E0, position.isOk<3>(), "Character position is invalid");
    m_position = position;
}

void zvaiCharacter::setLinearVelocity(const zvVector4f& velocity)
{
    ZV_ASSERT(0x30FA05E2, velocity.isOk<3>(), "Character linear velocity is invalid");
    // Writes three lanes only, because the fourth holds the angular velocity that
    // getAngularVelocity() returns. Assigning the whole vector would overwrite it.
    m_velocity.setXYZ(velocity);
}

const zvVector4f& zvaiCharacter::getForward() const
{
    if (!isAngularConstrained(m_avoidanceProperties))
    {
        ZVAI_WARN_ONCE(0x5A5A3205, "zvaiCharacter::getForward() is deprecated for characters whose kinematic "
                                   "constraint type is not CONSTRAINTS_LINEAR_AND_ANGULAR, and will cause an "
                                   "assertion for these characters in a future release. You should not get or set "
                                   "the forward vector for characters whose constraint type is not "
                                   "CONSTRAINTS_LINEAR_AND_ANGULAR.");
    }
    return m_forward;
}

void zvaiCharacter::setForward(const zvVector4f& forward)
{
    if (!isAngularConstrained(m_avoidanceProperties))
    {
        ZVAI_WARN_ONCE(0x5A5A3206, "zvaiCharacter::setForward() is deprecated for characters whose kinematic "
                                   "constraint type is not CONSTRAINTS_LINEAR_AND_ANGULAR, and will cause an "
                                   "assertion for these characters in a future release. You should not get or set "
                                   "the forward vector for characters whose constraint type is not "
                                   "CONSTRAINTS_LINEAR_AND_ANGULAR.");
    }
    ZV_ASSERT(0x30FA05E3, forward.isOk<3>(), "Character forward vector is invalid");
    ZV_ASSERT(0x30FA05E4, std::fabs(forward.lengthSquared<3>().getReal() - 1.0f) < 0.0001f,
              "Character forward vector is not normalized");
    m_forward = forward;
}

zvReal zvaiCharacter::getAngularVelocity() const
{
    ZVAI_WARN_ONCE(0x5A5A3200, "zvaiCharacter::getAngularVelocity() is deprecated and will be removed in a future "
                               "release. Use getForward() for angular-constrained characters, and do not read/write "
                               "forward-vector information for other characters.");
    return m_velocity.getComponent<3>();
}

void zvaiCharacter::setCostModifier(zvaiAstarCostModifier* costModifier)
{
    // Null is allowed here and in the setters below: it drops the old object and leaves the slot
    // empty. The character holds its own reference on what it is given.
    replaceReference(m_costModifier, costModifier);
}
void zvaiCharacter::setEdgeFilter(zvaiAstarEdgeFilter* edgeFilter)
{
    replaceReference(m_edgeFilter, edgeFilter);
}
void zvaiCharacter::setHitFilter(zvaiSpatialQueryHitFilter* hitFilter)
{
    replaceReference(m_hitFilter, hitFilter);
}
void zvaiCharacter::setSteeringFilter(zvaiLocalSteeringFilter* steeringFilter)
{
    replaceReference(m_steeringFilter, steeringFilter);
}
void zvaiCharacter::setAvoidanceProperties(zvaiAvoidanceProperties* properties)
{
    replaceReference(m_avoidanceProperties, properties);
}

// The world-space box around the character's position: the local box scaled by the adaptive range,
// then moved. It is not turned with the character's forward.
void zvaiCharacter::getSensorAabb(zvAabb& aabbOut) const
{
    // A character built without properties (reported then) senses nothing beyond its position.
    if (m_avoidanceProperties == ZV_NULL)
    {
        aabbOut.m_min = m_position;
        aabbOut.m_max = m_position;
        return;
    }
    const zvAabb& local = m_avoidanceProperties->m_localSensorAabb;
    zvVector4f scale;
    scale.setAll(m_adaptiveRanger.m_curRange);
    // Taking the larger of range and up in each lane keeps the box's full height while its sides
    // shrink. With range 0.5 and up = (0,0,1) the scale is (0.5,0.5,1).
    scale.setMax(scale, m_up);
    aabbOut.m_min.setMul(local.m_min, scale);
    aabbOut.m_min.add(m_position);
    aabbOut.m_max.setMul(local.m_max, scale);
    aabbOut.m_max.add(m_position);
}

void zvaiCharacter::updateAdaptiveRange(int numNeighbors)
{
    // The neighbour maximum comes from the properties; without them the range stays as it is.
    if (m_avoidanceProperties == ZV_NULL)
        return;
    m_adaptiveRanger.update(m_avoidanceProperties->m_maxNeighbors, numNeighbors);
}

// A running average of failures that stays between 0 and about 1, with recent results weighing
// most. From 0, three failures in a row give 0.1, 0.19 and 0.271; a success after that lowers it
// to about 0.244.
void zvaiCharacter::updateAvoidanceState(AvoidanceState result)
{
    m_avoidanceState = 0.9f * m_avoidanceState + (result == AVOIDANCE_FAILURE ? 0.100000024f : 0.0f);
}

// Section ids of -1 and a null world lie outside any collection, so asking an unfilled entry for a
// world-space point reports and gives zero.
zvaiCharacter::BehaviorListener::UserEdgeEntry::UserEdgeEntry()
    : m_entrySectionId(-1), m_entryDataPtr(ZV_NULL), m_exitSectionId(-1), m_world(ZV_NULL)
{
    m_entryPoint.setZero();
    m_edgeDirection.setZero();
    m_exitToEntryTransform.setIdentity();
}

void zvaiCharacter::BehaviorListener::UserEdgeEntry::getEntryPointWorld(zvVector4f& pointOut) const
{
    const zvTransformf* transform = sectionTransformOrNull(m_world, m_entrySectionId);
    // Zero is the answer for a missing section, and callers cannot tell it from a real point at
    // the origin.
    if (transform == ZV_NULL)
    {
        pointOut.setZero();
        return;
    }
    pointOut.setTransformedPos(*transform, m_entryPoint);
}

// The stored transform leads from exit to entry, so its inverse takes the entry point to the exit
// side, in the exit section's space. If the transform only shifts by (10,0,0), the entry point
// (12,1,0) gives the exit point (2,1,0). A transform that does not invert gives zero.
void zvaiCharacter::BehaviorListener::UserEdgeEntry::getExitPointLocal(zvVector4f& pointOut) const
{
    zvMatrix4f inverse;
    if (inverse.setInverse(m_exitToEntryTransform, 0.001f).isFailure())
    {
        pointOut.setZero();
        return;
    }
    // All four lanes: an affine matrix gives w = 1.
    pointOut.setMul(inverse.getColumn<0>(), m_entryPoint.getX());
    pointOut.addMul(inverse.getColumn<1>(), m_entryPoint.getY());
    pointOut.addMul(inverse.getColumn<2>(), m_entryPoint.getZ());
    pointOut.add(inverse.getColumn<3>());
}

void zvaiCharacter::BehaviorListener::UserEdgeEntry::getExitPointWorld(zvVector4f& pointOut) const
{
    zvMatrix4f inverse;
    // Tested here although getExitPointLocal inverts the matrix again: that method answers a
    // failure with zero, which the section transform would turn into the section's origin instead
    // of a world-space zero.
    if (inverse.setInverse(m_exitToEntryTransform, 0.001f).isFailure())
    {
        pointOut.setZero();
        return;
    }
    const zvTransformf* transform = sectionTransformOrNull(m_world, m_exitSectionId);
    if (transform == ZV_NULL)
    {
        pointOut.setZero();
        return;
    }
    zvVector4f local;
    getExitPointLocal(local);
    pointOut.setTransformedPos(*transform, local);
}

void zvaiCharacter::BehaviorListener::UserEdgeEntry::getStartDirection(zvVector4f& directionOut) const
{
    checkDirection(m_edgeDirection);
    // Only the rotation applies, as a direction has no position. A section that cannot be found
    // counts as identity, which leaves the direction in local space.
    directionOut.setRotatedDir(sectionTransform(m_world, m_entrySectionId).getRotation(), m_edgeDirection);
}

void zvaiCharacter::BehaviorListener::UserEdgeEntry::getEndDirectionLocal(zvVector4f& directionOut) const
{
    checkDirection(m_edgeDirection);
    // Passed as a direction, so the edge transform's translation drops out. If the transform does
    // not invert, the entry-side direction comes back unchanged, unlike the exit points, which
    // become zero.
    applyInverseEdgeTransform(m_exitToEntryTransform, m_edgeDirection, false, directionOut);
}

// Goes through two spaces: the inverse edge transform brings the direction to the exit section,
// then that section's rotation brings it to the world. The length is not normalized again, so any
// scale in the edge transform stays in the result.
void zvaiCharacter::BehaviorListener::UserEdgeEntry::getEndDirection(zvVector4f& directionOut) const
{
    zvVector4f local;
    getEndDirectionLocal(local);
    directionOut.setRotatedDir(sectionTransform(m_world, m_exitSectionId).getRotation(), local);
}
