#pragma once

// The contact-group builder: one contact atom becomes one non-penetration
// schema per point (neighbours flagged for it share a coupled pair schema),
// one friction schema for the whole group (two tangents through a common
// anchor, a twist about the normal once the group has a radius) and, when
// enabled, a rolling-friction schema. The friction memory the export leaves
// in the atom's info is read again here on the next step.

#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>

class zvSimpleContactGroup
{
public:
    /// Appends the atom's schemas at out.m_jacobianSchemas (after a header when writeHeader) and writes back
    /// the points' distance offsets and the info's friction memory.
    static void buildJacobian(zvpSimpleContactConstraintAtom* atom, const zvpConstraintQueryIn& in, bool writeHeader,
                              zvpConstraintQueryOut& out);
};

// Schema operations of the builder; each puts the type (plus the accessor bit where it has one) last.

/// Type 20 + bit, or 22 + bit with the limit in the last float when limited.
void zvpSetSingleContactSchemaType(zvpJacobianSingleContactSchema& schema, int accessorBit, bool limited,
                                   zvReal maxImpulse);
/// Turns a plain single (type 20 or 21) into the pair whose second element follows it: coupling term and
/// type 24 + bit. Reports any other type and changes nothing then.
void zvpSetPairContactSchema(zvpJacobianPairContactSchema& schema, zvReal offDiag, int accessorBit);
void zvpSet2dFrictionSchemaTail(zvpJacobian2dFrictionSchema& schema, zvReal offDiag, zvReal maxImpulse,
                                zvpSimpleContactConstraintDataInfo* info);
void zvpSet3dFrictionSchemaTail(zvpJacobian3dFrictionSchema& schema, zvReal offDiag, zvReal maxImpulse, zvReal radius,
                                zvpSimpleContactConstraintDataInfo* info);
/// Reports a negative maximum impulse and writes it anyway.
void zvpSetRollingFrictionSchemaTail(zvpJacobian2dRollingFrictionSchema& schema, zvReal maxImpulse,
                                     zvpSimpleContactConstraintDataInfo* info, zvHalf multiplier);
/// The info pointer of a 2-D, 3-D or rolling friction schema; null for other types.
zvpSimpleContactConstraintDataInfo* zvpGetFrictionSchemaInfo(const zvpJacobianSchema* schema);
