/*
 * Builds constraint chains from two-body constraints and extends existing ones a link at a time.
 * One shared builder picks the starting body, then walks the list and hands each constraint to a
 * link policy, which stores either pivots alone or pivots with orientation and motors. The rule
 * kept throughout is that n chained bodies go with n - 1 link records, record i joining bodies i
 * and i + 1, so a record and its body are added together. A failed build releases the chain with
 * its data, while a refused append leaves the chain as it was.
 */
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainSearch.h>

namespace
{
    typedef zvpConstraintInstance Instance;

    /// The link records of a ball-and-socket chain: the two pivots only.
    struct BallSocketLinks
    {
        typedef zvpBallSocketChainData Data;

        // The constraint goes unused because appendLink has already put its pivots in chain order.
        bool add(Data* data, const Instance*, const zvVector4f& pivotInLast, const zvVector4f& pivotInNext) const
        {
            data->addConstraintInfo(pivotInLast, pivotInNext);
            return true;
        }
        // A reversed constraint needs no mark here: the swapped pivots describe it fully, as no
        // motor or orientation depends on the A to B direction.
        void markSwitched(Data*) const {}
    };

    /// The link records of a powered chain: the pivots, the bodies' relative orientation and three motors.
    struct PoweredLinks
    {
        typedef zvpPoweredChainData Data;

        // Refuses before writing to the data, so a failure leaves no partial record. Both entities
        // are non-null here, since appendLink checks the two ends before it calls this.
        bool add(Data* data, const Instance* constraint, const zvVector4f& pivotInLast,
                 const zvVector4f& pivotInNext) const
        {
            // Entity A to entity B, whichever of the two the chain meets first.
            zvQuaternionf aTc;
            // The orientation comes from the bodies' current rotations, not from the constraint's
            // data, so the pose at build time becomes part of the link. With A turned 30 degrees
            // and B 50 about the same axis, aTc is a turn of 20.
            aTc.setInverseMul(constraint->getEntityA()->getMotion()->getRotation(),
                              constraint->getEntityB()->getMotion()->getRotation());
            zvpConstraintMotor* motors[3];
            zvpConstraintDataUtils::getConstraintMotor(constraint->getData(), motors[0], motors[1], motors[2]);
            // Only the first motor is required, as it fills in for the others. A constraint whose
            // sole motor sits in the second or third slot is refused too.
            if (motors[0] == ZV_NULL)
            {
                ZV_WARN(0xABBA88D3, "No motors extracted from the original constraint.");
                return false;
            }
            for (zvpConstraintMotor*& motor : motors)
                if (motor == ZV_NULL)
                    motor = motors[0];
            // Cloning comes after the gaps are filled, so motors {m, null, null} give three
            // separate clones, not one clone used three times. Without cloning the record points
            // at the source constraint's motors, and a change to a field of such a motor shows in
            // both.
            if (m_cloneMotors)
                for (zvpConstraintMotor*& motor : motors)
                    motor = motor->clone();
            data->addConstraintInfo(pivotInLast, pivotInNext, aTc, motors[0], motors[1], motors[2]);
            // Each clone arrives with a reference owned here. It is dropped only once the record
            // has been added with its own hold on the motor; dropping it earlier would destroy the
            // clone.
            if (m_cloneMotors)
                for (zvpConstraintMotor* motor : motors)
                    motor->removeReference();
            return true;
        }
        // Marks the newest record, so it has to run straight after a successful add.
        void markSwitched(Data* data) const { data->m_infos.back().m_switchBodies = true; }

        zvBool m_cloneMotors;
    };

