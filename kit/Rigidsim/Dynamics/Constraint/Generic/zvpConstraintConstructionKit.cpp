/*
 * Writes the command list that a generic constraint runs whenever its solver rows are built. A
 * caller points the kit at a constraint with begin(), sets pivots, axes and bases, adds the rows
 * that use them, and closes with end(). Commands and data vectors go to two separate arrays linked
 * only by their order, so a method has to append to both in step. Flags record what has been set
 * so far, and the asserts test them. The solver sizes grow with each command from one cost table,
 * which the size pass and the interpreter read as well.
 */
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>

#include <Physics/Constraint/Motor/zvpConstraintMotor.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    typedef zvpConstraintConstructionKit::OpcodeInfo Info;
    // Operands, data vectors, schema bytes, results, temps.
    constexpr Info s_opcodes[zvpGenericConstraintDataScheme::E_NUM_OPCODES] = {
        {0, 0, 0, 0, 0},  {0, 1, 0, 0, 0},  {0, 1, 0, 0, 0},   {1, 1, 0, 0, 0},   {1, 1, 0, 0, 0},
        {1, 1, 0, 0, 0},  {1, 0, 48, 1, 1}, {0, 0, 144, 3, 3}, {0, 3, 0, 0, 0},   {0, 3, 0, 0, 0},
        {0, 0, 0, 0, 0},  {0, 0, 0, 0, 0},  {1, 0, 96, 2, 2},  {0, 0, 144, 3, 3}, {1, 1, 64, 2, 2},
        {1, 1, 80, 2, 2}, {1, 1, 64, 1, 1}, {1, 1, 48, 1, 1},  {1, 1, 48, 1, 1},  {2, 1, 48, 1, 1},
        {1, 1, 48, 2, 2}, {1, 1, 64, 2, 2}, {0, 1, 0, 0, 0},   {0, 0, 0, 0, 0},   {1, 0, 0, 0, 0},
    };
    // No operands and no cost, so a reader that steps over an unknown opcode moves on by a single
    // word.
    constexpr Info s_unknown = {0, 0, 0, 0, 0};

    /// The flag slot of an axis; an axis outside 0 to 2 is refused when the program is checked.
    ZV_FORCE_INLINE int slot(int axis)
    {
        // The unsigned cast folds both range tests into one: -1 becomes 4294967295 and fails, so
        // the three-element flag arrays are not indexed outside their range.
        return zvUint32(axis) < 3u ? axis : 0;
    }

    ZV_FORCE_INLINE zvReal clampedToOne(zvReal v)
    {
        // Only the upper side is held here; the interpreter clamps the stored value to -1 to 1
        // before it takes acos or asin.
        return v > 1.0f ? 1.0f : v;
    }
} // namespace

const zvpConstraintConstructionKit::OpcodeInfo& zvpConstraintConstructionKit::getOpcodeInfo(int opcode)
{
    // A negative opcode turns into a large unsigned number and gets s_unknown instead of reading
    // in front of the table.
    return zvUint32(opcode) < zvUint32(zvpGenericConstraintDataScheme::E_NUM_OPCODES) ? s_opcodes[opcode] : s_unknown;
}

// Adds to info without clearing it, so the caller has to put the base sizes there first, as
// finishLoadedObject does with setEmptyInfo.
void zvpConstraintConstructionKit::interpretOpcode(const zvArray<zvInt32>& commands,
                                                   zvpGenericConstraintDataSchemeConstraintInfo& info)
{
    for (int i = 0; i < commands.getSize(); i++)
    {
        const zvInt32 opcode = commands[i];
        if (opcode == zvpGenericConstraintDataScheme::E_END)
            return;
        if (zvUint32(opcode) >= zvUint32(zvpGenericConstraintDataScheme::E_NUM_OPCODES))
        {
            ZV_WARN(0x1B6CD4A1, "generic constraint: unknown opcode");
            // The operand count is not known, so only this word is skipped and the next one is
            // read as an opcode.
            continue;
        }
        const OpcodeInfo& op = s_opcodes[opcode];
        info.add(op.m_schemaBytes, op.m_numResults, op.m_numTemps);
        // Steps over the operands, while the loop's own increment covers the opcode. A one-operand
        // command at index 4 has its operand at 5, and the next opcode is read at 6.
        i += op.m_numOperands;
    }
}

// Resets the kit's own record only. The scheme's arrays and sizes stay as they are, so new
// commands land behind whatever it already holds. The kit keeps plain pointers, so the constraint
// has to stay alive until end().
void zvpConstraintConstructionKit::begin(zvpGenericConstraintData* constraint)
{
    m_constraint = constraint;
    m_scheme = constraint->getScheme();
    m_stiffnessReference = 0;
    m_dampingReference = 0;
    for (int k = 0; k < 3; k++)
        m_linearDofSpecifiedA[k] = m_linearDofSpecifiedB[k] = false;
    m_angularBasisSpecifiedA = m_angularBasisSpecifiedB = false;
    m_pivotSpecifiedA = m_pivotSpecifiedB = false;
}

