/*
 * Measures how fast the rows of one constraint are moving, without solving them. The header schema
 * selects two accumulators, and a loop then dispatches on the type of the schema under the cursor:
 * bilateral, contact and ball-socket schemas produce output, others are stepped over, and friction
 * ends the walk. A branch either moves the cursor or returns, which keeps the loop finite. The
 * caller's accumulators are only read; a centre-of-mass schema redirects the walk to local copies.
 */
#include <Physics/ConstraintSolver/Solve/zvpSolverToi.h>

#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverFunction.h>
#include <Physics/ConstraintSolver/Solve/zvpSolverStepTemp.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>

namespace
{
    typedef zvpJacobianSchema S;

    // Reinterprets the bytes without a check, so the type has to be known from getType first.
    // Reading a contact or bilateral schema as zvp1Lin2AngJacobian relies on the Jacobian lying at
    // its start.
    template <class T> const T& as(const zvpJacobianSchema* s)
    {
        return *reinterpret_cast<const T*>(s);
    }

    const zvpJacobianSchema* advance(const zvpJacobianSchema* s, int bytes)
    {
        return reinterpret_cast<const zvpJacobianSchema*>(reinterpret_cast<const char*>(s) + bytes);
    }

    // Computes linear . (vA - vB) + angularA . wA + angularB . wB. One linear direction serves
    // both bodies through the difference, while the angular parts carry their own signs. With
    // direction (0, 1, 0), vA.y = -2, B at rest and no spin the result is -2.
    zvReal rowVelocity(const zvp1Lin2AngJacobian& jac, const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b)
    {
        zvVector4f dv;
        dv.setSub(a.m_linearVel, b.m_linearVel);
        zvVector4f s;
        s.setMul(jac.m_linear0, dv);
        s.addMul(jac.m_angular[0], a.m_angularVel);
        s.addMul(jac.m_angular[1], b.m_angularVel);
        // Sums x, y and z only; the w lanes are no part of the velocity.
        return s.horizontalAdd<3>().getReal();
    }

    /// Pivot velocity of A relative to B in world space; levers and angular velocities in the principal frames.
    zvVector4f pivotVelocity(const zvpStableBallSocketSchema& schema, zvpVelocityAccumulator& a,
                             zvpVelocityAccumulator& b)
    {
        ZV_ASSERT(0x7A3E5C05,
                  a.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER &&
                      b.m_context == zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_SOLVER,
                  "m_context == ACCUMULATOR_CONTEXT_SOLVER");
        zvVector4f leverA, leverB;
        // The lever is a direction with its length in w: (0, 1, 0; 2) becomes (0, 2, 0). The cross
        // products need the full length.
        leverA.setMul(schema.m_leverA, schema.m_leverA.broadcast<3>());
        leverB.setMul(schema.m_leverB, schema.m_leverB.broadcast<3>());
        zvVector4f crossA, crossB;
        crossA.setCross(a.m_angularVel, leverA);
        crossB.setCross(b.m_angularVel, leverB);
        zvVector4f worldA, worldB;
        worldA.setRotatedDirQuaternion(a.m_orientation, crossA);
        worldB.setRotatedDirQuaternion(b.m_orientation, crossB);
        zvVector4f v;
        v.setSub(a.m_linearVel, b.m_linearVel);
        v.add(worldA);
        v.sub(worldB);
        return v;
    }

    // Used by the friction assertion alone. The range test depends on the order of the SchemaType
    // enumerators, so moving one across its ends changes the result.
    bool endsFrictionRun(S::SchemaType t)
    {
        return t == S::SCHEMA_TYPE_END || t == S::SCHEMA_TYPE_HEADER || t == S::SCHEMA_TYPE_GOTO ||
               (t >= S::SCHEMA_TYPE_2D_ROLLING_FRICTION && t <= S::SCHEMA_TYPE_SET_CENTER_OF_MASS);
    }
} // namespace

