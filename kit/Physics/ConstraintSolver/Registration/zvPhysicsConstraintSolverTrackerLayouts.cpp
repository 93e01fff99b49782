// Memory-tracker layouts of the constraint solver, scopes "zvpConstraintSolver",
// "zvpConstraintSolverInternal" and "zvpConstraintSolverClient", in link
// order: plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler; rows of
// types this library does not have are left out.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpPoweredChainSolverUtil.h>
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianChainSchemas.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianElement.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Jacobian/zvpLimitFrictionBuilders.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverExport.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverInfo.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // A row describes one type: its name as text, its scope and, for types with pointers, the list
    // of those members.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // One entry of a member list. The rows pass a list without a separate count, and each list
    // below closes with END_OF_MEMBERS, so new entries go before that terminator.
    typedef zvMemoryTracker::Member Member;
    // Scope of the types used around building and solving: accumulators, queries, motors, results
    // and vehicle friction. The three scope names are arrays with static storage, so their
    // addresses are constant expressions and can be used in the constexpr rows.
    const char s_solver[] = "zvpConstraintSolver";
    // Scope of most schema records, together with the chain link data and the step temp. The
    // header, the goto and the base schema are not in it; their rows use the client scope.
    const char s_internal[] = "zvpConstraintSolverInternal";
    // Scope of the limit and friction inputs, the chain parameters and matrices, the elementary
    // row blocks, and the header, goto and base schema.
    const char s_client[] = "zvpConstraintSolverClient";

    // The step info is reached through a pointer here, while zvpConstraintQueryIn names the same
    // type in its row. The step info itself has a plain row.
    constexpr Member s_zvpConstraintMotorInputMembers[] = {
        ZV_TRACKED(zvpConstraintMotorInput, m_stepInfo, zvpConstraintQueryStepInfo*), zvReflect::END_OF_MEMBERS};
    // Lists the bodies, their transforms, the constraint instance and the array of violated
    // constraints. The values the builders read from the same object, such as
    // m_substepInvDeltaTime and m_rhsFactor, are numbers and so do not appear. The row for this
    // type also names zvpConstraintQueryStepInfo, where most other class rows pass ZV_NULL.
    constexpr Member s_zvpConstraintQueryInMembers[] = {
        ZV_TRACKED(zvpConstraintQueryIn, m_bodyA, zvpVelocityAccumulator*),
        ZV_TRACKED(zvpConstraintQueryIn, m_bodyB, zvpVelocityAccumulator*),
        ZV_TRACKED(zvpConstraintQueryIn, m_transformA, zvTransformf*),
        ZV_TRACKED(zvpConstraintQueryIn, m_transformB, zvTransformf*),
        ZV_TRACKED(zvpConstraintQueryIn, m_constraintInstance, zvpConstraintInstance*),
        ZV_TRACKED(zvpConstraintQueryIn, m_violatedConstraints, zvpViolatedConstraintArray*),
        zvReflect::END_OF_MEMBERS};
    // The builders advance m_jacobianSchemas past each record they write, so after a build it
    // points behind the last record and not at the start of the stream. The two runtime pointers
    // are void*, so the entries give no type for what they point to.
    constexpr Member s_zvpConstraintQueryOutMembers[] = {
        ZV_TRACKED(zvpConstraintQueryOut, m_jacobianSchemas, zvpJacobianSchema*),
        ZV_TRACKED(zvpConstraintQueryOut, m_constraintRuntime, void*),
        ZV_TRACKED(zvpConstraintQueryOut, m_constraintRuntimeInMainMemory, void*), zvReflect::END_OF_MEMBERS};
    // Ties a constraint instance to a solver result. The entries describe the pointers only;
    // zvpSolverResults has a plain row of its own in the same scope.
    constexpr Member s_zvpImpulseLimitBreachedElemMembers[] = {
        ZV_TRACKED(zvpImpulseLimitBreachedElem, m_constraintInstance, zvpConstraintInstance*),
        ZV_TRACKED(zvpImpulseLimitBreachedElem, m_solverResult, zvpSolverResults*), zvReflect::END_OF_MEMBERS};
    // The pointer leads to another header of the same type, so headers can form a chain that is
    // followed from one to the next.
    constexpr Member s_zvpImpulseLimitBreachedHeaderMembers[] = {
        ZV_TRACKED(zvpImpulseLimitBreachedHeader, m_next, zvpImpulseLimitBreachedHeader*), zvReflect::END_OF_MEMBERS};
    // The array lies inside the object, so one entry covers its 128 pointers, 1024 bytes at 8
    // bytes each. The length is part of the type written here and has to follow the class if the
    // capacity changes.
    constexpr Member s_zvpViolatedConstraintArrayMembers[] = {
        ZV_TRACKED(zvpViolatedConstraintArray, m_constraints, zvpConstraintInstance* [128]), zvReflect::END_OF_MEMBERS};
    // The contact info at byte 104 is the one pointer of this record; the two rows and the
    // friction values before it are plain floats. The 1-D friction record has no pointer at all,
    // which is why it gets a basic row and this one a class row.
    constexpr Member s_zvpJacobian2dFrictionSchemaMembers[] = {
        ZV_TRACKED(zvpJacobian2dFrictionSchema, m_contactInfo, zvpSimpleContactConstraintDataInfo*),
        zvReflect::END_OF_MEMBERS};
    // The same kind of pointer as in the 2-D record, but at byte 72, because this record starts
    // with two angular blocks of 32 bytes instead of two full rows of 48.
    constexpr Member s_zvpJacobian2dRollingFrictionSchemaMembers[] = {
        ZV_TRACKED(zvpJacobian2dRollingFrictionSchema, m_contactInfo, zvpSimpleContactConstraintDataInfo*),
        zvReflect::END_OF_MEMBERS};
    // Again the contact info, here at byte 144 behind the two rows, the twist block and four
    // floats. The 8 bytes after it are padding and need no entry.
    constexpr Member s_zvpJacobian3dFrictionSchemaMembers[] = {
        ZV_TRACKED(zvpJacobian3dFrictionSchema, m_contactInfo, zvpSimpleContactConstraintDataInfo*),
        zvReflect::END_OF_MEMBERS};
    // Differs from the contact friction lists in the pointed-to type: the wheel record refers to a
    // friction atom.
    constexpr Member s_zvpJacobianWheelFrictionSchemaMembers[] = {
        ZV_TRACKED(zvpJacobianWheelFrictionSchema, m_frictionAtom, zvpWheelFrictionConstraintAtom*),
        zvReflect::END_OF_MEMBERS};
    // The struct declares both pointers to const data, while the types here are written without
    // const. The number of axes and the torque are left out as plain values, although it is
    // m_numFrictionAxes that tells how many axes, and how many pairs of results, lie behind the
    // pointers.
    constexpr Member s_zvp1dAngularFrictionInfoMembers[] = {
        ZV_TRACKED(zvp1dAngularFrictionInfo, m_constrainedDofW, zvVector4f*),
        ZV_TRACKED(zvp1dAngularFrictionInfo, m_lastSolverResults, zvpSolverResults*), zvReflect::END_OF_MEMBERS};
    // Only the pointer to the last solver results is listed. The angular counterpart above has a
    // second entry, since it also reaches its axes through a pointer.
    constexpr Member s_zvp1dLinearFrictionInfoMembers[] = {
        ZV_TRACKED(zvp1dLinearFrictionInfo, m_lastSolverResults, zvpSolverResults*), zvReflect::END_OF_MEMBERS};
    // Nearly all of these pointers lead to types with a plain row in the table below, such as
    // zvpSolverInfo, the two Jacobian blocks and the 6x6 triples; the last two are zvVector8f
    // buffers. A pointer added to the class needs an entry here, while an added number or index
    // does not.
    constexpr Member s_zvpChainSolverInfoMembers[] = {
        ZV_TRACKED(zvpChainSolverInfo, m_solverInfo, zvpSolverInfo*),
        ZV_TRACKED(zvpChainSolverInfo, m_j, zvp1Lin2AngJacobian*),
        ZV_TRACKED(zvpChainSolverInfo, m_jAng, zvp2AngJacobian*),
        ZV_TRACKED(zvpChainSolverInfo, m_va, zvpVelocityAccumulatorOffset*),
        ZV_TRACKED(zvpChainSolverInfo, m_accumsBase, zvpVelocityAccumulator*),
        ZV_TRACKED(zvpChainSolverInfo, m_triples, zvpConstraintChainMatrix6Triple*),
        ZV_TRACKED(zvpChainSolverInfo, m_motorsState, zvp3dAngularMotorSolverInfo*),
        ZV_TRACKED(zvpChainSolverInfo, m_gTempBuffer, zvVector8f*),
        ZV_TRACKED(zvpChainSolverInfo, m_velocitiesBuffer, zvVector8f*),
        zvReflect::END_OF_MEMBERS};
    // m_accumsBase is void* here but zvpVelocityAccumulator* in zvpChainSolverInfo, so an entry
    // cannot simply be copied from one list to the other. m_jacobiansEnd is untyped as well, and
    // the status write-back buffer is addressed in bytes.
    constexpr Member s_zvpPoweredChainBuildJacobianParamsMembers[] = {
        ZV_TRACKED(zvpPoweredChainBuildJacobianParams, m_accumulators, zvpVelocityAccumulatorOffset*),
        ZV_TRACKED(zvpPoweredChainBuildJacobianParams, m_accumsBase, void*),
        ZV_TRACKED(zvpPoweredChainBuildJacobianParams, m_motorsState, zvp3dAngularMotorSolverInfo*),
        ZV_TRACKED(zvpPoweredChainBuildJacobianParams, m_childConstraintStatusWriteBackBuffer, zvUint8*),
        ZV_TRACKED(zvpPoweredChainBuildJacobianParams, m_jacobiansEnd, void*),
        zvReflect::END_OF_MEMBERS};
    // The pointers at bytes 8 and 16 of the header. The solver result pointer may be null, in
    // which case the export writes nothing for the constraint, so a null value here is a normal
    // state.
    constexpr Member s_zvpJacobianHeaderSchemaMembers[] = {
        ZV_TRACKED(zvpJacobianHeaderSchema, m_solverResultInMainMemory, zvpSolverResults*),
        ZV_TRACKED(zvpJacobianHeaderSchema, m_constraintInstance, zvpConstraintInstance*), zvReflect::END_OF_MEMBERS};

    // A type without pointers gets basicLayoutRow, and one with pointers gets classLayout with its
    // member list. A record that gains its first pointer therefore has to change its kind of row
    // and needs a new list above. zvpVehicleFrictionDescription is the exception in form: its row
    // passes no list, names zvReferencedObject and ends in true. The name is given twice in each
    // row, as the template argument and as text, and nothing in the row itself ties the two
    // together, so both must be edited in a rename. Nested types are written with their enclosing
    // class.
    constexpr ClassDef s_rows[] = {
        zvReflect::basicLayoutRow<zvpVelocityAccumulator>("zvpVelocityAccumulator", s_solver),
        zvReflect::classLayout<zvpConstraintMotorInput>("zvpConstraintMotorInput", s_solver,
                                                        s_zvpConstraintMotorInputMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpConstraintMotorOutput>("zvpConstraintMotorOutput", s_solver),
        zvReflect::basicLayoutRow<zvpConstraintQueryStepInfo>("zvpConstraintQueryStepInfo", s_solver),
        zvReflect::classLayout<zvpConstraintQueryIn>("zvpConstraintQueryIn", s_solver, s_zvpConstraintQueryInMembers,
                                                     "zvpConstraintQueryStepInfo", false),
        zvReflect::classLayout<zvpConstraintQueryOut>("zvpConstraintQueryOut", s_solver, s_zvpConstraintQueryOutMembers,
                                                      ZV_NULL, false),
        zvReflect::classLayout<zvpImpulseLimitBreachedElem>("zvpImpulseLimitBreachedElem", s_solver,
                                                            s_zvpImpulseLimitBreachedElemMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpImpulseLimitBreachedHeader>("zvpImpulseLimitBreachedHeader", s_solver,
                                                              s_zvpImpulseLimitBreachedHeaderMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpSolverElemTemp>("zvpSolverElemTemp", s_solver),
        zvReflect::basicLayoutRow<zvpSolverInfo>("zvpSolverInfo", s_solver),
        zvReflect::basicLayoutRow<zvpSolverInfo::DeactivationInfo>("zvpSolverInfo::DeactivationInfo", s_solver),
        zvReflect::basicLayoutRow<zvp1dMotorSolverInfo>("zvp1dMotorSolverInfo", s_solver),
        zvReflect::basicLayoutRow<zvp3dAngularMotorSolverInfo>("zvp3dAngularMotorSolverInfo", s_solver),
        zvReflect::classLayout<zvpViolatedConstraintArray>("zvpViolatedConstraintArray", s_solver,
                                                           s_zvpViolatedConstraintArrayMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpSolverResults>("zvpSolverResults", s_solver),
        zvReflect::basicLayoutRow<zvpVehicleStepInfo>("zvpVehicleStepInfo", s_solver),
        zvReflect::classLayout<zvpVehicleFrictionDescription>("zvpVehicleFrictionDescription", s_solver,
                                                              "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpVehicleFrictionDescription::Cinfo>("zvpVehicleFrictionDescription::Cinfo",
                                                                        s_solver),
        zvReflect::basicLayoutRow<zvpVehicleFrictionDescription::AxisDescription>(
            "zvpVehicleFrictionDescription::AxisDescription", s_solver),
        zvReflect::basicLayoutRow<zvpVehicleFrictionStatus>("zvpVehicleFrictionStatus", s_solver),
        zvReflect::basicLayoutRow<zvpVehicleFrictionStatus::AxisStatus>("zvpVehicleFrictionStatus::AxisStatus",
                                                                        s_solver),
        zvReflect::basicLayoutRow<zvpJacobian1dAngularFrictionSchema>("zvpJacobian1dAngularFrictionSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dAngularLimitsSchema>("zvpJacobian1dAngularLimitsSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dAngularMotorSchema>("zvpJacobian1dAngularMotorSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dAngularSchema>("zvpJacobian1dAngularSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dBilateralSchema>("zvpJacobian1dBilateralSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dBilateralUserTauSchema>("zvpJacobian1dBilateralUserTauSchema",
                                                                       s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dFrictionSchema>("zvpJacobian1dFrictionSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dLinearLimitsSchema>("zvpJacobian1dLinearLimitsSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dLinearMotorSchema>("zvpJacobian1dLinearMotorSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobian1dPulleySchema>("zvpJacobian1dPulleySchema", s_internal),
        zvReflect::classLayout<zvpJacobian2dFrictionSchema>("zvpJacobian2dFrictionSchema", s_internal,
                                                            s_zvpJacobian2dFrictionSchemaMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpJacobian2dRollingFrictionSchema>("zvpJacobian2dRollingFrictionSchema", s_internal,
                                                                   s_zvpJacobian2dRollingFrictionSchemaMembers, ZV_NULL,
                                                                   false),
        zvReflect::classLayout<zvpJacobian3dFrictionSchema>("zvpJacobian3dFrictionSchema", s_internal,
                                                            s_zvpJacobian3dFrictionSchemaMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpJacobianBallSocketChainSchema>("zvpJacobianBallSocketChainSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianSetMassSchema>("zvpJacobianSetMassSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianAddVelocitySchema>("zvpJacobianAddVelocitySchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianSetCenterOfMassSchema>("zvpJacobianSetCenterOfMassSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianPairContactSchema>("zvpJacobianPairContactSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianPoweredChainSchema>("zvpJacobianPoweredChainSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianShiftSolverResultsPointerSchema>(
            "zvpJacobianShiftSolverResultsPointerSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianSingleContactSchema>("zvpJacobianSingleContactSchema", s_internal),
        zvReflect::basicLayoutRow<zvpChainLinkData>("zvpChainLinkData", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianStabilizedBallSocketChainSchema>(
            "zvpJacobianStabilizedBallSocketChainSchema", s_internal),
        zvReflect::basicLayoutRow<zvpJacobianStiffSpringChainSchema>("zvpJacobianStiffSpringChainSchema", s_internal),
        zvReflect::classLayout<zvpJacobianWheelFrictionSchema>("zvpJacobianWheelFrictionSchema", s_internal,
                                                               s_zvpJacobianWheelFrictionSchemaMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpStableBallSocketSchema>("zvpStableBallSocketSchema", s_internal),
        zvReflect::basicLayoutRow<zvpStableAngularSchema3d>("zvpStableAngularSchema3d", s_internal),
        zvReflect::basicLayoutRow<zvpDeformableLinSchema>("zvpDeformableLinSchema", s_internal),
        zvReflect::basicLayoutRow<zvpDeformableAngSchema>("zvpDeformableAngSchema", s_internal),
        zvReflect::basicLayoutRow<zvpStableStiffSpringSchema>("zvpStableStiffSpringSchema", s_internal),
        zvReflect::basicLayoutRow<zvSolverStepTemp>("zvSolverStepTemp", s_internal),
        zvReflect::basicLayoutRow<zvp1dLinearLimitInfo>("zvp1dLinearLimitInfo", s_client),
        zvReflect::classLayout<zvp1dAngularFrictionInfo>("zvp1dAngularFrictionInfo", s_client,
                                                         s_zvp1dAngularFrictionInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvp1dLinearFrictionInfo>("zvp1dLinearFrictionInfo", s_client,
                                                        s_zvp1dLinearFrictionInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvp1dAngularLimitInfo>("zvp1dAngularLimitInfo", s_client),
        zvReflect::basicLayoutRow<zvpConstraintChainTriple>("zvpConstraintChainTriple", s_client),
        zvReflect::basicLayoutRow<zvpConstraintChainMatrixTriple>("zvpConstraintChainMatrixTriple", s_client),
        zvReflect::basicLayoutRow<zvpVelocityAccumulatorOffset>("zvpVelocityAccumulatorOffset", s_client),
        zvReflect::basicLayoutRow<zvpConstraintChainMatrix6Triple>("zvpConstraintChainMatrix6Triple", s_client),
        zvReflect::classLayout<zvpChainSolverInfo>("zvpChainSolverInfo", s_client, s_zvpChainSolverInfoMembers, ZV_NULL,
                                                   false),
        zvReflect::basicLayoutRow<zvpCfmParam>("zvpCfmParam", s_client),
        zvReflect::classLayout<zvpPoweredChainBuildJacobianParams>("zvpPoweredChainBuildJacobianParams", s_client,
                                                                   s_zvpPoweredChainBuildJacobianParamsMembers, ZV_NULL,
                                                                   false),
        zvReflect::basicLayoutRow<zvp2AngJacobian>("zvp2AngJacobian", s_client),
        zvReflect::basicLayoutRow<zvp1Lin2AngJacobian>("zvp1Lin2AngJacobian", s_client),
        zvReflect::basicLayoutRow<zvp2Lin2AngJacobian>("zvp2Lin2AngJacobian", s_client),
        zvReflect::classLayout<zvpJacobianHeaderSchema>("zvpJacobianHeaderSchema", s_client,
                                                        s_zvpJacobianHeaderSchemaMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpJacobianGotoSchema>("zvpJacobianGotoSchema", s_client),
        zvReflect::basicLayoutRow<zvpJacobianSchema>("zvpJacobianSchema", s_client),
    };
    // One node per row, counted from the table, so a new row gets its node without another edit.
    // The nodes are writable, unlike the constexpr rows, and have static storage, so they remain
    // valid after the registration below has returned.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The rows are constant-initialised and thus complete before any start-up code runs, so this unit
// does not depend on the order in which other files initialise their data.
ZV_REGISTRATION_UNIT(zvPhysicsConstraintSolverTrackerLayouts, 200)
{
    // Nodes and rows go in together as two arrays of equal length, with the rows in the order of
    // the table.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
