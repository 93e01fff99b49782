#pragma once

// Writes the program of a generic constraint: appends commands and data,
// checks the order of the steps and keeps the scheme's solver sizes.

#include <Rigidsim/Dynamics/Constraint/Generic/zvpGenericConstraintData.h>

class zvpEntity;

class zvpConstraintConstructionKit
{
public:
    /// Operands, data vectors and solver cost of one opcode; the cost counts the 32-bit header layout.
    struct OpcodeInfo
    {
        zvInt8 m_numOperands;
        zvInt8 m_numDataVectors;
        zvInt16 m_schemaBytes;
        zvInt8 m_numResults;
        zvInt8 m_numTemps;
    };
    static const OpcodeInfo& getOpcodeInfo(int opcode);

    /// Starts writing the data's program; all flags cleared.
    void begin(zvpGenericConstraintData* constraint);

    /// Return the index in m_data of the stored vector.
    int setPivotA(const zvVector4f& pivot);
    int setPivotB(const zvVector4f& pivot);
    /// Both pivots from a world point; returns the first index.
    int setPivotsHelper(const zvpEntity* bodyA, const zvpEntity* bodyB, const zvVector4f& pivotW);

    int setLinearDofA(const zvVector4f& dof, int axis);
    int setLinearDofB(const zvVector4f& dof, int axis);
    int setLinearDofWorld(const zvVector4f& dof, int axis);
    int setAngularBasisA(const zvMatrix3f& basis);
    int setAngularBasisB(const zvMatrix3f& basis);
    void setAngularBasisABodySpace();
    void setAngularBasisBBodySpace();

    void constrainLinearDof(int axis);
    void constrainAllLinearDof();
    void constrainAngularDof(int axis);
    void constrainAllAngularDof();

    int setLinearLimit(int axis, zvReal min, zvReal max);
    int setAngularLimit(int axis, zvReal min, zvReal max);
    int setConeLimit(int axis, zvReal angle);
    int setTwistLimit(int twistAxis, int planeAxis, zvReal min, zvReal max);
    /// The motor gets a reference, held by the data.
    int setAngularMotor(int axis, zvpConstraintMotor* motor);
    int setLinearMotor(int axis, zvpConstraintMotor* motor);
    int setAngularFriction(int axis, zvReal maxFrictionTorque);
    int setLinearFriction(int axis, zvReal maxFrictionForce);

    int setStrength(zvReal strength);
    void restoreStrength();
    /// The modifier is not owned.
    void addConstraintModifierCallback(zvpGenericConstraintModifier* modifier, int userData);

    /// Closes the program.
    void end();

    /// The size pass: adds each opcode's cost to info, stops at 0, reports unknown opcodes.
    static void interpretOpcode(const zvArray<zvInt32>& commands, zvpGenericConstraintDataSchemeConstraintInfo& info);

    zvpGenericConstraintData* m_constraint;
    zvpGenericConstraintDataScheme* m_scheme;
    zvInt32 m_stiffnessReference;
    zvInt32 m_dampingReference;
    zvBool m_linearDofSpecifiedA[3];
    zvBool m_linearDofSpecifiedB[3];
    zvBool m_angularBasisSpecifiedA;
    zvBool m_angularBasisSpecifiedB;
    zvBool m_pivotSpecifiedA;
    zvBool m_pivotSpecifiedB;

private:
    /// Appends the opcode with its operands and adds its cost.
    void command(int opcode, int operand0 = 0, int operand1 = 0);
    int data(const zvVector4f& v);
    int motor(int opcode, int axis, zvpConstraintMotor* motor, zvUint32 nullId);
};
