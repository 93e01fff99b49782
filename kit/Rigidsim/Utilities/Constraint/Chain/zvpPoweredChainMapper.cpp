/*
 * Searches a path and builds a powered chain for each pair of end bodies, then indexes the results
 * by source constraint. During creation each chain link is noted as a placement and counted per
 * source constraint; the counts then become consecutive ranges of m_targets. The setters and
 * getMotors take a link index, walk that link's range and work directly on the chains' records.
 * Targets hold record positions, so inserting, removing or reordering records in a mapped chain
 * would make them point at the wrong link.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainSearch.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

namespace
{
    typedef zvpConstraintInstance Instance;
    typedef zvpPoweredChainData::ConstraintInfo ChainLink;

    /// One place of a link in a chain, in the order create meets them.
    struct Placement
    {
        zvpPoweredChainData* m_chain;
        int m_infoIndex;
        // Index into the constraint list, and so into m_links as well.
        int m_link;
    };

    /// The target's link record; null, after the assertion, when the target is not a link of a powered chain.
    ChainLink* chainLink(const zvpPoweredChainMapper::Target& target, zvUint32 id, const char* message)
    {
        zvpPoweredChainData* chain = target.m_chain;
        // The order of the tests matters: the pointer is checked before the type is read, and the
        // index before the record is addressed.
        const bool valid = chain != ZV_NULL && chain->getType() == zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN &&
                           target.m_infoIndex >= 0 && target.m_infoIndex < chain->m_infos.getSize();
        ZV_ASSERT(id, valid, message);
        return valid ? &chain->m_infos[target.m_infoIndex] : ZV_NULL;
    }

    /// False, reported, for a link index outside the links or a motor index outside 0 to 2.
    bool checkIndices(const zvpPoweredChainMapper& mapper, int linkIndex, int motorIndex)
    {
        const int numLinks = mapper.m_links.getSize();
        if (linkIndex < 0 || linkIndex >= numLinks)
        {
            ZV_ASSERT(0x2C62B004, false,
                      "Link index " << linkIndex << " is outside the mapper's " << numLinks << " links.");
            return false;
        }
        if (motorIndex < 0 || motorIndex > 2)
        {
            ZV_ASSERT(0x2C62B005, false, "Motor index " << motorIndex << " is outside 0 to 2.");
            return false;
        }
        return true;
    }

    /// func on the link record of every target of the link, in target order.
    template <class FUNC>
    void forEachLinkRecord(zvpPoweredChainMapper& mapper, int linkIndex, zvUint32 id, const char* message,
                           const FUNC& func)
    {
        // A target that fails the check is passed over and the rest still get func. A link on no
        // chain has an empty range, so func does not run.
        const zvpPoweredChainMapper::LinkInfo& link = mapper.m_links[linkIndex];
        for (int t = link.m_firstTargetIdx; t < link.m_firstTargetIdx + link.m_numTargets; ++t)
            if (ChainLink* record = chainLink(mapper.m_targets[t], id, message))
                func(*record);
    }
} // namespace

zvpPoweredChainMapper::~zvpPoweredChainMapper()
{
    // The targets need no release, as they hold plain pointers to data owned by the chains.
    for (LinkInfo& link : m_links)
        if (link.m_limitConstraint != ZV_NULL)
            link.m_limitConstraint->removeReference();
    for (zvpConstraintChainInstance* chain : m_chains)
        chain->removeReference();
}

zvpPoweredChainMapper* zvpPoweredChainMapper::create(const Config& config, const zvArray<Instance*>& constraints,
                                                     const zvArray<ChainEndpoints>& pairs, zvArray<Instance*>* unlinked)
{
    zvpPoweredChainMapper* mapper = new zvpPoweredChainMapper();
    const int numLinks = constraints.getSize();
    // A found path holds constraint pointers; this map turns them back into list indices.
    zvPointerMap<const Instance*, int> linkOf;
    linkOf.reserve(numLinks);
    for (int i = 0; i < numLinks; ++i)
        linkOf.insert(constraints[i], i);
    mapper->m_links.setSize(numLinks);
    // The target count has to start at zero because the placement pass below uses it as its write
    // position. The totals are gathered separately in counts.
    for (LinkInfo& link : mapper->m_links)
        link = {0, 0, ZV_NULL};

    zvArray<int> counts;
    counts.setSize(numLinks);
    for (int& count : counts)
        count = 0;
    zvArray<Placement> placements;
    zvArray<zvpEntity*> pathEntities;
    zvArray<Instance*> path;
    // The list is numbered once for all the pairs' searches.
    zvpConstraintChainSearch search(constraints);
    for (const ChainEndpoints& pair : pairs)
    {
        if (search.find(pair.m_start, pair.m_end, pathEntities, path).isFailure())
        {
            ZV_WARN(0xABBAAA88, "Cannot find a chain of constraints linking one of the entity pairs.");
            // The destructor releases the chains and limit constraints gathered so far, so this
            // one release is enough at each failure exit.
            mapper->removeReference();
            return ZV_NULL;
        }
        zvpConstraintChainInstance* chain = zvpConstraintChainUtil::buildPoweredChain(path, config.m_duplicateMotors);
        if (chain == ZV_NULL)
        {
            ZV_WARN(0xABBADDAA, "Failed to build a chain.");
            mapper->removeReference();
            return ZV_NULL;
        }
        // The mapper takes over the builder's reference at once, so the failure exits below
        // release this chain too.
        mapper->m_chains.pushBack(chain);
        if (chain->getData()->getType() != zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN)
        {
            ZV_WARN(0xABBA9D6D, "Internal error; invalid chain type.");
            mapper->removeReference();
            return ZV_NULL;
        }
        zvpPoweredChainData* data = static_cast<zvpPoweredChainData*>(chain->getData());
        // The builder adds one record per constraint in path order, so record j stems from path[j]
        // and j can serve as the record index.
        for (int j = 0; j < path.getSize(); ++j)
        {
            const int link = linkOf.getWithDefault(path[j], -1);
            if (link < 0)
            {
                ZV_WARN(0xABBA99DD, "Internal error.");
                mapper->removeReference();
                return ZV_NULL;
            }
            placements.pushBack({data, j, link});
            counts[link]++;
            LinkInfo& info = mapper->m_links[link];
            // A link that lies on several chains keeps its first limit constraint. Without the
            // null test a later chain would overwrite the pointer and lose its reference.
            if (config.m_buildLimitConstraints && info.m_limitConstraint == ZV_NULL)
                info.m_limitConstraint = zvpConstraintUtils::convertToLimits(path[j]);
        }
    }

    // A running sum turns counts into ranges: counts 2, 0, 1 give starts 0, 2, 2 and a total of 3.
    // The middle link, on no chain, gets an empty range.
    int total = 0;
    for (int i = 0; i < numLinks; ++i)
    {
        mapper->m_links[i].m_firstTargetIdx = total;
        total += counts[i];
    }
    mapper->m_targets.setSize(total);
    ZV_ASSERT(0xAD789D65, total == placements.getSize(), "Internal error.");
    // Each link's targets follow the order of the pairs, then of the path.
    for (const Placement& p : placements)
    {
        LinkInfo& link = mapper->m_links[p.m_link];
        // The count doubles as the next free place: for a range starting at 2, the first placement
        // goes to 2 and the second to 3. At the end it equals the link's total.
        mapper->m_targets[link.m_firstTargetIdx + link.m_numTargets++] = {p.m_chain, p.m_infoIndex};
    }
    for (int i = 0; i + 1 < numLinks; ++i)
    {
        const LinkInfo& link = mapper->m_links[i];
        // Each range must end exactly where the next begins, or one link's setters would reach
        // another link's targets.
        ZV_ASSERT(0xAD77D854, link.m_firstTargetIdx + link.m_numTargets == mapper->m_links[i + 1].m_firstTargetIdx,
                  "Internal error.");
    }
    // Filled only once all chains are built, so a failed create leaves the caller's array
    // untouched.
    if (unlinked != ZV_NULL)
        for (int i = 0; i < numLinks; ++i)
            if (mapper->m_links[i].m_numTargets == 0)
                unlinked->pushBack(constraints[i]);
    return mapper;
}

// The targets all end up sharing the one motor passed in, even when the chains were built with
// clones.
void zvpPoweredChainMapper::setMotor(int linkIndex, int motorIndex, zvpConstraintMotor* motor)
{
    if (checkIndices(*this, linkIndex, motorIndex))
        forEachLinkRecord(*this, linkIndex, 0x4E035480, "Illegal chain type in the mapper.",
                          [&](ChainLink& record)
                          { zvpConstraintMotor::replaceMotor(record.m_motors[motorIndex], motor); });
}

// Appends without clearing and adds no references. Where chains share a source constraint's motor,
// the same pointer is appended once per target.
void zvpPoweredChainMapper::getMotors(int linkIndex, int motorIndex, zvArray<zvpConstraintMotor*>& motorsOut)
{
    if (!checkIndices(*this, linkIndex, motorIndex))
        return;
    forEachLinkRecord(*this, linkIndex, 0x79C0F6A2,
                      "Illegal chain type in the mapper. Attempting to extract motors from a non-powered chain.",
                      [&](ChainLink& record)
                      {
                          if (zvpConstraintMotor* motor = record.m_motors[motorIndex])
                              motorsOut.pushBack(motor);
                          else
                              ZV_WARN(0xAD67885D, "Attempting to extract motors from a powered chain's "
                                                  "link/coordinate that has no motor assigned.");
                      });
}

void zvpPoweredChainMapper::setForceLimits(int linkIndex, int motorIndex, zvReal minForce, zvReal maxForce)
{
    zvInplaceArray<zvpConstraintMotor*, 8> motors;
    getMotors(linkIndex, motorIndex, motors);
    // Also ends the call for a bad index, which getMotors has reported by then, and keeps the
    // division below from meeting zero.
    if (motors.isEmpty())
        return;
    // The range is shared out among the chains.
    const zvReal share = 1.0f / zvReal(motors.getSize());
    for (zvpConstraintMotor* motor : motors)
    {
        // Only limited-force motors have the range; the motor's own class says so, custom ones included.
        zvpLimitedForceConstraintMotor* limited = dynamic_cast<zvpLimitedForceConstraintMotor*>(motor);
        if (limited == ZV_NULL)
        {
            ZV_ASSERT(0xAD67D9A1, false,
                      "Unsupported motor type: only motors derived from zvpLimitedForceConstraintMotor take force "
                      "limits; this one is left as it was.");
            continue;
        }
        limited->m_minForce = minForce * share;
        limited->m_maxForce = maxForce * share;
    }
}

// The 0 passed as motor index always meets the motor test, leaving only the link index to check.
// Since m_bTc is read and only m_aTc written, repeated calls replace the target and do not add up.
void zvpPoweredChainMapper::setTargetOrientation(int linkIndex, const zvQuaternionf& q)
{
    if (checkIndices(*this, linkIndex, 0))
        forEachLinkRecord(*this, linkIndex, 0x7CCC1CAD, "Illegal chain type in the mapper.",
                          [&](ChainLink& record) { record.m_aTc.setMul(q, record.m_bTc); });
}
