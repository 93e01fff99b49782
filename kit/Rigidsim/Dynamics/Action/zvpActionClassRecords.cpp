/*
 * Describes the data members of the action base classes to the reflection system, with the
 * attributes that modelling tools read. Attribute values feed attribute lists, the lists feed the
 * member tables, and the tables feed the class records, so the order of definition matters. The
 * unary, binary and array records name the action record as their parent, and each class returns
 * its own record from getReflectedClass.
 */
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Rigidsim/Dynamics/Action/zvpArrayAction.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>

#include <cstddef>

// The actions have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // Marks members that hold run-time state and are left out of stored data.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    // Modelers place an action as a locator node.
    constexpr zvModelerNodeTypeAttribute s_locator = {zvModelerNodeTypeAttribute::LOCATOR};
    // constinit makes the build fail unless the table is initialised at compile time, so it can be
    // read before dynamic initialisers run.
    constinit const zvCustomAttributesAttribute s_actionAttributeList[] = {
        {"zv.ModelerNodeType", zvpAttributeValue(s_locator, zvModelerNodeTypeAttributeClass)}};
    constinit const zvCustomAttributes s_actionAttributes = {s_actionAttributeList, 1};

    // The acting body is the node's parent; a binary action's second body is picked from the meshes.
    constexpr zvLinkAttribute s_parentName = {zvLinkAttribute::PARENT_NAME};
    constexpr zvLinkAttribute s_mesh = {zvLinkAttribute::MESH};
    // Values go by position: the text of A fills the fifth field and that of B the fourth, so a
    // change in the attribute's field order must be followed here.
    constexpr zvUiAttribute s_uiEntityA = {false, true, zvUiAttribute::NONE, ZV_NULL, "Attach to", ZV_NULL, false,
                                           false, false};
    constexpr zvUiAttribute s_uiEntityB = {true,  true, zvUiAttribute::NONE, "Other Body", ZV_NULL, ZV_NULL, true,
                                           false, false};
    constinit const zvCustomAttributesAttribute s_entityAttributeList[] = {
        {"zv.Link", zvpAttributeValue(s_parentName, zvLinkAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_entityAAttributeList[] = {
        {"zv.Ui", zvpAttributeValue(s_uiEntityA, zvUiAttributeClass)},
        {"zv.Link", zvpAttributeValue(s_parentName, zvLinkAttributeClass)}};
    constinit const zvCustomAttributesAttribute s_entityBAttributeList[] = {
        {"zv.Ui", zvpAttributeValue(s_uiEntityB, zvUiAttributeClass)},
        {"zv.Link", zvpAttributeValue(s_mesh, zvLinkAttributeClass)}};
    // The number is the length of the list and must be changed along with it.
    constinit const zvCustomAttributes s_entityAttributes = {s_entityAttributeList, 1};
    constinit const zvCustomAttributes s_entityAAttributes = {s_entityAAttributeList, 2};
    constinit const zvCustomAttributes s_entityBAttributes = {s_entityBAttributeList, 2};

    // World and island are typed VOID, without a class record, and ignored, since the world sets
    // them when the action is added.
    constexpr zvClassMember s_actionMembers[] = {
        ZV_MEMBER(zvpAction, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpAction, m_island, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(zvpAction, m_userData, ULONG, VOID),
        ZV_MEMBER(zvpAction, m_name, STRINGPTR, VOID),
    };
    // Only m_userData gets a default entry, zero, matching the constructor's default argument.
    constexpr auto s_actionDefaults = zvReflect::defaults(s_actionMembers, ZV_DEFAULT_ZERO(zvpAction, m_userData));
    // Lists only what the class adds; user data and name come from the parent record.
    constexpr zvClassMember s_unaryMembers[] = {
        zvpWithAttributes(ZV_MEMBER(zvpUnaryAction, m_entity, POINTER, STRUCT, &zvpEntityClass), s_entityAttributes),
    };
    constexpr zvClassMember s_binaryMembers[] = {
        zvpWithAttributes(ZV_MEMBER(zvpBinaryAction, m_entityA, POINTER, STRUCT, &zvpEntityClass), s_entityAAttributes),
        zvpWithAttributes(ZV_MEMBER(zvpBinaryAction, m_entityB, POINTER, STRUCT, &zvpEntityClass), s_entityBAttributes),
    };
    // An array whose elements are pointers to entities, hence the element type POINTER where the
    // single entity members have STRUCT.
    constexpr zvClassMember s_arrayMembers[] = {
        ZV_MEMBER(zvpArrayAction, m_entities, ARRAY, POINTER, &zvpEntityClass),
    };

} // namespace

// This form takes the default values and class attributes too; the three records below have
// neither and carry attributes on their members at most.
ZV_CONST_CLASS_RECORD_WITH(zvpActionClass, "zvpAction", zvpAction, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                           s_actionMembers, &s_actionDefaults, 0, &s_actionAttributes);
ZV_CONST_CLASS_RECORD(zvpUnaryAction, zvpUnaryAction, &zvpActionClass, 0, 0, ZV_NULL, s_unaryMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpBinaryAction, zvpBinaryAction, &zvpActionClass, 0, 0, ZV_NULL, s_binaryMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpArrayAction, zvpArrayAction, &zvpActionClass, 0, 0, ZV_NULL, s_arrayMembers, ZV_NULL);

// Returns a constant with static lifetime, so the caller owns nothing.
const zvClass* zvpUnaryAction::getReflectedClass() const
{
    return &zvpUnaryActionClass;
}

const zvClass* zvpBinaryAction::getReflectedClass() const
{
    return &zvpBinaryActionClass;
}

const zvClass* zvpArrayAction::getReflectedClass() const
{
    return &zvpArrayActionClass;
}