    /// The constraint's link from the chain's last body, and its other body after it.
    template <class LINKS>
    bool appendLink(zvpConstraintChainInstance* chain, typename LINKS::Data* data, const Instance* constraint,
                    const LINKS& links)
    {
        // The pivots arrive in A, B order. The names hold as they stand only when A is the chain's
        // last body; the swap below makes them true for a reversed constraint.
        zvVector4f pivotInLast, pivotInNext;
        if (zvpConstraintDataUtils::getConstraintPivots(constraint->getData(), pivotInLast, pivotInNext).isFailure())
        {
            ZV_WARN(0xABBAD88D, "Not supported types of constraints used to build a chain!");
            return false;
        }
        const zvpEntity* last = chain->m_chainedEntities.back();
        // For a chain ending in Q and a constraint with A = R and B = Q, forward is false: the
        // pivots are swapped, the record runs from Q to R, and R becomes the last body.
        const bool forward = constraint->getEntityA() == last;
        if (!forward)
        {
            const zvVector4f swapped = pivotInLast;
            pivotInLast = pivotInNext;
            pivotInNext = swapped;
            if (constraint->getEntityB() != last)
            {
                ZV_WARN(0xABBAD88D,
                        "Constraints are not ordered properly ! Two consecutive constraint share no common zvpEntity.");
                return false;
            }
        }
        zvpEntity* next = forward ? constraint->getEntityB() : constraint->getEntityA();
        // Checked before the record is added, so a missing body cannot leave a record with nothing
        // at its far end.
        if (next == ZV_NULL)
        {
            ZV_WARN(0xABBAD88D, "A constraint of the chain has no body at one end.");
            return false;
        }
        if (!links.add(data, constraint, pivotInLast, pivotInNext))
            return false;
        if (!forward)
            links.markSwitched(data);
        // The new body is now the last one, which the next constraint in the list has to touch.
        chain->addEntity(next);
        return true;
    }

    /// A chain over the constraints in order; null, with everything made released, on any report.
    template <class LINKS>
    zvpConstraintChainInstance* buildChain(const zvArray<Instance*>& constraints, const LINKS& links)
    {
        if (constraints.isEmpty())
        {
            ZV_WARN(0x2C62B001, "No constraints given to build a chain from.");
            return ZV_NULL;
        }
        typename LINKS::Data* data = new typename LINKS::Data();
        zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
        // The first body is the one the second constraint does not share.
        const Instance* head = constraints[0];
        // For constraints (Q, P) and (Q, R) the head's A is Q, which the second one shares, so the
        // chain starts at P and runs P, Q, R. A lone constraint starts at its A. A null A skips
        // the comparison, where it could match a null end of the second constraint, and is refused
        // below.
        zvpEntity* first = head->getEntityA();
        if (constraints.getSize() > 1 && first != ZV_NULL &&
            (constraints[1]->getEntityA() == first || constraints[1]->getEntityB() == first))
            first = head->getEntityB();
        bool built = first != ZV_NULL;
        if (built)
            chain->addEntity(first);
        else
            ZV_WARN(0xABBAD88D, "A constraint of the chain has no body at one end.");
        for (int i = 0; built && i < constraints.getSize(); ++i)
            built = appendLink(chain, data, constraints[i], links);
        // Gives up the creation reference on both outcomes, leaving the chain as the data's only
        // holder. Releasing the chain below then frees the data as well.
        data->removeReference();
        if (built)
            return chain;
        chain->removeReference();
        return ZV_NULL;
    }

    /// The rigid body of an entity, read-checked; null for another kind of entity.
    const zvpRigidBody* readRigidBody(const zvpEntity* entity)
    {
        entity->checkReadAccess();
        return zvpGetRigidBody(entity->getCollidable());
    }

