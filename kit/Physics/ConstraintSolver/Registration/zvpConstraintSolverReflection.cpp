/*
 * Describes the vehicle friction description and status to the reflection system through constant
 * tables. Each member table feeds one class record, and the outer tables point at the records of
 * the structs nested in them. Accessor functions return the addresses of the records, and the
 * macros at the end tie each type to its loading behaviour: the plain structs get an in-place
 * clean-up and no finish function, while the description, which has a virtual table, gets finish
 * entries.
 */
#include <Physics/ConstraintSolver/Registration/zvpConstraintSolverReflection.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Physics/ConstraintSolver/VehicleFriction/zvpVehicleFrictionSolver.h>

// The description has a virtual table; its offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The aliases give the member macros one short type name for each struct, including the two
    // nested ones.
    typedef zvpVehicleFrictionDescription Description;
    typedef zvpVehicleFrictionDescription::AxisDescription AxisDescription;
    typedef zvpVehicleFrictionStatus::AxisStatus AxisStatus;

    // Each entry is a REAL without a class pointer, so this table refers to no other record. A
    // field added to the struct stays undescribed until it is listed here as well.
    constexpr zvClassMember s_axisDescriptionMembers[] = {
        ZV_MEMBER(AxisDescription, m_frictionCircleYtab, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_xStep, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_xStart, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelSurfaceInertia, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelSurfaceInertiaInv, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelChassisMassRatio, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelRadius, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelRadiusInv, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelDownForceFactor, REAL, VOID),
        ZV_MEMBER(AxisDescription, m_wheelDownForceSumFactor, REAL, VOID),
    };
    // The STRUCT entry stores the address of the axis record, which is defined further down. The
    // declaration from the header is enough for that, so the order of tables and records in this
    // file is free.
    constexpr zvClassMember s_descriptionMembers[] = {
        ZV_MEMBER(Description, m_wheelDistance, REAL, VOID),
        ZV_MEMBER(Description, m_chassisMassInv, REAL, VOID),
        ZV_MEMBER(Description, m_axleDescr, STRUCT, VOID, &zvpVehicleFrictionDescriptionAxisDescriptionClass),
    };
    constexpr zvClassMember s_axisStatusMembers[] = {
        ZV_MEMBER(AxisStatus, m_forward_slip_velocity, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_side_slip_velocity, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_skid_energy_density, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_side_force, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_delayed_forward_impulse, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_sideRhs, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_forwardRhs, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_relativeSideForce, REAL, VOID),
        ZV_MEMBER(AxisStatus, m_relativeForwardForce, REAL, VOID),
    };
    constexpr zvClassMember s_statusMembers[] = {
        ZV_MEMBER(zvpVehicleFrictionStatus, m_axis, STRUCT, VOID, &zvpVehicleFrictionStatusAxisStatusClass),
    };
} // namespace

// Record name and C++ type are separate arguments because the qualified name of a nested type
// contains ::, which cannot be part of an identifier.
ZV_CONST_CLASS_RECORD(zvpVehicleFrictionDescriptionAxisDescription, AxisDescription, ZV_NULL, 0, 0, ZV_NULL,
                      s_axisDescriptionMembers, ZV_NULL);
// Of the four records this is the one that names a parent class.
ZV_CONST_CLASS_RECORD(zvpVehicleFrictionDescription, Description, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                      s_descriptionMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleFrictionStatusAxisStatus, AxisStatus, ZV_NULL, 0, 0, ZV_NULL, s_axisStatusMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpVehicleFrictionStatus, zvpVehicleFrictionStatus, ZV_NULL, 0, 0, ZV_NULL, s_statusMembers,
                      ZV_NULL);

// Returns the address of a namespace-scope constant, so callers share one record and own nothing.
const zvClass* zvpVehicleFrictionDescriptionAxisDescription_staticClass()
{
    return &zvpVehicleFrictionDescriptionAxisDescriptionClass;
}
const zvClass* zvpVehicleFrictionStatusAxisStatus_staticClass()
{
    return &zvpVehicleFrictionStatusAxisStatusClass;
}
const zvClass* zvpVehicleFrictionStatus_staticClass()
{
    return &zvpVehicleFrictionStatusClass;
}

// Plain records: nothing to finish, their loaded bytes are their values.
ZV_TYPE_INFO_SCOPED(zvpVehicleFrictionDescriptionAxisDescription, "!zvpVehicleFrictionDescription::AxisDescription",
                    AxisDescription, ZV_NULL, &zvCleanupInPlace<AxisDescription>);
ZV_TYPE_INFO_SCOPED(zvpVehicleFrictionStatusAxisStatus, "!zvpVehicleFrictionStatus::AxisStatus", AxisStatus, ZV_NULL,
                    &zvCleanupInPlace<AxisStatus>);
// This type is not nested, so unlike the two scoped entries it passes no name string.
ZV_TYPE_INFO_CONSTANT(zvpVehicleFrictionStatus, zvpVehicleFrictionStatus, ZV_NULL,
                      &zvCleanupInPlace<zvpVehicleFrictionStatus>);

// A loaded description gets its table back, every other byte as loaded.
ZVP_DEFINE_FINISH_ENTRIES_WITH_ACCESSOR(zvpVehicleFrictionDescription,
                                        static_cast<void (*)(zvpVehicleFrictionDescription&, int)>(ZV_NULL))
