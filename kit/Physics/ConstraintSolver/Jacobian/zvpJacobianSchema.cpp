/*
 * Holds the size and the element-temp count of the schema types, indexed by type number, with the
 * lookups that read them. One macro per table feeds both a writable run-time array and a constexpr
 * copy. The size copy is compared with the sizeof of the records during compilation, so a record
 * that changes size stops the build until its entry follows. The lookups report a bad type and
 * still return the value, and verifySchemaSizes repeats the comparison on the run-time arrays.
 */
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchema.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Common/Base/System/Error/zvError.h>

// The tables as written, one list each, so that the run-time tables and the checks below share them.
#define ZVP_SCHEMA_SIZES                                                                                               \
    16, 32, 16, 16, U, 48, 48, 64, 64, 64, 80, 64, 32, 48, 48, 64, 64, 128, 48, 112, 48, 48, 48, 48, 112, 112, 112,    \
        160, 80, 32, 32, 96, 48, 112, 128, 128, 192, 192, U, U, U, U, U, 112
// The position is the type number: entry 9 (1-D friction) is 2 and entry 27 (3-D friction) is 4. U
// stands at 0 to 3 (end, header, goto, shift), at 4 and 38, which have no enumerator, and at the
// chains 39 to 42.
#define ZVP_SCHEMA_NUM_ELEM_TEMPS                                                                                      \
    U, U, U, U, U, 1, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4, 3, 0, 0, 0, 3, 3, 3, 3, 3, 3,  \
        U, U, U, U, U, 2

namespace
{
    // The lists name U, which is looked up where a macro is expanded, so this constant must come
    // before the first expansion.
    constexpr zvUint8 U = zvpJacobianSchema::UNDEFINED;

    // The tables hold bytes, so a record must stay below 255: 256 would wrap to 0, and 255 would
    // read as undefined.
    template <class T> constexpr zvUint8 sizeOf()
    {
        return zvUint8(sizeof(T));
    }

    /// The sizes each type must have; the reserved types have no record of their own.
    constexpr zvUint8 s_expectedSizes[zvpJacobianSchema::SCHEMA_TYPE_NUM] = {
        16,
        sizeOf<zvpJacobianHeaderSchema>(),
        sizeOf<zvpJacobianGotoSchema>(),
        sizeOf<zvpJacobianShiftSolverResultsPointerSchema>(),
        U,
        sizeOf<zvpJacobian1dBilateralSchema>(),
        sizeOf<zvpJacobian1dBilateralSchema>(),
        sizeOf<zvpJacobian1dBilateralUserTauSchema>(),
        sizeOf<zvpJacobian1dLinearLimitsSchema>(),
        sizeOf<zvpJacobian1dFrictionSchema>(),
        sizeOf<zvpJacobian1dLinearMotorSchema>(),
        sizeOf<zvpJacobian1dPulleySchema>(),
        sizeOf<zvpJacobian1dAngularSchema>(),
        sizeOf<zvpJacobian1dAngularLimitsSchema>(),
        sizeOf<zvpJacobian1dAngularFrictionSchema>(),
        sizeOf<zvpJacobian1dAngularMotorSchema>(),
        sizeOf<zvpStableBallSocketSchema>(),
        128,
        sizeOf<zvpStableStiffSpringSchema>(),
        112,
        sizeOf<zvpJacobianSingleContactSchema>(),
        sizeOf<zvpJacobianSingleContactSchema>(),
        sizeOf<zvpJacobianSingleContactSchema>(),
        sizeOf<zvpJacobianSingleContactSchema>(),
        sizeOf<zvpJacobianPairContactSchema>(),
        sizeOf<zvpJacobianPairContactSchema>(),
        sizeOf<zvpJacobian2dFrictionSchema>(),
        sizeOf<zvpJacobian3dFrictionSchema>(),
        sizeOf<zvpJacobian2dRollingFrictionSchema>(),
        sizeOf<zvpJacobianSetMassSchema>(),
        sizeOf<zvpJacobianAddVelocitySchema>(),
        sizeOf<zvpJacobianSetCenterOfMassSchema>(),
        sizeOf<zvpStableAngularSchema3d>(),
        112,
        sizeOf<zvpDeformableLinSchema>(),
        sizeOf<zvpDeformableAngSchema>(),
        192,
        192,
        U,
        U,
        U,
        U,
        U,
        sizeOf<zvpJacobianWheelFrictionSchema>()};

    // Declared without a bound so that the count check below sees the real number of entries. An
    // array with a fixed bound would fill a forgotten last entry with 0.
    constexpr zvUint8 s_writtenSizes[] = {ZVP_SCHEMA_SIZES};
    constexpr zvUint8 s_expectedTemps[] = {ZVP_SCHEMA_NUM_ELEM_TEMPS};
    static_assert(sizeof(s_writtenSizes) == zvpJacobianSchema::SCHEMA_TYPE_NUM &&
                  sizeof(s_expectedTemps) == zvpJacobianSchema::SCHEMA_TYPE_NUM);

    constexpr bool sizesMatchRecords()
    {
        for (int t = 0; t < zvpJacobianSchema::SCHEMA_TYPE_NUM; t++)
            if (s_writtenSizes[t] != s_expectedSizes[t])
                return false;
        return true;
    }
    static_assert(sizesMatchRecords(), "a schema record and the size table disagree");
} // namespace

zvUint8 zvpJacobianSchema::s_sizes[SCHEMA_TYPE_NUM] = {ZVP_SCHEMA_SIZES};
zvUint8 zvpJacobianSchema::s_numElemTemps[SCHEMA_TYPE_NUM] = {ZVP_SCHEMA_NUM_ELEM_TEMPS};

int zvpJacobianSchema::getSize(const zvpJacobianSchema* schema)
{
    const int type = schema->m_type;
    // A type byte beyond the table is as undefined as a 255 entry.
    const int size = type < SCHEMA_TYPE_NUM ? s_sizes[type] : UNDEFINED;
    // An undefined type fails both checks, since 255 & 15 is 15.
    ZV_ASSERT(0x5C1D7A01, size != 0 && size != UNDEFINED, "Size not defined for the specified zvpJacobianSchema type.");
    ZV_ASSERT(0x5C1D7A02, (size & 15) == 0, "Size is not a multiple of SIMD alignment.");
    return size;
}

int zvpJacobianSchema::getNumElemTemps(int type)
{
    // The type comes in as an int, so negative numbers are ruled out too before the table is
    // indexed.
    const int count = type >= 0 && type < SCHEMA_TYPE_NUM ? s_numElemTemps[type] : UNDEFINED;
    ZV_ASSERT(0x5C1D7A03, count <= 4, "Internal error: sizes for chain schemas not defined yet...");
    return count;
}

zvResult zvpJacobianSchema::verifySchemaSizes()
{
    zvResult result = ZV_SUCCESS;
    for (int t = 0; t < SCHEMA_TYPE_NUM; t++)
    {
        if (s_sizes[t] != s_expectedSizes[t])
        {
            ZV_ASSERT(0x5C1D7A04, false, "Schema size incorrect");
            result = ZV_FAILURE;
        }
        // Both sides come from the same list, so a difference here means that the writable array
        // was changed after its initialisation.
        if (s_numElemTemps[t] != s_expectedTemps[t])
        {
            ZV_ASSERT(0x5C1D7A05, false, "Schema num elemTemps incorrect");
            result = ZV_FAILURE;
        }
    }
    return result;
}
