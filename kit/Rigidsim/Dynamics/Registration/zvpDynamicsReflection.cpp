#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>

#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpGenericConstraintData.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpCharacterMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpFixedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpKeyframedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpSphereMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpThinBoxMotion.h>
#include <Common/Base/System/Error/zvError.h>

void zvpGenericConstraintDataScheme_finish(zvpGenericConstraintDataScheme& scheme, int finishFlag)
{
    scheme.finishLoaded(finishFlag);
}

void zvpSimpleContactConstraintAtom_finish(zvpSimpleContactConstraintAtom& atom, int finishFlag)
{
    if (!finishFlag)
        return;
    const int striding = (atom.m_numUserDatasForBodyA + atom.m_numUserDatasForBodyB + 5) * 4;
    atom.m_contactPointPropertiesStriding = zvUint8(striding);
    // The points and their properties are read from these counts every step: they must describe the block.
    const bool fits = atom.m_numContactPoints <= atom.m_numReservedContactPoints &&
                      atom.m_numReservedContactPoints <= atom.m_maxNumContactPoints &&
                      atom.m_sizeOfAllAtoms ==
                          zvpSimpleContactConstraintAtomUtil::computeSize(atom.m_numReservedContactPoints, striding);
    if (fits)
        return;
    ZV_WARN(0x2C5E7A10, "A loaded contact atom's point counts do not match its size; its points are dropped.");
    atom.m_numContactPoints = 0;
    atom.m_numReservedContactPoints = 0;
    atom.m_sizeOfAllAtoms = zvUint16(zvpSimpleContactConstraintAtomUtil::computeSize(0, striding));
}

namespace
{
    template <class T> void instanceFix(T& instance, int finishFlag)
    {
        instance.finishLoaded(finishFlag);
    }

    // A loaded action is in no world yet: the world and island words are not stored.
    void chainActionFix(zvpConstraintChainInstanceAction& action, int)
    {
        action.m_world = ZV_NULL;
        action.m_island = ZV_NULL;
    }

    template <class T> void dataFix(T& data, int finishFlag)
    {
        data.finishLoaded(finishFlag);
    }

    template <class T> void motionFix(T& motion, int finishFlag)
    {
        if (finishFlag)
            motion.setGravityFactor(1.0f);
    }
} // namespace

#define ZVP_DEFINE_DYNAMICS_RECORD(CLASS, PARENT) ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)
ZVP_DYNAMICS_RECORD_CLASSES(ZVP_DEFINE_DYNAMICS_RECORD)
#undef ZVP_DEFINE_DYNAMICS_RECORD
ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_DEFINE_FINISH_HOOKS)

void zvpDynamicsReflection_setVtables()
{
#define ZVP_SET_DYNAMICS_VTABLE(CLASS, PARENT, FIX) CLASS##TypeInfo.m_vtable = CLASS##_getVtable();
    ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_SET_DYNAMICS_VTABLE)
#undef ZVP_SET_DYNAMICS_VTABLE
}