int zvpSolverGetToiVelocities(const zvpSolverInfo& info, const zvpJacobianSchema* schema,
                              const zvpVelocityAccumulator* accumulators, int capacity, zvReal* out)
{
    // An empty list is legal and returns before the assertion below.
    if (schema->getType() == S::SCHEMA_TYPE_END)
        return 0;
    if (schema->getType() != S::SCHEMA_TYPE_HEADER)
    {
        // Its body indices would be arbitrary bytes.
        ZV_ASSERT(0x7A3E5C01, false,
                  "zvSolveGetToiViolatingConstraintVelocity: The input schema does not start with a "
                  "SCHEMA_TYPE_HEADER");
        return 0;
    }
    const zvpJacobianHeaderSchema& header = as<zvpJacobianHeaderSchema>(schema);
    // The walk changes nothing but local copies (centre-of-mass schemas).
    zvpVelocityAccumulator* bodyA = const_cast<zvpVelocityAccumulator*>(accumulators + header.m_bodyAIndex);
    zvpVelocityAccumulator* bodyB = const_cast<zvpVelocityAccumulator*>(accumulators + header.m_bodyBIndex);
    // Declared outside the loop because bodyA and bodyB may point here for the rest of the walk.
    zvpVelocityAccumulator copies[2];
    schema = advance(schema, sizeof(zvpJacobianHeaderSchema));

    int count = 0;
    // Multi-row schemas are written whole or not at all: with two values written and a capacity of
    // 4, a ball socket needing three returns 2.
    const auto room = [&](int n) { return count + n <= capacity; };
    for (;;)
    {
        const S::SchemaType type = schema->getType();
        switch (type)
        {
        case S::SCHEMA_TYPE_END:
        case S::SCHEMA_TYPE_HEADER:
            return count;
        case S::SCHEMA_TYPE_GOTO:
            // The offset is in bytes and counts from the goto schema itself.
            schema = advance(schema, as<zvpJacobianGotoSchema>(schema).m_offset);
            break;
        case S::SCHEMA_TYPE_1D_BILATERAL:
        case S::SCHEMA_TYPE_1D_BILATERAL_WITH_IMPULSE_LIMIT:
        case S::SCHEMA_TYPE_1D_BILATERAL_USER_TAU:
            if (!room(1))
                return count;
            // Kept with its sign, as a bilateral row can be violated in both directions.
            out[count++] = rowVelocity(as<zvp1Lin2AngJacobian>(schema), *bodyA, *bodyB);
            schema = advance(schema, S::getSize(schema));
            break;
        case S::SCHEMA_TYPE_SINGLE_CONTACT:
        case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK:
        case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE:
        case S::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE_AND_ACCESSOR_CHECK:
            if (!room(1))
                return count;
            // A separating contact still takes its slot, as 0, so later values keep their
            // positions: -0.3 stays -0.3 and 0.2 becomes 0.
            out[count++] = std::min(rowVelocity(as<zvp1Lin2AngJacobian>(schema), *bodyA, *bodyB), 0.0f);
            schema = advance(schema, S::getSize(schema));
            break;
        case S::SCHEMA_TYPE_PAIR_CONTACT:
        case S::SCHEMA_TYPE_PAIR_CONTACT_WITH_ACCESSOR_CHECK:
        {
            if (!room(2))
                return count;
            const zvpJacobianPairContactSchema& pair = as<zvpJacobianPairContactSchema>(schema);
            out[count++] = std::min(rowVelocity(pair.m_jac[0], *bodyA, *bodyB), 0.0f);
            out[count++] = std::min(rowVelocity(pair.m_jac[1], *bodyA, *bodyB), 0.0f);
            schema = advance(schema, sizeof(zvpJacobianPairContactSchema));
            break;
        }
        case S::SCHEMA_TYPE_STABLE_BALL_SOCKET:
        {
            if (!room(3))
                return count;
            // The three values are the world x, y and z components, not lengths along constraint
            // axes.
            const zvVector4f v = pivotVelocity(as<zvpStableBallSocketSchema>(schema), *bodyA, *bodyB);
            out[count++] = v.getComponent<0>();
            out[count++] = v.getComponent<1>();
            out[count++] = v.getComponent<2>();
            schema = advance(schema, sizeof(zvpStableBallSocketSchema));
            break;
        }
        case S::SCHEMA_TYPE_2D_FRICTION:
        case S::SCHEMA_TYPE_3D_FRICTION:
        case S::SCHEMA_TYPE_2D_ROLLING_FRICTION:
            // Friction rows yield no value and the walk stops here, so a row stored behind them
            // would be missed; the assertion checks that the next type may follow friction.
            ZV_ASSERT(0x7A3E5C02, endsFrictionRun(advance(schema, S::getSize(schema))->getType()),
                      "Internal error: this schema should be at the end of the list for a given constraint.");
            return count;
        case S::SCHEMA_TYPE_SET_CENTER_OF_MASS:
        {
            ZV_ASSERT(0x7A3E5C03, false, "SetCenterOfMass modifier is not supported in TOI-quality constraints.");
            // Both bodies are copied before the pointers move, so the modifier changes only the
            // copies, and later rows see its effect. The null argument means that no solver
            // results are supplied.
            copies[0].copyFrom(*bodyA);
            copies[1].copyFrom(*bodyB);
            bodyA = &copies[0];
            bodyB = &copies[1];
            zvpSolveSetCenterOfMass(info, zvSolverStepTemp::forTimeOfImpact(),
                                    as<zvpJacobianSetCenterOfMassSchema>(schema), *bodyA, *bodyB, ZV_NULL);
            schema = advance(schema, sizeof(zvpJacobianSetCenterOfMassSchema));
            break;
        }
        case S::SCHEMA_TYPE_SHIFT_SOLVER_RESULTS_POINTER:
        case S::SCHEMA_TYPE_1D_LINEAR_LIMITS:
        case S::SCHEMA_TYPE_1D_FRICTION:
        case S::SCHEMA_TYPE_1D_LINEAR_MOTOR:
        case S::SCHEMA_TYPE_1D_ANGULAR:
        case S::SCHEMA_TYPE_1D_ANGULAR_LIMITS:
        case S::SCHEMA_TYPE_1D_ANGULAR_FRICTION:
        case S::SCHEMA_TYPE_1D_ANGULAR_MOTOR:
        case S::SCHEMA_TYPE_SET_MASS:
        case S::SCHEMA_TYPE_ADD_VELOCITY:
            // Steps over a whole run of equal schemas before returning to the switch. They add
            // nothing to the count, and their effects are not applied to later rows.
            do
                schema = advance(schema, S::getSize(schema));
            while (schema->getType() == type);
            break;
        default:
            // Stopping keeps the walk from reading the same schema again.
            ZV_ASSERT(0x7A3E5C04, false, "Internal Error, unknown JacobianSchema in getVelocity");
            return count;
        }
    }
}
