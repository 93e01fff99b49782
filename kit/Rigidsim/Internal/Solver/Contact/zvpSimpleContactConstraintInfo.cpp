/*
 * Turns the contact points of one atom into solver rows, written one after another at a moving
 * cursor. A first pass writes a penetration row per point and sums friction, impulses, normals and
 * positions; those sums then give the limit, normal and anchor of the friction rows behind them.
 * State is kept in the atom between steps: the distance offset of a point, and the tangent axis,
 * radius and right-hand sides in the info. Rows are filled before their schema gets its type,
 * because the type byte tells readers which layout to expect.
 */
#include <Rigidsim/Internal/Solver/Contact/zvpSimpleContactConstraintInfo.h>

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    /// Target distance of a disabled point: far enough that its row never pushes.
    constexpr zvReal DISABLED_DISTANCE = 1.8446726e19f;
    /// Share of the distance offset recovered per step, and the cap in units of the frame time.
    constexpr zvReal RECOVERY_FRACTION = 0.05f;
    // With a frame time of 1/60 the cap is about 0.0167, so it takes over once an offset is deeper
    // than 20/60 = 0.333; shallower offsets shrink by 5 percent a step.
    constexpr zvReal MAX_RECOVERY_STEPS = 1.0f;
    /// Keeps a pair's 2 x 2 matrix invertible when both points coincide.
    constexpr zvReal PAIR_COUPLING = 0.99f;
    /// Below this mean radius the group gets no twist row.
    constexpr zvReal MIN_CONTACT_RADIUS = 1e-6f;

    /// Replaces the type byte of a schema whose first float already carries the writers' epsilon.
    ZV_FORCE_INLINE void retype(void* schema, zvpJacobianSchema::SchemaType type)
    {
        *static_cast<zvUint8*>(schema) = type;
    }

    ZV_FORCE_INLINE int typeOf(const void* schema)
    {
        return *static_cast<const zvUint8*>(schema);
    }

    /// Couples two rows: their angular B w lanes become the diagonal of s (D1 D2 - M^2)^-1 adj, s = damping;
    /// returns the off-diagonal entry. M is the rows' J M^-1 J^T cross term times factor.
    zvReal coupleRows(zvp1Lin2AngJacobian& r1, zvp1Lin2AngJacobian& r2, zvSimdReal factor,
                      const zvpConstraintQueryIn& in)
    {
        const zvpVelocityAccumulator& a = *in.m_bodyA;
        const zvpVelocityAccumulator& b = *in.m_bodyB;
        zvVector4f sum, t;
        // The xyz lanes of m_invMasses weight the angular products; its w lane, the inverse mass,
        // weights the linear ones.
        sum.setMul(r1.m_angular[0], r2.m_angular[0]);
        sum.mul(a.m_invMasses);
        t.setMul(r1.m_angular[1], r2.m_angular[1]);
        t.mul(b.m_invMasses);
        sum.add(t);
        t.setMul(r1.m_linear0, r2.m_linear0);
        sum.addMul(t, a.m_invMasses.getW() + b.m_invMasses.getW());
        // Summing three lanes leaves out w, whose products are no part of the cross term.
        const zvSimdReal m = factor * sum.horizontalAdd<3>();
        // Both diagonals are read before any w lane is overwritten. With D1 = 2, D2 = 3, M = 1 and
        // damping 1: det = 5, s = 0.2, the lanes become 0.6 and 0.4, and the returned entry is
        // -0.2.
        const zvSimdReal d1 = r1.getDiag();
        const zvSimdReal d2 = r2.getDiag();
        const zvSimdReal det = d1 * d2 - m * m;
        // The division is unchecked, so det must not be 0. Two identical rows with D = 2 give 4 -
        // 1.98 * 1.98 = 0.0796 at a factor of 0.99, but 0 at a factor of 1.
        const zvSimdReal s = zvSimdReal(in.m_virtMassFactor) * det.reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
        r1.m_angular[1].setW(s * d2);
        r2.m_angular[1].setW(s * d1);
        return (-(m * s)).getReal();
    }

    /// Angular-only row about axis with damping / D in angular A w and rhs in angular B w; returns 1 / D.
    ZV_FORCE_INLINE zvSimdReal angularRow(const zvVector4f& axis, zvSimdReal rhs, const zvpConstraintQueryIn& in,
                                          zvp2AngJacobian& row)
    {
        const zvSimdReal mass = zvpBuild1dAngularJacobian(axis, in, row);
        row.m_angular[0].setW(zvSimdReal(in.m_virtMassFactor) * mass);
        row.setRhs(rhs);
        // Returned without the damping, so that the twist row can build its own w lane from it.
        return mass;
    }

    /// Index of the component of |v| (x, y, z) with the smallest magnitude; the lowest index wins ties.
    int smallestAbsComponent(const zvVector4f& v)
    {
        const zvReal x = zvMath::fabs(v.getComponent<0>()), y = zvMath::fabs(v.getComponent<1>()),
                     z = zvMath::fabs(v.getComponent<2>());
        if (x <= y && x <= z)
            return 0;
        if (y <= z)
            return 1;
        if (z < y)
            return 2;
        // Reached only when y or z is NaN; otherwise either y <= z or z < y holds.
        ZV_ASSERT(0x5C0A7108, false, "inconsistent min value of self");
        return 0;
    }

    /// Distance offset and right-hand side of one point; returns the target distance.
    ZV_FORCE_INLINE zvReal recoverPenetration(zvpContactPointProperties& p, zvReal distance, zvReal dt)
    {
        const zvReal dist = (p.m_flags & zvpContactPointProperties::CONTACT_IS_DISABLED) ? DISABLED_DISTANCE : distance;
        // The offset is the penetration that is tolerated for now. It is negative once a point has
        // passed through here, which makes the recovery positive.
        const zvReal o = p.m_solverDistance;
        const zvReal recovery = zvMin2(-RECOVERY_FRACTION * o, MAX_RECOVERY_STEPS * dt);
        // Example with dist = o = -0.1 and dt = 1/60: recovery is 0.005, so the row is asked to
        // correct -0.005 and the offset shrinks to -0.095.
        zvReal target = dist - o - recovery;
        zvReal offset = o + recovery;
        // A penetration deeper than the last solve predicted is accepted at once and worked off later.
        const zvReal excess = -p.m_internalSolverData - (dist - o);
        // Continuing with o = -0.1 but dist = -0.2 and a stored prediction of 0: excess is 0.1,
        // above 0.01 + 0.0167, so the target returns from -0.105 to -0.005 and the offset grows to
        // -0.195. Without this the whole jump would be pushed out in one step.
        if (excess > 2.0f * recovery + MAX_RECOVERY_STEPS * dt)
        {
            target += excess;
            offset -= excess;
        }
        // Target and offset add up to dist until this clamp, which keeps the stored offset just
        // below zero.
        p.m_solverDistance = zvMin2(offset, -1.1920929e-7f);
        return target;
    }

    /// The single schema of the previous point can take this point as its pair partner.
    bool canPair(const zvpJacobianSingleContactSchema* previous, const zvpContactPointProperties& p)
    {
        // Null at the first point and right after a pair was formed, so a third flagged point in a
        // row is reported and stays a single, which a fourth can then join.
        if (!previous)
        {
            ZV_ASSERT(0x5C0A7109, false,
                      "Previous jacobian not initialized or already used by a previously built "
                      "zvpJacobianPairContactSchema.");
            return false;
        }
        // A limit lives where the pair keeps its inverse matrix: a limited point stays a single.
        if (p.m_maxImpulse.m_value)
        {
            ZV_ASSERT(0x5C0A710A, false,
                      "You can currently only call setMaxImpulsePerStep in a contactPointAddedCallback");
            return false;
        }
        // A limited predecessor has type 22 or 23 and is refused here, since its w lane holds the
        // limit.
        const int type = typeOf(previous);
        if (type != zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT &&
            type != zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK)
        {
            ZV_ASSERT(0x5C0A710B, false,
                      "ZV_GET_SCHEMA_TYPE(this) == zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT || "
                      "ZV_GET_SCHEMA_TYPE(this) == zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK");
            return false;
        }
        return true;
    }
} // namespace

