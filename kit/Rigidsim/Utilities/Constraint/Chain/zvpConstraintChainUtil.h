#pragma once

// Turns ordinary two-body constraints into constraint chains: finds the
// path of constraints that links two bodies and lists the links of one
// body.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpConstraintInstance;
class zvpEntity;

class zvpConstraintChainUtil
{
public:
    /// For each constraint, in order, that has the entity at one end: the other end and the constraint.
    static void collectEntityLinks(const zvArray<zvpConstraintInstance*>& constraints, const zvpEntity* entity,
                                   zvArray<zvpEntity*>& neighboursOut, zvArray<zvpConstraintInstance*>& linksOut);

    /// A shortest path of the constraints from one end to the other, grown from both ends in turn:
    /// entitiesOut runs from first to second end and constraintsOut[i] links entitiesOut[i] and [i + 1];
    /// both arrays are replaced. ZV_FAILURE, arrays untouched, for equal ends (reported), an end no
    /// constraint touches, and ends the constraints do not connect.
    static zvResult findChainBetweenEntities(const zvArray<zvpConstraintInstance*>& constraints, zvpEntity* firstEnd,
                                             zvpEntity* secondEnd, zvArray<zvpEntity*>& entitiesOut,
                                             zvArray<zvpConstraintInstance*>& constraintsOut);
};
