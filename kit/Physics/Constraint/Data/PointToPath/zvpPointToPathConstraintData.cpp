#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>

#include <Physics/Constraint/Data/PointToPath/zvpParametricCurve.h>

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