    /// The last chained body and the new one when the chain has a first body, its data is of the type and
    /// both are rigid bodies; else false after the report.
    bool checkAppend(const zvpConstraintChainInstance* chain, const zvpEntity* newEntity, int type,
                     const char* function, zvUint32 countId, zvUint32 rigidId, const zvpRigidBody*& lastOut,
                     const zvpRigidBody*& newOut)
    {
        // The callers may read lastOut and newOut only after a true result, since the early
        // returns leave them unset.
        const int numEntities = chain->getNumChainedEntities();
        const zvpConstraintData* data = chain->getData();
        // The type is tested before the cast because only chain data has link records to count;
        // other data counts as having none.
        const int numLinks = data->getType() >= zvpConstraintData::BEGIN_CONSTRAINT_CHAIN_TYPES
                                 ? static_cast<const zvpConstraintChainData*>(data)->getNumConstraintInfos()
                                 : 0;
        // Three bodies go with two links, and one body or none goes with zero.
        ZV_ASSERT(countId, (numEntities > 0 ? numEntities - 1 : 0) == numLinks,
                  "Warning: Number of constraints and constraint info in a chain should be equal when calling "
                  "zvpConstraintChainUtil::"
                      << function << "().");
        if (data->getType() != type)
        {
            ZV_ASSERT(0xAD6788D5, false,
                      "Incompatible constraint passed to zvpConstraintChainUtil::" << function << "().");
            return false;
        }
        if (numEntities == 0)
        {
            ZV_ASSERT(0x2C62B002, false,
                      "zvpConstraintChainUtil::" << function << "() needs a chain that holds a first body.");
            return false;
        }
        lastOut = readRigidBody(chain->m_chainedEntities.back());
        // A null new entity ends in the same report as one that is not a rigid body.
        newOut = newEntity != ZV_NULL ? readRigidBody(newEntity) : ZV_NULL;
        if (lastOut == ZV_NULL || newOut == ZV_NULL)
        {
            ZV_ASSERT(rigidId, false,
                      "Only rigid bodies can be processed by zvpConstraintChainUtil::" << function << ".");
            return false;
        }
        return true;
    }

    // Undoes the body's transform: for an unrotated body at (3, 0, 0) the world point (2, 0, 0)
    // becomes (-1, 0, 0).
    zvVector4f toBodySpace(const zvpRigidBody* body, const zvVector4f& pointWs)
    {
        zvVector4f local;
        local.setTransformedInversePos(body->getTransform(), pointWs);
        return local;
    }
} // namespace

// Appends without clearing, so several calls can gather into the same arrays. The two match index
// for index as long as they start at equal sizes. A constraint with the entity at both ends is
// listed once.
void zvpConstraintChainUtil::collectEntityLinks(const zvArray<Instance*>& constraints, const zvpEntity* entity,
                                                zvArray<zvpEntity*>& neighboursOut, zvArray<Instance*>& linksOut)
{
    for (Instance* constraint : constraints)
    {
        if (constraint->m_entities[0] != entity && constraint->m_entities[1] != entity)
            continue;
        neighboursOut.pushBack(constraint->getOtherEntity(entity));
        linksOut.pushBack(constraint);
    }
}

zvResult zvpConstraintChainUtil::findChainBetweenEntities(const zvArray<Instance*>& constraints, zvpEntity* firstEnd,
                                                          zvpEntity* secondEnd, zvArray<zvpEntity*>& entitiesOut,
                                                          zvArray<Instance*>& constraintsOut)
{
    // The search lives for this call alone, so the list is numbered anew each time. For many pairs
    // over one list, keep a single search object, as the mapper's create does.
    return zvpConstraintChainSearch(constraints).find(firstEnd, secondEnd, entitiesOut, constraintsOut);
}

zvpConstraintChainInstance* zvpConstraintChainUtil::buildBallSocketChain(const zvArray<Instance*>& constraints)
{
    return buildChain(constraints, BallSocketLinks());
}

zvpConstraintChainInstance* zvpConstraintChainUtil::buildPoweredChain(const zvArray<Instance*>& constraints,
                                                                      zvBool cloneMotors)
{
    return buildChain(constraints, PoweredLinks{cloneMotors});
}

