/*
 * Describes the utility actions to the reflection system and readies loaded ones for use. Member
 * tables give the fields of each action, the spring's with editor attributes too, and the class
 * records join each table to the record of a base action. The hooks made by the macro at the end
 * pair each class with its actionFix, which sets the fields that stored data cannot supply.
 * Tables, records and hooks find each other through the class name, so a new action needs all of
 * them under matching names.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesActionReflection.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Utilities/Actions/zvpAngularDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpShapeHookUtil.h>
#include <Rigidsim/Utilities/Actions/zvpMouseSpringAction.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>

#include <cstddef>
#include <new>

// The actions have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;

    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        // The variant keeps only the address of the value, so the value must outlive it: pass the
        // static constants below, never a temporary. The const_cast fits the pointer type of the
        // variant and gives no leave to write, since the constants are const objects.
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // Editor attributes of the spring's members.
    constexpr zvRangeRealAttribute s_pivotRange(-1000.0f, 1000.0f, -10.0f, 10.0f);
    constexpr zvRangeRealAttribute s_restLengthRange(0.0f, 1000.0f, 0.1f, 10.0f);
    // Shared by m_strength and m_damping, which both use s_gain; a change here alters both fields.
    constexpr zvRangeRealAttribute s_gainRange(0.1f, 1000.0f, 0.1f, 1000.0f);
    constexpr zvSemanticsAttribute s_position = {zvSemanticsAttribute::POSITION};
    constexpr zvSemanticsAttribute s_distance = {zvSemanticsAttribute::DISTANCE};

    constexpr zvUiAttribute ui(const char* label, const char* group, bool endGroup)
    {
        // The values are matched to the attribute's fields by position, so a change to the field
        // order of zvUiAttribute must be followed here.
        return zvUiAttribute{true, true, zvUiAttribute::NONE, label, group, ZV_NULL, endGroup, false, false};
    }
    // Names the "Pivot" group; s_uiPivotB names none but carries the end flag, so the two pivots
    // form one group.
    constexpr zvUiAttribute s_uiPivotA = ui("Pivot", "Pivot", false);
    constexpr zvUiAttribute s_uiPivotB = ui("Pivot On Other Body", ZV_NULL, true);
    // Starts the "Constants" group, which runs on through strength, damping and m_onCompression
    // with s_uiPlain and ends at m_onExtension with s_uiLast. A member added after m_onExtension
    // would need to take over the end flag.
    constexpr zvUiAttribute s_uiRestLength = ui("Resting Length", "Constants", false);
    constexpr zvUiAttribute s_uiPlain = ui(ZV_NULL, ZV_NULL, false);
    constexpr zvUiAttribute s_uiLast = ui(ZV_NULL, ZV_NULL, true);

    // In each entry the class must describe the type of the object pointed to, because the variant
    // holds an untyped view of it. constinit makes the compiler reject any entry that would need
    // start-up code, so the tables are ready before dynamic initialisation begins.
    constinit const zvCustomAttributesAttribute s_pivotAAttributes[] = {
        {"zv.RangeReal", variant(s_pivotRange, zvRangeRealAttributeClass)},
        {"zv.Ui", variant(s_uiPivotA, zvUiAttributeClass)},
        {"zv.Semantics", variant(s_position, zvSemanticsAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_pivotBAttributes[] = {
        {"zv.RangeReal", variant(s_pivotRange, zvRangeRealAttributeClass)},
        {"zv.Ui", variant(s_uiPivotB, zvUiAttributeClass)},
        {"zv.Semantics", variant(s_position, zvSemanticsAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_restLengthAttributes[] = {
        {"zv.RangeReal", variant(s_restLengthRange, zvRangeRealAttributeClass)},
        {"zv.Ui", variant(s_uiRestLength, zvUiAttributeClass)},
        {"zv.Semantics", variant(s_distance, zvSemanticsAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_gainAttributes[] = {
        {"zv.RangeReal", variant(s_gainRange, zvRangeRealAttributeClass)},
        {"zv.Ui", variant(s_uiPlain, zvUiAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_flagAttributes[] = {
        {"zv.Ui", variant(s_uiPlain, zvUiAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_lastFlagAttributes[] = {
        {"zv.Ui", variant(s_uiLast, zvUiAttributeClass)}};

    // The counts are written by hand and must follow the arrays above: 3 for the pivots and the
    // rest length, 2 for the gains, 1 for the flags. A count that is too large would let a reader
    // run past the end of its array.
    constinit const zvCustomAttributes s_pivotA = {s_pivotAAttributes, 3};
    constinit const zvCustomAttributes s_pivotB = {s_pivotBAttributes, 3};
    constinit const zvCustomAttributes s_restLength = {s_restLengthAttributes, 3};
    constinit const zvCustomAttributes s_gain = {s_gainAttributes, 2};
    constinit const zvCustomAttributes s_flag = {s_flagAttributes, 1};
    constinit const zvCustomAttributes s_lastFlag = {s_lastFlagAttributes, 1};

    // The argument before the attributes is the member's flags, 0 here, so these fields are stored
    // normally. m_lastForce has no attributes and so no label or range for an editor.
    constexpr zvClassMember s_springMembers[] = {
        ZV_MEMBER(zvpSpringAction, m_lastForce, VECTOR4, VOID),
        ZV_MEMBER(zvpSpringAction, m_positionAinA, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_pivotA),
        ZV_MEMBER(zvpSpringAction, m_positionBinB, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_pivotB),
        ZV_MEMBER(zvpSpringAction, m_restLength, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_restLength),
        ZV_MEMBER(zvpSpringAction, m_strength, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_gain),
        ZV_MEMBER(zvpSpringAction, m_damping, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_gain),
        ZV_MEMBER(zvpSpringAction, m_onCompression, BOOL, VOID, ZV_NULL, ZV_NULL, 0, &s_flag),
        ZV_MEMBER(zvpSpringAction, m_onExtension, BOOL, VOID, ZV_NULL, ZV_NULL, 0, &s_lastFlag),
    };
    constexpr zvClassMember s_reorientMembers[] = {
        ZV_MEMBER(zvpReorientAction, m_rotationAxis, VECTOR4, VOID),
        ZV_MEMBER(zvpReorientAction, m_upAxis, VECTOR4, VOID),
        ZV_MEMBER(zvpReorientAction, m_strength, REAL, VOID),
        ZV_MEMBER(zvpReorientAction, m_damping, REAL, VOID),
    };
    // Callback pointers have no meaning in another run of the program, so m_applyCallbacks is
    // marked SERIALIZE_IGNORED and its actionFix has to build the array anew.
    constexpr zvClassMember s_mouseSpringMembers[] = {
        ZV_MEMBER(zvpMouseSpringAction, m_positionInRbLocal, VECTOR4, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_mousePositionInWorld, VECTOR4, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_springDamping, REAL, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_springElasticity, REAL, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_maxRelativeForce, REAL, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_objectDamping, REAL, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_shapeKey, UINT32, VOID),
        ZV_MEMBER(zvpMouseSpringAction, m_applyCallbacks, ARRAY, POINTER, ZV_NULL, ZV_NULL, M::SERIALIZE_IGNORED),
    };
    // m_active is a stored BOOL, which is why the motor has its own actionFix; a further bool here
    // would need a line there.
    constexpr zvClassMember s_motorMembers[] = {
        ZV_MEMBER(zvpMotorAction, m_axis, VECTOR4, VOID),
        ZV_MEMBER(zvpMotorAction, m_spinRate, REAL, VOID),
        ZV_MEMBER(zvpMotorAction, m_gain, REAL, VOID),
        ZV_MEMBER(zvpMotorAction, m_active, BOOL, VOID),
    };
    constexpr zvClassMember s_dashpotMembers[] = {
        ZV_MEMBER(zvpDashpotAction, m_point, VECTOR4, VOID),
        ZV_MEMBER(zvpDashpotAction, m_strength, REAL, VOID),
        ZV_MEMBER(zvpDashpotAction, m_damping, REAL, VOID),
        ZV_MEMBER(zvpDashpotAction, m_impulse, VECTOR4, VOID),
    };
    constexpr zvClassMember s_angularDashpotMembers[] = {
        ZV_MEMBER(zvpAngularDashpotAction, m_rotation, QUATERNION, VOID),
        ZV_MEMBER(zvpAngularDashpotAction, m_strength, REAL, VOID),
        ZV_MEMBER(zvpAngularDashpotAction, m_damping, REAL, VOID),
    };

    // A loaded action is in no world yet: the world and island words are not
    // stored, and entityRemovedCallback would follow them.
    void resetWorldLinks(zvpAction& action, int)
    {
        // Both links are cleared whatever the flag says, so this may run only on an action that is
        // not in a world; a live one would lose its way back to its world and island.
        action.m_world = ZV_NULL;
        action.m_island = ZV_NULL;
    }
    // Serves the reorient and both dashpot actions, which need nothing beyond the link reset. A
    // specialisation replaces this body instead of adding to it, so each one below must call
    // resetWorldLinks itself.
    template <typename T> void actionFix(T& action, int flag)
    {
        resetWorldLinks(action, flag);
    }
    // Stored bools are bytes from a file: any non-zero byte becomes true, so no step reads another value.
    template <> void actionFix(zvpMotorAction& action, int flag)
    {
        resetWorldLinks(action, flag);
        // A C++ bool may hold only 0 or 1; reading one whose byte is 2, say, is undefined, so the
        // byte is put right before the motor is used.
        zvpShapeHooks::normaliseStoredBool(action.m_active);
    }
    template <> void actionFix(zvpSpringAction& action, int flag)
    {
        resetWorldLinks(action, flag);
        zvpShapeHooks::normaliseStoredBool(action.m_onCompression);
        zvpShapeHooks::normaliseStoredBool(action.m_onExtension);
    }
    // The callback array was not loaded, so its bytes are no valid array. Placement new writes an
    // empty one over them without destroying or assigning first, which would treat those bytes as
    // a real pointer and size. On an action that already has callbacks this would lose their
    // storage.
    template <> void actionFix(zvpMouseSpringAction& action, int flag)
    {
        resetWorldLinks(action, flag);
        ::new (static_cast<void*>(&action.m_applyCallbacks))
            zvArray<zvpMouseSpringAction::mouseSpringAppliedCallback>();
    }
} // namespace

// The third argument is the parent record, which describes the inherited part, so the table lists
// what the spring itself adds. The spring and the dashpots build on the binary action; the
// reorient, mouse spring and motor actions build on the unary one.
ZV_CONST_CLASS_RECORD(zvpSpringAction, zvpSpringAction, &zvpBinaryActionClass, 0, 0, ZV_NULL, s_springMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpReorientAction, zvpReorientAction, &zvpUnaryActionClass, 0, 0, ZV_NULL, s_reorientMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpMouseSpringAction, zvpMouseSpringAction, &zvpUnaryActionClass, 0, 0, ZV_NULL,
                      s_mouseSpringMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpMotorAction, zvpMotorAction, &zvpUnaryActionClass, 0, 0, ZV_NULL, s_motorMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDashpotAction, zvpDashpotAction, &zvpBinaryActionClass, 0, 0, ZV_NULL, s_dashpotMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpAngularDashpotAction, zvpAngularDashpotAction, &zvpBinaryActionClass, 0, 0, ZV_NULL,
                      s_angularDashpotMembers, ZV_NULL);

// For zvpSpringAction this gives zvpSpringAction_staticClass, returning &zvpSpringActionClass, and
// the loader hooks. Writing actionFix<CLASS> lets the compiler pick the specialisation where there
// is one and the general template otherwise.
#define ZVP_DEFINE_UTILITIES_ACTION_HOOKS(CLASS)                                                                       \
    const zvClass* CLASS##_staticClass()                                                                               \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }                                                                                                                  \
    ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, zvFinishTableSlotsOf<CLASS>(), &actionFix<CLASS>)

// Has to stay below the actionFix specialisations: the expansion uses actionFix<CLASS>, and C++
// does not allow a specialisation to be declared after its first such use.
ZVP_UTILITIES_ACTIONS(ZVP_DEFINE_UTILITIES_ACTION_HOOKS)
