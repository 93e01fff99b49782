/*
 * Links a bridge atom to its constraint data: init stores the forwarding function and the data
 * pointer that the forwarder later receives as its argument.
 */
#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>

#include <Physics/Constraint/Data/zvpConstraintData.h>

void zvpBridgeConstraintAtom::init(zvpConstraintData* constraintData)
{
    m_buildJacobianFunc = &buildJacobianOfData;
    m_constraintData = constraintData;
}

void zvpBridgeConstraintAtom::buildJacobianOfData(zvpConstraintData* data, const zvpConstraintQueryIn& in,
                                                  zvpConstraintQueryOut& out)
{
    data->buildJacobian(in, out);
}