// The opcode must be below E_NUM_OPCODES, since it indexes the table directly. Operands beyond the
// opcode's count are dropped, so the default zeros do not reach the program for opcodes that take
// none.
void zvpConstraintConstructionKit::command(int opcode, int operand0, int operand1)
{
    const OpcodeInfo& op = s_opcodes[opcode];
    m_scheme->m_commands.pushBack(opcode);
    if (op.m_numOperands > 0)
        m_scheme->m_commands.pushBack(operand0);
    if (op.m_numOperands > 1)
        m_scheme->m_commands.pushBack(operand1);
    // Keeps the sizes in line with the commands; the interpreter stops at a command that would go
    // past them.
    m_scheme->m_info.add(op.m_schemaBytes, op.m_numResults, op.m_numTemps);
}

// The program does not hold this index: the interpreter takes the vectors one after another as its
// commands need them. The index serves the caller, to find the value again later, and it stays
// right while vectors are only appended.
int zvpConstraintConstructionKit::data(const zvVector4f& v)
{
    m_scheme->m_data.pushBack(v);
    return m_scheme->m_data.getSize() - 1;
}

int zvpConstraintConstructionKit::setPivotA(const zvVector4f& pivot)
{
    command(zvpGenericConstraintDataScheme::E_SET_PIVOT_A);
    m_pivotSpecifiedA = true;
    return data(pivot);
}

int zvpConstraintConstructionKit::setPivotB(const zvVector4f& pivot)
{
    command(zvpGenericConstraintDataScheme::E_SET_PIVOT_B);
    m_pivotSpecifiedB = true;
    return data(pivot);
}

// Moves the world point into each body's own space, so the two pivots coincide for the transforms
// the bodies have now. Each pivot stores one vector, so B's index is the returned one plus 1: with
// 4 vectors already stored, A's is 4 and B's is 5.
int zvpConstraintConstructionKit::setPivotsHelper(const zvpEntity* bodyA, const zvpEntity* bodyB,
                                                  const zvVector4f& pivotW)
{
    zvVector4f pivotA, pivotB;
    pivotA.setTransformedInversePos(bodyA->getMotion()->getTransform(), pivotW);
    pivotB.setTransformedInversePos(bodyB->getMotion()->getTransform(), pivotW);
    const int index = setPivotA(pivotA);
    setPivotB(pivotB);
    return index;
}

// The A, B and world forms all fill the same axis slot in the interpreter, so the last one written
// for an axis is the one later rows use.
int zvpConstraintConstructionKit::setLinearDofA(const zvVector4f& dof, int axis)
{
    command(zvpGenericConstraintDataScheme::E_SET_LINEAR_DOF_A, axis);
    m_linearDofSpecifiedA[slot(axis)] = true;
    return data(dof);
}

int zvpConstraintConstructionKit::setLinearDofB(const zvVector4f& dof, int axis)
{
    command(zvpGenericConstraintDataScheme::E_SET_LINEAR_DOF_B, axis);
    m_linearDofSpecifiedB[slot(axis)] = true;
    return data(dof);
}

int zvpConstraintConstructionKit::setLinearDofWorld(const zvVector4f& dof, int axis)
{
    command(zvpGenericConstraintDataScheme::E_SET_LINEAR_DOF_W, axis);
    // A world axis belongs to neither body, so both flags are set and the checks for either space
    // pass.
    m_linearDofSpecifiedA[slot(axis)] = m_linearDofSpecifiedB[slot(axis)] = true;
    return data(dof);
}

int zvpConstraintConstructionKit::setAngularBasisA(const zvMatrix3f& basis)
{
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_BASIS_A);
    m_angularBasisSpecifiedA = true;
    // The interpreter reads three vectors in a row as columns 0, 1 and 2, so this order must not
    // change. The returned index is that of column 0.
    const int index = data(basis.getColumn<0>());
    data(basis.getColumn<1>());
    data(basis.getColumn<2>());
    return index;
}

int zvpConstraintConstructionKit::setAngularBasisB(const zvMatrix3f& basis)
{
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_BASIS_B);
    m_angularBasisSpecifiedB = true;
    const int index = data(basis.getColumn<0>());
    data(basis.getColumn<1>());
    data(basis.getColumn<2>());
    return index;
}

// Stores no data: the interpreter takes the body's rotation itself as the basis.
void zvpConstraintConstructionKit::setAngularBasisABodySpace()
{
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_BASIS_A_BODY_SPACE);
    m_angularBasisSpecifiedA = true;
}