void zvpSetSingleContactSchemaType(zvpJacobianSingleContactSchema& schema, int accessorBit, bool limited,
                                   zvReal maxImpulse)
{
    int type = zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT + accessorBit;
    if (limited)
    {
        // Overwrites the w lane of the finished row, so the row has to be built before this call.
        // A limited point with accessor bit 1 ends up as type 22 + 1 = 23.
        schema.m_jac.m_angular[1].setW(zvSimdReal(maxImpulse));
        type = zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_MAX_IMPULSE + accessorBit;
    }
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SchemaType(type));
}

// Expects both rows to be filled and already coupled by coupleRows, with the first still typed as
// a plain single; only the coupling term, the unused tail and the type byte are written here.
void zvpSetPairContactSchema(zvpJacobianPairContactSchema& schema, zvReal offDiag, int accessorBit)
{
    const int type = typeOf(&schema);
    if (type != zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT &&
        type != zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK)
    {
        ZV_ASSERT(0x5C0A710B, false,
                  "ZV_GET_SCHEMA_TYPE(this) == zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT || "
                  "ZV_GET_SCHEMA_TYPE(this) == zvpJacobianSchema::SCHEMA_TYPE_SINGLE_CONTACT_WITH_ACCESSOR_CHECK");
        return;
    }
    schema.m_offDiag = offDiag;
    std::memset(schema.m_unused, 0, sizeof(schema.m_unused));
    // Only the byte changes, because the first float was already prepared when the first point was
    // written as a single.
    retype(&schema, zvpJacobianSchema::SchemaType(zvpJacobianSchema::SCHEMA_TYPE_PAIR_CONTACT + accessorBit));
}

