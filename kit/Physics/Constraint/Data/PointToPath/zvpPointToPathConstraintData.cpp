/*
 * Builds the solver rows of a joint that holds a point of body A on a curve carried by body B. The
 * setup calls take a reference on the curve and fill the two local frames; buildJacobian then
 * places both frames in world, asks the curve for the parameter nearest to the attachment point
 * and derives its rows from the tangent there. That parameter lives in the constraint runtime, not
 * in this object, and passes from one build to the next as the search guess.
 */
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>

#include <Common/Base/Math/Vector/zvVector4Util.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/Constraint/Data/PointToPath/zvpParametricCurve.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>

#include <cstring>

// A new object fails isValid until a path is set; the orientation mode already starts valid, with
// rotation left free.
zvpPointToPathConstraintData::zvpPointToPathConstraintData()
    : m_path(ZV_NULL), m_maxFrictionForce(0.0f), m_angularConstrainedDOF(CONSTRAIN_ORIENTATION_NONE)
{
    m_atoms.m_bridgeAtom.init(this);
    m_transform_OS_KS[0].setIdentity();
    m_transform_OS_KS[1].setIdentity();
}

zvpPointToPathConstraintData::~zvpPointToPathConstraintData()
{
    if (m_path != ZV_NULL)
        m_path->removeReference();
}

// The figures are the same for every friction setting and orientation mode, so they have to cover
// the fullest case of buildJacobian: friction, two path rows, three orientation rows and the end
// limits.
void zvpPointToPathConstraintData::getConstraintInfo(ConstraintInfo& infoOut) const
{
    infoOut.m_atoms = m_atoms.getAtoms();
    infoOut.m_sizeOfAllAtoms = zvUint32(m_atoms.getSizeOfAllAtoms());
    infoOut.m_maxSizeOfSchema = 0;
    infoOut.m_sizeOfSchemas = 384;
    infoOut.m_numSolverResults = SOLVER_RESULTS;
    infoOut.m_numSolverElemTemps = 8;
}

zvBool zvpPointToPathConstraintData::isValid() const
{
    return m_path != ZV_NULL && m_angularConstrainedDOF != CONSTRAIN_ORIENTATION_INVALID;
}

void zvpPointToPathConstraintData::getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const
{
    infoOut.m_sizeOfRuntime = RUNTIME_SIZE;
    infoOut.m_numSolverResults = SOLVER_RESULTS;
}

// The new reference is taken before the old one is dropped; otherwise setting the path already
// held could delete it in between.
void zvpPointToPathConstraintData::setPath(zvpParametricCurve* path)
{
    if (path != ZV_NULL)
        path->addReference();
    if (m_path != ZV_NULL)
        m_path->removeReference();
    m_path = path;
}

void zvpPointToPathConstraintData::calcPivotA(const zvTransformf& bodyATransform, zvVector4f& pivotOut) const
{
    pivotOut.setTransformedPos(bodyATransform, m_transform_OS_KS[0].getTranslation());
}

void zvpPointToPathConstraintData::setInWorldSpace(const zvTransformf& bodyATransform,
                                                   const zvTransformf& bodyBTransform, const zvVector4f& pivot,
                                                   zvpParametricCurve* path, const zvTransformf& pathFrameInB)
{
    setPath(path);
    m_transform_OS_KS[1] = pathFrameInB;
    if (path == ZV_NULL)
    {
        ZV_ASSERT(0x2b7f0e42, false, "Point-to-path constraint set up without a path.");
        return;
    }
    zvTransformf pathInWorld;
    pathInWorld.setMul(bodyBTransform, pathFrameInB);
    zvVector4f pivotInPath, nearest;
    pivotInPath.setTransformedInversePos(pathInWorld, pivot);
    // The search starts at parameter 0. zvpLinearParametricCurve walks on from there and stops at
    // the first local answer, so a path that passes the pivot twice can yield the earlier pass.
    const zvReal u = path->getNearestPoint(0.0f, pivotInPath, nearest);

    zvVector4f tangent, binormal, third;
    path->getTangent(u, tangent);
    path->getBinormal(u, binormal);
    third.setCross(tangent, binormal);
    zvRotationf r;
    // Column 0 has to be the tangent and column 1 the binormal: the orientation rows of
    // buildJacobian compare the attachment's columns with them in that order.
    r.setColumns(tangent, binormal, third);
    zvTransformf atPathPoint;
    atPathPoint.set(r, nearest);

    ZV_ASSERT(0xf0ef5421, pathFrameInB.getRotation().isOrthonormal(1e-5f), "os_T_Rks.getRotation().isOrthonormal()");
    zvTransformf inWorld;
    inWorld.setMul(pathInWorld, atPathPoint);
    // Solves A * attachment = inWorld, so the frames coincide in the present pose. The origin is
    // the path point, not the pivot: with a pivot 0.2 off the path, calcPivotA returns a point 0.2
    // away from it.
    m_transform_OS_KS[0].setMulInverseMul(bodyATransform, inWorld);
}

void zvpPointToPathConstraintData::setInBodySpace(const zvVector4f& pivotA, const zvVector4f& pivotB,
                                                  zvpParametricCurve* path)
{
    ZV_ASSERT(0xf03421de, false,
              "Warning: Contact Zentov support if you want to use this function and if you are not a constraint "
              "expert");
    setPath(path);
    // With an identity rotation, the attachment column that the orientation rows turn onto the
    // tangent is body A's own x axis.
    m_transform_OS_KS[0].setIdentity();
    m_transform_OS_KS[0].setTranslation(pivotA);
    m_transform_OS_KS[1].setIdentity();
    m_transform_OS_KS[1].setTranslation(pivotB);
}