// The data must be the chain's own: records go into data and bodies into chain, and only their
// counts are compared. Each ZV_FAILURE leaves both unchanged.
zvResult zvpConstraintChainUtil::addConstraintToChain(Instance* newConstraint, zvpConstraintChainInstance* chain,
                                                      zvpBallSocketChainData* data)
{
    zvVector4f pivotA, pivotB;
    if (zvpConstraintDataUtils::getConstraintPivots(newConstraint->getData(), pivotA, pivotB).isFailure())
    {
        ZV_ASSERT(0xAD677788, false, "Cannot extract pivots from the supplied constraint.");
        return ZV_FAILURE;
    }
    zvpEntity* a = newConstraint->getEntityA();
    zvpEntity* b = newConstraint->getEntityB();
    if (a == ZV_NULL || b == ZV_NULL)
    {
        ZV_ASSERT(0x2C62B003, false, "The constraint to add to the chain has no body at one end.");
        return ZV_FAILURE;
    }
    // An empty chain starts with A, so the constraint then matches the last-body case below and B
    // follows.
    if (chain->getNumChainedEntities() == 0)
        chain->addEntity(a);
    ZV_ASSERT(0xAD7877DE, chain->getNumChainedEntities() == data->getNumConstraintInfos() + 1,
              "Error constructing a constraint chain. Pivot count not in synch with entity count.");

    const zvpEntity* last = chain->m_chainedEntities.back();
    const zvpEntity* first = chain->m_chainedEntities[0];
    // The last body is tried first, so a constraint that touches both ends, or a chain of one
    // body, grows at the back.
    if (last == a || last == b)
    {
        const bool forward = last == a;
        data->addConstraintInfo(forward ? pivotA : pivotB, forward ? pivotB : pivotA);
        chain->addEntity(forward ? b : a);
        return ZV_SUCCESS;
    }
    if (first == a || first == b)
    {
        // The link at the front runs from the new body to the old first one.
        const bool newIsB = first == a;
        // For a chain P, Q and a constraint with A = P and B = N, newIsB is true: the record takes
        // N's pivot first and P's second, and the chain becomes N, P, Q.
        zvpBallSocketChainData::ConstraintInfo info;
        info.m_pivotInA = newIsB ? pivotB : pivotA;
        info.m_pivotInB = newIsB ? pivotA : pivotB;
        // Existing records move up by one place, so a record index stored elsewhere before this
        // call no longer names the same link.
        data->m_infos.insertAt(0, info);
        chain->insertEntityAtFront(newIsB ? b : a);
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0xAD675555, false,
              "Neither of the new child zvpConstraintInstance's entities is the last or first element of the chain. "
              "Cannot add.");
    return ZV_FAILURE;
}

// Takes one world point into both bodies' spaces, so the two pivots coincide at the bodies'
// current poses.
void zvpConstraintChainUtil::addConstraintToBallSocketChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                                            const zvVector4f& pivotWs)
{
    const zvpRigidBody* last;
    const zvpRigidBody* next;
    if (!checkAppend(chain, newEntity, zvpConstraintData::CONSTRAINT_TYPE_BALL_SOCKET_CHAIN,
                     "addConstraintToBallSocketChain", 0x4C040392, 0xAD67888D, last, next))
        return;
    // The cast relies on checkAppend having matched the data's type.
    static_cast<zvpBallSocketChainData*>(chain->m_data)
        ->addConstraintInfo(toBodySpace(last, pivotWs), toBodySpace(next, pivotWs));
    chain->addEntity(newEntity);
}

void zvpConstraintChainUtil::addConstraintToPoweredChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                                         const zvVector4f& pivotWs, zvpConstraintMotor* xMotor,
                                                         zvpConstraintMotor* yMotor, zvpConstraintMotor* zMotor)
{
    const zvpRigidBody* last;
    const zvpRigidBody* next;
    if (!checkAppend(chain, newEntity, zvpConstraintData::CONSTRAINT_TYPE_POWERED_CHAIN, "addConstraintToPoweredChain",
                     0x73776C0B, 0xAD67888E, last, next))
        return;
    // A missing motor is not replaced by the first one as in buildPoweredChain. The test comes
    // before anything is stored, so records and bodies stay in step.
    if (xMotor == ZV_NULL || yMotor == ZV_NULL || zMotor == ZV_NULL)
    {
        ZV_ASSERT(0xAD67DB88, false, "Powered chain requires non-null motors.");
        return;
    }
    zvQuaternionf aTc;
    aTc.setMulInverse(next->getRotation(), last->getRotation());
    static_cast<zvpPoweredChainData*>(chain->m_data)
        ->addConstraintInfo(toBodySpace(last, pivotWs), toBodySpace(next, pivotWs), aTc, xMotor, yMotor, zMotor);
    // Restores the count rule after the new record and makes this body the one the next append
    // starts from.
    chain->addEntity(newEntity);
}