// The schema keeps a bare pointer to the info inside the atom, so the atom must stay in place for
// as long as the schema is read. The same holds for the other two friction tails.
void zvpSet2dFrictionSchemaTail(zvpJacobian2dFrictionSchema& schema, zvReal offDiag, zvReal maxImpulse,
                                zvpSimpleContactConstraintDataInfo* info)
{
    schema.m_offDiag = offDiag;
    schema.m_maxFrictionImpulse = maxImpulse;
    schema.m_contactInfo = info;
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_2D_FRICTION);
}

void zvpSet3dFrictionSchemaTail(zvpJacobian3dFrictionSchema& schema, zvReal offDiag, zvReal maxImpulse, zvReal radius,
                                zvpSimpleContactConstraintDataInfo* info)
{
    schema.m_offDiag = offDiag;
    schema.m_maxFrictionImpulse = maxImpulse;
    schema.m_twistScale = radius;
    schema.m_unused = 0.0f;
    schema.m_contactInfo = info;
    std::memset(schema.m_padding, 0, sizeof(schema.m_padding));
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION);
}

void zvpSetRollingFrictionSchemaTail(zvpJacobian2dRollingFrictionSchema& schema, zvReal maxImpulse,
                                     zvpSimpleContactConstraintDataInfo* info, zvHalf multiplier)
{
    ZV_ASSERT(0x5C0A710C, maxImpulse >= 0.0f, "Friction with negative maximal impulse not allowed");
    schema.m_maxFrictionImpulse = maxImpulse;
    // The half's raw 16 bits are stored, not a rounded integer value.
    schema.m_rollingFrictionMultiplier = zvUint16(multiplier.getBits());
    schema.m_unused = 0;
    schema.m_contactInfo = info;
    zvpJacobianSchema::setTypeInFirstFloat(&schema, zvpJacobianSchema::SCHEMA_TYPE_2D_ROLLING_FRICTION);
}

