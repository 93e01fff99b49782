/*
 * Wraps an agent by deriving from it: each override calls T's version by qualified name with bodyB
 * first, which also keeps the virtual call from coming back to itself. The queries give T a
 * flipping collector on the stack in place of the caller's, so results are turned as they arrive.
 * The collision step has no collector, so its points and time of impact are turned in the output
 * after T returns.
 */
#pragma once

// Serve the pair (Y, X) with an agent T written for (X, Y): call T with the
// bodies exchanged and turn every result back. zvpSymmetricAgentLinearCast
// keeps T's own linear cast; zvpSymmetricAgent flips that too.

#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>

class zvpCdBody;
class zvpConstraintOwner;

template <typename T>
class zvpSymmetricAgentLinearCast : public T
{
public:
    using T::T;

    void getPenetrations(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                         zvpCdBodyPairCollector& collector) override
    {
        zvpSymmetricAgentFlipBodyCollector flip(collector);
        T::getPenetrations(bodyB, bodyA, input, flip);
    }

    void getClosestPoints(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                          zvpCdPointCollector& collector) override
    {
        zvpSymmetricAgentFlipCollector flip(collector);
        T::getClosestPoints(bodyB, bodyA, input, flip);
    }

    void processCollision(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpProcessCollisionInput& input,
                          zvpProcessCollisionOutput& output) override
    {
        // The output may already hold points of earlier calls, so only those T adds are flipped:
        // with 3 points before and 5 after, the 4th and 5th.
        zvpProcessCdPoint* first = output.m_firstFreeContactPoint;
        const zvReal toiTime = output.m_toi.m_time;
        T::processCollision(bodyB, bodyA, input, output);
        zvpSymmetricAgentFlip::flipProcessCdPoints(first, output.m_firstFreeContactPoint);
        // A changed time means T wrote its own impact; an unchanged record is not from this call
        // and must keep its orientation.
        if (output.m_toi.m_time != toiTime)
            output.m_toi.flip();
    }

    void updateShapeCollectionFilter(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpCollisionInput& input,
                                     zvpConstraintOwner* constraintOwner) override
    {
        T::updateShapeCollectionFilter(bodyB, bodyA, input, constraintOwner);
    }
};

template <typename T>
class zvpSymmetricAgent : public zvpSymmetricAgentLinearCast<T>
{
public:
    using zvpSymmetricAgentLinearCast<T>::zvpSymmetricAgentLinearCast;

    void linearCast(const zvpCdBody& bodyA, const zvpCdBody& bodyB, const zvpLinearCastCollisionInput& input,
                    zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) override
    {
        // The input is const, so the reversed path goes into a copy. The cached length stays
        // valid: (3, 0, 4) and (-3, 0, -4) are both 5 long.
        zvpLinearCastCollisionInput swapped = input;
        swapped.m_path.setNeg<4>(input.m_path);
        zvpSymmetricAgentFlipCastCollector flipCast(input.m_path, castCollector);
        if (startCollector)
        {
            zvpSymmetricAgentFlipCastCollector flipStart(input.m_path, *startCollector);
            T::linearCast(bodyB, bodyA, swapped, flipCast, &flipStart);
        }
        else
            T::linearCast(bodyB, bodyA, swapped, flipCast, ZV_NULL);
    }
};
