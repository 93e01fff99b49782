#pragma once

// A constraint programmed rather than fixed by a joint type: a small byte
// code sets up pivots, axes and bases in world space each step and asks for
// linear, angular, limit, friction and motor rows.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Physics/Constraint/Data/zvpConstraintInfo.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>

class zvpConstraintMotor;

typedef zvpConstraintInfo zvpGenericConstraintDataSchemeConstraintInfo;

/// What the program has set up so far, in world space.
struct alignas(16) zvpGenericConstraintDataWorkingRecord
{
    zvVector4f m_pivotA;
    zvVector4f m_pivotB;
    zvVector4f m_linearAxes[3];
    zvMatrix3f m_basisA;
    zvMatrix3f m_basisB;
    /// The query the rows are built with (its virtual-mass factor follows the strength commands).
    zvpConstraintQueryIn m_in;
};

/// Called by the modifier command with the working record and the command's user value.
class zvpGenericConstraintModifier
{
public:
    virtual ~zvpGenericConstraintModifier() = default;
    virtual void modifyConstraint(zvpGenericConstraintDataWorkingRecord& record, int userValue) = 0;
};

class zvpGenericConstraintDataScheme
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvpGenericConstraintDataScheme)

    enum Opcode
    {
        E_END = 0,
        E_SET_PIVOT_A = 1,
        E_SET_PIVOT_B = 2,
        E_SET_LINEAR_DOF_A = 3,
        E_SET_LINEAR_DOF_B = 4,
        E_SET_LINEAR_DOF_W = 5,
        E_CONSTRAIN_LINEAR_W = 6,
        E_CONSTRAIN_ALL_LINEAR_W = 7,
        E_SET_ANGULAR_BASIS_A = 8,
        E_SET_ANGULAR_BASIS_B = 9,
        E_SET_ANGULAR_BASIS_A_BODY_SPACE = 10,
        E_SET_ANGULAR_BASIS_B_BODY_SPACE = 11,
        E_CONSTRAIN_ANGULAR_W = 12,
        E_CONSTRAIN_ALL_ANGULAR_W = 13,
        E_SET_ANGULAR_MOTOR = 14,
        E_SET_LINEAR_MOTOR = 15,
        E_SET_LINEAR_LIMIT = 16,
        E_SET_ANGULAR_LIMIT = 17,
        E_SET_CONE_LIMIT = 18,
        E_SET_TWIST_LIMIT = 19,
        E_SET_ANGULAR_FRICTION = 20,
        E_SET_LINEAR_FRICTION = 21,
        E_SET_STRENGTH = 22,
        E_RESTORE_STRENGTH = 23,
        E_DO_RHS_MODIFIER = 24,
        E_NUM_OPCODES = 25
    };

    zvpGenericConstraintDataScheme();
    explicit zvpGenericConstraintDataScheme(zvFinishFlag) {}
    /// Frees the arrays; the motors' references belong to the data.
    ~zvpGenericConstraintDataScheme() = default;

    /// After loading (flag non-zero): sizes recounted from the program, which is emptied with a report when it is
    /// not sound. Flag 0 leaves the scheme as it is.
    void finishLoadedObject(int finishFlag);
    /// Whether every opcode, operand, data vector, motor and modifier the program names is there.
    bool isProgramValid() const;
    /// No commands and no data; only the header's size.
    void setEmptyProgram();
    /// Sizes {0, 16, 0, 0}: the header alone.
    void setEmptyInfo();

    /// Solver sizes of the program, the 16-byte header included (not stored).
    zvpGenericConstraintDataSchemeConstraintInfo m_info;
    zvArray<zvVector4f> m_data;
    zvArray<zvInt32> m_commands;
    /// Not owned, not stored.
    zvArray<zvpGenericConstraintModifier*> m_modifiers;
    /// One reference each, held by the data.
    zvArray<zvpConstraintMotor*> m_motors;
};

class zvpGenericConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGenericConstraintData)

    zvpGenericConstraintData();
    explicit zvpGenericConstraintData(zvFinishFlag flag) : zvpConstraintData(), m_scheme(flag) {}
    /// Releases the motors.
    ~zvpGenericConstraintData() override;

    /// After loading: the scheme recounted and checked, the bridge pointed at the data.
    void finishLoaded(int finishFlag);

    int getType() const override { return CONSTRAINT_TYPE_GENERIC; }
    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    zvBool isValid() const override { return true; }
    /// One 8-byte result per row, wanted or not.
    void getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const override;
    /// Runs the program.
    void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override;

    ZV_FORCE_INLINE zvpGenericConstraintDataScheme* getScheme() { return &m_scheme; }

    zvpBridgeAtoms m_atoms;
    zvpGenericConstraintDataScheme m_scheme;
};
