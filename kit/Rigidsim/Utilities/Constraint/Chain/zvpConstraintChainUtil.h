#pragma once

// Turns ordinary two-body constraints into constraint chains: finds the
// path of constraints that links two bodies, lists the links of one body,
// builds ball-and-socket and powered chains from a path and appends single
// links to a chain. New chains come back with one reference for the caller;
// their data is held by the chain alone.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpBallSocketChainData;
class zvpConstraintChainInstance;
class zvpConstraintInstance;
class zvpConstraintMotor;
class zvpEntity;
class zvVector4f;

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

    /// A ball-and-socket chain over constraints listed in chain order, each sharing a body with the next,
    /// taking their pivots. Null, with a report, for a list that is empty, not in order or holds a type
    /// without pivots.
    static zvpConstraintChainInstance* buildBallSocketChain(const zvArray<zvpConstraintInstance*>& constraints);
    /// As buildBallSocketChain, each link also taking the constraint's relative orientation and motors (a
    /// missing second or third motor repeats the first); with cloneMotors each slot gets a clone of its own.
    /// Null, reported, also when a constraint has no motor.
    static zvpConstraintChainInstance* buildPoweredChain(const zvArray<zvpConstraintInstance*>& constraints,
                                                         zvBool cloneMotors);
    /// Appends the constraint's pivots as a link at whichever end of the chain it touches and its other body
    /// there. ZV_FAILURE, reported, for a type without pivots and a constraint touching neither end.
    static zvResult addConstraintToChain(zvpConstraintInstance* newConstraint, zvpConstraintChainInstance* chain,
                                         zvpBallSocketChainData* data);
    /// Appends a link from the last body to the new one at the world pivot. Adds nothing, reported, unless the
    /// chain is a ball-and-socket chain with a first body and both bodies are rigid.
    static void addConstraintToBallSocketChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                               const zvVector4f& pivotWs);
    /// As addConstraintToBallSocketChain for a powered chain, the link driven by the three motors, which must
    /// all be given.
    static void addConstraintToPoweredChain(zvpConstraintChainInstance* chain, zvpEntity* newEntity,
                                            const zvVector4f& pivotWs, zvpConstraintMotor* xMotor,
                                            zvpConstraintMotor* yMotor, zvpConstraintMotor* zMotor);
};