// The type byte is read first because the pointer is a member of three different structs; the cast
// must match the layout that was written.
zvpSimpleContactConstraintDataInfo* zvpGetFrictionSchemaInfo(const zvpJacobianSchema* schema)
{
    switch (typeOf(schema))
    {
    case zvpJacobianSchema::SCHEMA_TYPE_2D_FRICTION:
        return reinterpret_cast<const zvpJacobian2dFrictionSchema*>(schema)->m_contactInfo;
    case zvpJacobianSchema::SCHEMA_TYPE_3D_FRICTION:
        return reinterpret_cast<const zvpJacobian3dFrictionSchema*>(schema)->m_contactInfo;
    case zvpJacobianSchema::SCHEMA_TYPE_2D_ROLLING_FRICTION:
        return reinterpret_cast<const zvpJacobian2dRollingFrictionSchema*>(schema)->m_contactInfo;
    default:
        return ZV_NULL;
    }
}

// With no active points it returns before anything is written, the header included. It is not
// repeatable within a step: recoverPenetration updates the stored offsets, so a second call would
// recover a further share.
void zvSimpleContactGroup::buildJacobian(zvpSimpleContactConstraintAtom* atom, const zvpConstraintQueryIn& in,
                                         bool writeHeader, zvpConstraintQueryOut& out)
{
    int n = atom->m_numContactPoints;
    if (ZV_UNLIKELY(n > atom->m_numReservedContactPoints))
    {
        // The slots behind the reserved ones belong to the properties array or to foreign memory.
        ZV_ASSERT(0x5C0A7101, false, "The contact atom has more active points than reserved slots.");
        n = atom->m_numReservedContactPoints;
    }
    if (ZV_UNLIKELY(n == 0))
    {
        ZV_ASSERT(0x5C0A7102, false, "zvSimpleContactGroup::buildJacobian called with no active constraints");
        return;
    }
    zvpCheckBuildContext(in);

    const int striding = atom->m_contactPointPropertiesStriding;
    char* const properties = reinterpret_cast<char*>(atom->getContactPointPropertiesStream());
    // The properties array doubles as the solver's result array, hence the cast and the stride
    // handed over with it.
    if (writeHeader)
        zvpWriteJacobianHeaderSchema(in, out.m_jacobianSchemas, reinterpret_cast<zvpSolverResults*>(properties),
                                     striding);

    // The unchecked reciprocal relies on n being at least 1, which the early return above ensures.
    const zvSimdReal w = zvSimdReal(zvReal(n)).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>();
    const zvSimdReal damping(in.m_virtMassFactor);
    const zvReal dt = in.m_frameDeltaTime;
    const zvContactPoint* points = atom->getContactPoints();

    zvReal sumFriction = 0.0f, sumImpulse = 0.0f;
    zvVector4f sumNormals, sumPositions;
    sumNormals.setZero();
    sumPositions.setZero();

    char* cursor = reinterpret_cast<char*>(out.m_jacobianSchemas);
    // The single written for the previous point while no pair has taken it.
    zvpJacobianSingleContactSchema* unpaired = ZV_NULL;
    int unpairedBit = 0;
    for (int k = 0; k < n; k++)
    {
        zvpContactPointProperties& p = *reinterpret_cast<zvpContactPointProperties*>(properties + k * striding);
        const zvVector4f& position = points[k].m_position;
        const zvVector4f& normal = points[k].m_separatingNormal;
        // Points 7, 15, 23 and so on get the accessor-check variant of their type, one in eight.
        const int bit = (k & 7) == 7 ? 1 : 0;

        sumFriction += zvUFloat8::decode(p.m_friction.m_value);
        sumImpulse += p.m_impulseApplied;
        sumNormals.add(normal);
        sumPositions.add(position);

        const zvReal target = recoverPenetration(p, normal.getComponent<3>(), dt);
        auto* single = reinterpret_cast<zvpJacobianSingleContactSchema*>(cursor);
        // The row is written before pairing is decided. If an unpaired single exists, this row
        // lies directly behind it, exactly where the pair schema has its second row.
        zvpSetLinearRow(normal, position, position, damping, zvSimdReal(-target * in.m_rhsFactor), in, single->m_jac);

        if ((p.m_flags & zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2) && canPair(unpaired, p))
        {
            auto* pair = reinterpret_cast<zvpJacobianPairContactSchema*>(unpaired);
            const zvReal offDiag = coupleRows(pair->m_jac[0], pair->m_jac[1], zvSimdReal(PAIR_COUPLING), in);
            // The pair gets the accessor check if either of its points asked for it: points 6 and
            // 7 give 0 | 1, type 25.
            zvpSetPairContactSchema(*pair, offDiag, unpairedBit | bit);
            // The first row was already counted when it was written as a single, so only the rest
            // of the pair is added.
            cursor += sizeof(zvpJacobianPairContactSchema) - sizeof(zvpJacobianSingleContactSchema);
            unpaired = ZV_NULL;
            continue;
        }
        const bool limited = p.m_maxImpulse.m_value != 0;
        zvpSetSingleContactSchemaType(*single, bit, limited, limited ? p.m_maxImpulse.getReal() : 0.0f);
        cursor += sizeof(zvpJacobianSingleContactSchema);
        unpaired = single;
        unpairedBit = bit;
    }
    // Stored before the friction part, so that the return below still leaves the contact rows in
    // the stream.
    out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(cursor);

    // Mean friction times total stored impulse: frictions 0.5 and 0.7 with impulses 10 and 30 give
    // 1.2 * 40 / 2 = 24. Points that carry no impulse yet therefore produce no friction rows at
    // all.
    zvSimdReal budget = zvSimdReal(sumFriction * sumImpulse) * w;
    if (!budget.isGreaterZero())
        return;

    // Friction normal: the first point's normal unless the average normal is clearly shorter.
    const zvVector4f& firstNormal = points[0].m_separatingNormal;
    const zvSimdReal normalsSqrd = sumNormals.lengthSquared<3>();
    zvVector4f b = firstNormal;
    // The squared length of the mean normal is 1 for parallel unit normals. Two at right angles
    // give 2 / 4 = 0.5 and the normalized sum is used; two opposite ones give 0 and the first
    // normal stays.
    if (!(w * w * normalsSqrd).isGreater(zvSimdReal(0.9999f)))
    {
        if (normalsSqrd.isGreater(zvSimdReal(0.1f)))
            b.setMul(sumNormals, normalsSqrd.sqrtInverse());
        else if (firstNormal.lengthSquared<3>().isLess(zvSimdReal(0.9f)))
        {
            // No usable direction is left. The y axis keeps the rows well formed, and the zero
            // budget lets them apply no friction and suppresses the rolling schema.
            b = zvVector4f::getConstant<ZV_QUADREAL_0100>();
            budget.setZero();
        }
    }
    // The w lane still holds a distance or a scaled sum of distances, which must not enter the
    // axis.
    b.zeroComponent3();

    // Tangents from the stored world axis; one nearly parallel to b is replaced by b's smallest component.
    zvpSimpleContactConstraintDataInfo& info = atom->m_info;
    zvVector4f axis, u;
    if (info.m_biNormalAxis <= 2)
        axis = zvMatrix3f::getIdentity().getColumn(info.m_biNormalAxis);
    else
        axis.setZero(); // a new atom stores 3: always rebuilt
    u.setCross(axis, b);
    // For a unit b this is the squared sine of the angle to the axis, so the axis is replaced
    // below roughly 18 degrees. Otherwise it is kept, and the remembered values still match the
    // tangents.
    if (!u.lengthSquared<3>().isGreater(zvSimdReal(0.1f)))
    {
        // The smallest squared component of a unit vector is at most 1/3, so the new cross product
        // has a squared length of at least 2/3. For b = (0, 1, 0) index 0 is chosen, giving t1 = z
        // and t0 = x.
        const int index = smallestAbsComponent(b);
        info.m_biNormalAxis = zvUint16(index);
        // These four values were measured along the old tangents and mean nothing along new ones.
        // m_data[1] belongs to the twist about b and is kept.
        info.m_rhsRolling[0].setBits(0);
        info.m_rhsRolling[1].setBits(0);
        info.m_data[2] = 0.0f;
        info.m_data[3] = 0.0f;
        u.setCross(zvMatrix3f::getIdentity().getColumn(index), b);
    }
    zvVector4f t0, t1;
    t1 = u;
    t1.normalize<3>();
    t0.setCross(b, t1);

    zvVector4f anchor;
    anchor.setMul(sumPositions, w);
    const zvSimdReal frictionRhs(in.m_frictionRhsFactor);
    const zvSimdReal perMicroStep(in.m_invNumStepsTimesMicroSteps);

    const zvSimdReal rolling = zvSimdReal(info.m_rollingFrictionMultiplier.getReal()) * budget;
    if (rolling.isGreaterZero())
    {
        auto* s = reinterpret_cast<zvpJacobian2dRollingFrictionSchema*>(cursor);
        angularRow(t0, frictionRhs * zvSimdReal(info.m_rhsRolling[0].getReal()), in, s->m_jac[0]);
        angularRow(t1, frictionRhs * zvSimdReal(info.m_rhsRolling[1].getReal()), in, s->m_jac[1]);
        zvpSetRollingFrictionSchemaTail(*s, (rolling * perMicroStep).getReal(), &info,
                                        info.m_rollingFrictionMultiplier);
        cursor += sizeof(zvpJacobian2dRollingFrictionSchema);
    }

    auto* friction = reinterpret_cast<zvpJacobian2dFrictionSchema*>(cursor);
    zvpSetLinearRow(t0, anchor, anchor, damping, frictionRhs * zvSimdReal(info.m_data[2]), in, friction->m_jac[0]);
    zvpSetLinearRow(t1, anchor, anchor, damping, frictionRhs * zvSimdReal(info.m_data[3]), in, friction->m_jac[1]);
    // Full coupling is fine here, as the tangents are perpendicular and the two rows cannot
    // coincide.
    const zvReal offDiag = coupleRows(friction->m_jac[0], friction->m_jac[1], zvSimdReal_1, in);
    const zvReal maxImpulse = (budget * perMicroStep).getReal();

    // A single point coincides with its anchor and so has no lever arm for a twist.
    bool twist = n >= 2;
    zvReal radius = info.m_contactRadius;
    if (twist && (info.m_flags & zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS))
    {
        zvSimdReal sum = zvSimdReal_0;
        for (int k = 0; k < n; k++)
            sum += points[k].m_position.distanceTo(anchor);
        // Mean distance to the anchor: two points 2 apart give 1.
        radius = (sum * w).getReal();
        if (radius < MIN_CONTACT_RADIUS)
        {
            // The recompute flag stays set on this path, so the radius is measured again on the
            // next build.
            info.m_contactRadius = radius;
            twist = false;
        }
        else
            info.m_flags = zvUint16(info.m_flags & ~zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS);
    }
    else if (twist && !(radius >= MIN_CONTACT_RADIUS))
        twist = false; // a stored radius of 0 would divide the twist row's mass by zero

    if (!twist)
    {
        zvpSet2dFrictionSchemaTail(*friction, offDiag, maxImpulse, &info);
        out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(cursor + sizeof(zvpJacobian2dFrictionSchema));
        return;
    }
    // Reuses the memory of the two tangent rows just written, so the 3-D schema must begin with
    // the same two rows as the 2-D one.
    auto* friction3d = reinterpret_cast<zvpJacobian3dFrictionSchema*>(cursor);
    const zvSimdReal mass = angularRow(b, frictionRhs * zvSimdReal(info.m_data[1]), in, friction3d->m_twist);
    // Replaces the w lane set by angularRow, so it must follow that call. Damping 1, mass 2 and
    // radius 0.5 give 4.
    friction3d->m_twist.m_angular[0].setW(damping * mass *
                                          zvSimdReal(radius).reciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>());
    zvpSet3dFrictionSchemaTail(*friction3d, offDiag, maxImpulse, radius, &info);
    info.m_contactRadius = radius;
    out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(cursor + sizeof(zvpJacobian3dFrictionSchema));
}
