/*
 * Sets the avoidance defaults and keeps the table that splits avoidance effort between two types.
 * addPair appends records and getPairData scans for them; both pack the key the same way, so the
 * packing must change in both together.
 */
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>

#include <Ai/Pathfinding/Character/zvaiWarnOnce.h>

zvReal zvaiMovementProperties::getMaxAngularVelocity() const
{
    // The warning does not alter the result: the stored limit is returned for every constraint
    // type.
    if (m_kinematicConstraintType != CONSTRAINTS_LINEAR_AND_ANGULAR)
    {
        ZVAI_WARN_ONCE(0x148DE185, "zvaiMovementProperties::getMaxAngularVelocity is deprecated for kinematic "
                                   "constraint types other than CONSTRAINTS_LINEAR_AND_ANGULAR. ");
    }
    return m_maxAngularVelocity;
}

// No default is declared for the sidedness penalty. 1.0 weighs a change of
// passing side like the collision penalty (also 1.0): in a head-on approach
// the term is about the closing speed, the scale of the desirability, so an
// agent keeps its side unless the other side is clearly better.
zvaiAvoidanceProperties::zvaiAvoidanceProperties()
    : m_nearbyBoundariesSearchType(SEARCH_FLOOD_FILL), m_wallFollowingAngle(0.1f), m_dodgingPenalty(1.0f),
      m_velocityHysteresis(0.01f), m_sidednessChangingPenalty(1.0f), m_collisionPenalty(1.0f),
      m_penetrationPenalty(100.0f), m_maxNeighbors(16)
{
    m_localSensorAabb.setEmpty();
}

zvaiAvoidancePairProperties::zvaiAvoidancePairProperties(PairData* pairs, int numPairs)
{
    ZV_ASSERT(0x2B54A3E1, numPairs >= 0, "Array size and capacity must be non-negative.");
    if (numPairs > 0 && pairs != ZV_NULL)
    {
        // Size equals capacity, so the view starts full. The caller's records must outlive it.
        m_avoidancePairDataMap.setDataUserFree(pairs, numPairs, numPairs);
    }
}

void zvaiAvoidancePairProperties::addPair(zvUint16 typeA, zvUint16 typeB, zvReal weight)
{
    ZV_ASSERT(0x55678C15, weight >= 0.0f && weight <= 1.0f, "Weight must be between 0 and 1 inclusive");
    PairData existing;
    // A repeated pair would be appended yet never read, because getPairData stops at the first
    // match.
    ZV_ASSERT(0x31F04771, !getPairData(typeA, typeB, existing) && !getPairData(typeB, typeA, existing),
              "addPair should not be called more than once for a particular pair of avoidance types (in either "
              "order)");
    // addPair(1, 2, 0.3) stores key 0x00020001 with 0.3, then key 0x00010002 with 0.7.
    const PairData first = {(zvUint32(typeB) << 16) | typeA, weight, -0.4216f};
    // Equal types give the same key in both orders, so one record serves both agents: a weight of
    // 0.3 would make their shares sum to 0.6, not 1.
    if (typeA == typeB)
    {
        ZV_WARN_IF(weight != 0.5f, 0x2C86B12E,
                   "Setting a weight other than 0.5 between characters of the same type may cause oscillations or "
                   "collisions");
        m_avoidancePairDataMap.pushBack(first);
        return;
    }
    m_avoidancePairDataMap.pushBack(first);
    const PairData second = {(zvUint32(typeA) << 16) | typeB, 1.0f - weight, -0.4216f};
    m_avoidancePairDataMap.pushBack(second);
}

bool zvaiAvoidancePairProperties::getPairData(zvUint16 a, zvUint16 b, PairData& out) const
{
    // Widened before the shift, as a 16-bit type promotes to signed int and 0x8000 or above would
    // overflow it.
    const zvUint32 key = (zvUint32(b) << 16) | a;
    for (const PairData& pair : m_avoidancePairDataMap)
    {
        if (pair.m_key == key)
        {
            out = pair;
            return true;
        }
    }
    // No match leaves out untouched.
    return false;
}