namespace
{
    // Locks rotation about axis by driving a, a direction of A, perpendicular to b, a direction of
    // the path.
    void buildAngularRow(const zvVector4f& axis, const zvVector4f& a, const zvVector4f& b,
                         const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
    {
        zvp1dAngularBilateralInfo info;
        info.m_zeroErrorAxisAinW = a;
        info.m_constrainedDofW = axis;
        info.m_perpZeroErrorAxisBinW = b;
        zvpBuildJacobianSchemaType12(info, in, out);
    }
} // namespace

void zvpPointToPathConstraintData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    // Invalid data is never added to a world; a caller that builds it anyway gets a report, not a crash.
    if (m_path == ZV_NULL || out.m_constraintRuntime == ZV_NULL)
    {
        ZV_ASSERT(0x2b7f0e41, false, "Point-to-path constraint built without a path or a runtime.");
        return;
    }
    zvpSolverResults* results = static_cast<zvpSolverResults*>(out.m_constraintRuntime);
    in.m_beginConstraints(in, out.m_jacobianSchemas, results, int(sizeof(zvpSolverResults)));

    zvTransformf attachment, pathInWorld;
    attachment.setMul(*in.m_transformA, m_transform_OS_KS[0]);
    pathInWorld.setMul(*in.m_transformB, m_transform_OS_KS[1]);
    const zvRotationf& frameA = attachment.getRotation();
    const zvVector4f& o = attachment.getTranslation();

    // The parameter after the solver results is the last step's answer and this step's guess.
    char* parameterSlot = static_cast<char*>(out.m_constraintRuntime) + SOLVER_RESULTS * sizeof(zvpSolverResults);
    // The slot is a byte offset into raw memory, hence the copies through memcpy instead of a
    // typed pointer.
    zvReal guess;
    std::memcpy(&guess, parameterSlot, sizeof(guess));
    zvVector4f oInPath, nearest, c;
    oInPath.setTransformedInversePos(pathInWorld, o);
    const zvReal u = m_path->getNearestPoint(guess, oInPath, nearest);
    std::memcpy(parameterSlot, &u, sizeof(u));
    c.setTransformedPos(pathInWorld, nearest);

    zvVector4f tangentInPath, t, n, b;
    m_path->getTangent(u, tangentInPath);
    t.setRotatedDir(pathInWorld.getRotation(), tangentInPath);
    zvVector4Util::computeUnitPerpendicular(t, n);
    b.setCross(t, n);
    zvVector4f p0;
    // p0 lies behind o along the tangent by the arc length travelled, so (o - p0) along t equals
    // that length even on a bent path. At length 3 of a path 10 long, p0 is 3 behind o and the end
    // limits see 3 within 0 to 10.
    p0.setSubMul(o, t, zvSimdReal(m_path->getLengthFromStart(u)));

    if (m_maxFrictionForce > 0.0f)
    {
        zvp1dLinearFrictionInfo friction;
        friction.m_pivot = p0;
        friction.m_constrainedDofW = t;
        friction.m_maxFrictionForce = m_maxFrictionForce;
        // Friction is the first row built, so it is given the start of the runtime as its last
        // results.
        friction.m_lastSolverResults = results;
        zvpBuildJacobianSchemaMaxImpulse(friction, in, out);
    }

    // The two rows remove the offset between o and c across the tangent; n and b may point
    // anywhere around t, since together they span that plane. Motion along t stays free.
    zvp1dLinearBilateralInfo onPath;
    onPath.m_pivotA = o;
    onPath.m_pivotB = c;
    onPath.m_constrainedDofW = n;
    zvpBuildJacobianSchemaType5(onPath, in, out);
    onPath.m_constrainedDofW = b;
    zvpBuildJacobianSchemaType5(onPath, in, out);

    if (m_angularConstrainedDOF == CONSTRAIN_ORIENTATION_ALLOW_SPIN ||
        m_angularConstrainedDOF == CONSTRAIN_ORIENTATION_TO_PATH)
    {
        const zvVector4f& a0 = frameA.getColumn<0>();
        const zvVector4f& a1 = frameA.getColumn<1>();
        const zvVector4f& a2 = frameA.getColumn<2>();
        zvVector4f minusA2;
        minusA2.setNeg<4>(a2);
        // These two rows turn column 0 onto the tangent by keeping columns 1 and 2 perpendicular
        // to it; spin about column 0 remains. The negated vectors here and below give all three
        // rows one sign: a small turn of A by +x about the row's axis changes the product of its
        // two directions by +x.
        buildAngularRow(a1, a2, t, in, out);
        buildAngularRow(minusA2, a1, t, in, out);
        if (m_angularConstrainedDOF == CONSTRAIN_ORIENTATION_TO_PATH)
        {
            zvVector4f binormalInPath, minusB;
            m_path->getBinormal(u, binormalInPath);
            minusB.setRotatedDir(pathInWorld.getRotation(), binormalInPath);
            minusB.setNeg<4>(minusB);
            buildAngularRow(a0, a2, minusB, in, out);
        }
    }

    // A loop has no ends to stop at. On an open polyline the parameter may run past the last point
    // and the length with it: 0.5 beyond a single segment of length 10 gives 1.05 and 10.5, which
    // breaks the maximum of 10.
    if (!m_path->isClosedLoop())
    {
        zvp1dLinearLimitInfo ends;
        ends.m_pivotA = p0;
        ends.m_pivotB = o;
        ends.m_constrainedDofW = t;
        ends.m_min = m_path->getLengthFromStart(m_path->getStart());
        ends.m_max = m_path->getLengthFromStart(m_path->getEnd());
        zvpBuildJacobianSchemaType8(ends, in, out);
    }
}