void zvpConstraintConstructionKit::setAngularBasisBBodySpace()
{
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_BASIS_B_BODY_SPACE);
    m_angularBasisSpecifiedB = true;
}

// The asserts guard the order of the program. The interpreter does not repeat them and would build
// the row from the zeros its record starts with.
void zvpConstraintConstructionKit::constrainLinearDof(int axis)
{
    ZV_ASSERT(0x1583F683, m_pivotSpecifiedA, "Cannot constrain Linear DOF: Pivot not yet specified in A space");
    ZV_ASSERT(0x2404229B, m_pivotSpecifiedB, "Cannot constrain Linear DOF: Pivot not yet specified in B space");
    ZV_ASSERT(0x6BF36A59, m_linearDofSpecifiedA[slot(axis)] || m_linearDofSpecifiedB[slot(axis)],
              "Cannot constrain Linear DOF: Axis not yet specified");
    command(zvpGenericConstraintDataScheme::E_CONSTRAIN_LINEAR_W, axis);
}

// Needs no axis set beforehand, because the interpreter supplies the three world axes itself.
void zvpConstraintConstructionKit::constrainAllLinearDof()
{
    ZV_ASSERT(0x57A68A69, m_pivotSpecifiedA, "Cannot constrain All Linear DOF: Pivot not yet specified in A space");
    ZV_ASSERT(0x6311D307, m_pivotSpecifiedB, "Cannot constrain All Linear DOF: Pivot not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_CONSTRAIN_ALL_LINEAR_W);
}

// Makes two rows that keep B's axis in line with A's and leave turning about that axis free, so
// the axis given here is the one that can still turn.
void zvpConstraintConstructionKit::constrainAngularDof(int axis)
{
    ZV_ASSERT(0x530D4B4D, m_angularBasisSpecifiedA, "Cannot constrain Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x21A81142, m_angularBasisSpecifiedB, "Cannot constrain Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_CONSTRAIN_ANGULAR_W, axis);
}

void zvpConstraintConstructionKit::constrainAllAngularDof()
{
    ZV_ASSERT(0x66D851D1, m_angularBasisSpecifiedA, "Cannot constrain Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x34708BB6, m_angularBasisSpecifiedB, "Cannot constrain Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_CONSTRAIN_ALL_ANGULAR_W);
}

int zvpConstraintConstructionKit::setLinearLimit(int axis, zvReal min, zvReal max)
{
    ZV_ASSERT(0x55AC42EF, m_pivotSpecifiedA, "Cannot set limits for Linear DOF: Pivot not yet specified in A space");
    ZV_ASSERT(0x330B7C7E, m_pivotSpecifiedB, "Cannot set limits for Linear DOF: Pivot not yet specified in B space");
    ZV_ASSERT(0x6533BE94, m_linearDofSpecifiedA[slot(axis)] || m_linearDofSpecifiedB[slot(axis)],
              "Cannot constrain Linear DOF: Axis not yet specified");
    command(zvpGenericConstraintDataScheme::E_SET_LINEAR_LIMIT, axis);
    // The interpreter reads lane 0 as the lower and lane 1 as the upper bound of the distance
    // along the axis.
    return data(zvVector4f(min, max, 0.0f, 0.0f));
}

int zvpConstraintConstructionKit::setAngularLimit(int axis, zvReal min, zvReal max)
{
    ZV_ASSERT(0x1396CEE8, m_angularBasisSpecifiedA,
              "Cannot set limits for Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x7C1A15E6, m_angularBasisSpecifiedB,
              "Cannot set limits for Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_LIMIT, axis);
    // Lane 2 is working state: the interpreter keeps the last unwrapped angle there, and the 0
    // makes the first step unwrap around zero.
    return data(zvVector4f(min, max, 0.0f, 0.0f));
}

int zvpConstraintConstructionKit::setConeLimit(int axis, zvReal angle)
{
    ZV_ASSERT(0x6FF88EBA, m_angularBasisSpecifiedA,
              "Cannot set limits for Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x3F73C278, m_angularBasisSpecifiedB,
              "Cannot set limits for Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_SET_CONE_LIMIT, axis);
    // Kept as a cosine and turned back with acos, which gives 0 to pi, so only angles in that
    // range come back unchanged. An angle of pi/3 is stored as 0.5 and read as pi/3. The
    // interpreter uses lane 0 only.
    return data(zvVector4f(clampedToOne(std::cos(angle)), 100.0f, 0.0f, 0.0f));
}

int zvpConstraintConstructionKit::setTwistLimit(int twistAxis, int planeAxis, zvReal min, zvReal max)
{
    ZV_ASSERT(0x7D13F7FC, m_angularBasisSpecifiedA,
              "Cannot set limits for Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x2ADC9420, m_angularBasisSpecifiedB,
              "Cannot set limits for Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_SET_TWIST_LIMIT, twistAxis, planeAxis);
    // Kept as sines and turned back with asin, so bounds survive only within -pi/2 to pi/2. A min
    // of -pi/6 is stored as -0.5 and read as -pi/6.
    return data(zvVector4f(clampedToOne(std::sin(min)), clampedToOne(std::sin(max)), 0.0f, 0.0f));
}

// Shared by both motor kinds; nullId is the assert's id, so a null motor can be traced to the
// method that passed it. Lane 0 holds the motor's position in m_motors as a real number, which the
// program check requires to be whole and in range. Lanes 1 and 2 start at 0 and become the angular
// motor's previous angle and turn count.
int zvpConstraintConstructionKit::motor(int opcode, int axis, zvpConstraintMotor* motor, zvUint32 nullId)
{
    ZV_ASSERT(nullId, motor != ZV_NULL, "can't add a null motor with constraint kit");
    command(opcode, axis);
    const int index = m_scheme->m_motors.getSize();
    if (motor != ZV_NULL)
        motor->addReference();
    m_scheme->m_motors.pushBack(motor);
    return data(zvVector4f(zvReal(index), 0.0f, 0.0f, 0.0f));
}

// Both angular bases have to be set earlier in the program, since the interpreter measures the
// motor's angle between them.
int zvpConstraintConstructionKit::setAngularMotor(int axis, zvpConstraintMotor* m)
{
    return motor(zvpGenericConstraintDataScheme::E_SET_ANGULAR_MOTOR, axis, m, 0x647F8842);
}

// Both pivots and the axis have to be set earlier in the program, since the motor's position is
// their gap along that axis.
int zvpConstraintConstructionKit::setLinearMotor(int axis, zvpConstraintMotor* m)
{
    return motor(zvpGenericConstraintDataScheme::E_SET_LINEAR_MOTOR, axis, m, 0x6838C050);
}

int zvpConstraintConstructionKit::setAngularFriction(int axis, zvReal maxFrictionTorque)
{
    ZV_ASSERT(0x1FA2673C, m_angularBasisSpecifiedA,
              "Cannot set friction for Angular DOF: Basis not yet specified in A space");
    ZV_ASSERT(0x526A3B98, m_angularBasisSpecifiedB,
              "Cannot set friction for Angular DOF: Basis not yet specified in B space");
    command(zvpGenericConstraintDataScheme::E_SET_ANGULAR_FRICTION, axis);
    return data(zvVector4f(maxFrictionTorque, 0.0f, 0.0f, 0.0f));
}

int zvpConstraintConstructionKit::setLinearFriction(int axis, zvReal maxFrictionForce)
{
    ZV_ASSERT(0x3E9305FF, m_pivotSpecifiedA, "Cannot set friction for Linear DOF: Pivot not yet specified in A space");
    ZV_ASSERT(0x32B39556, m_pivotSpecifiedB, "Cannot set friction for Linear DOF: Pivot not yet specified in B space");
    ZV_ASSERT(0x2E60E5F2, m_linearDofSpecifiedA[slot(axis)] || m_linearDofSpecifiedB[slot(axis)],
              "Cannot set limits for Linear DOF: Axis not yet specified in neither A or B space");
    command(zvpGenericConstraintDataScheme::E_SET_LINEAR_FRICTION, axis);
    return data(zvVector4f(maxFrictionForce, 0.0f, 0.0f, 0.0f));
}

// Scales the rows that follow until restoreStrength(). The count lets end() assert that sets and
// restores are balanced.
int zvpConstraintConstructionKit::setStrength(zvReal strength)
{
    command(zvpGenericConstraintDataScheme::E_SET_STRENGTH);
    m_stiffnessReference++;
    return data(zvVector4f(strength, 0.0f, 0.0f, 0.0f));
}

void zvpConstraintConstructionKit::restoreStrength()
{
    command(zvpGenericConstraintDataScheme::E_RESTORE_STRENGTH);
    m_stiffnessReference--;
}

// The user value travels as the operand, so the program check does not hold it to the axis range.
// Modifiers are called in the order they were added, and must stay alive as long as the constraint
// is built.
void zvpConstraintConstructionKit::addConstraintModifierCallback(zvpGenericConstraintModifier* modifier, int userData)
{
    command(zvpGenericConstraintDataScheme::E_DO_RHS_MODIFIER, userData);
    m_scheme->m_modifiers.pushBack(modifier);
}

// Readers stop at E_END, so commands appended after it are not run.
void zvpConstraintConstructionKit::end()
{
    ZV_ASSERT(0x61BD39B8, m_stiffnessReference == 0, "m_stiffnessReference == 0");
    ZV_ASSERT(0x38259980, m_dampingReference == 0, "m_dampingReference == 0");
    command(zvpGenericConstraintDataScheme::E_END);
}
