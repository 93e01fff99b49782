/*
 * Builds the class records, defaults and loader entries for saved scenes: physics data, display
 * markers and bindings, and character set-ups. Attribute lists come first, then the member arrays
 * that refer to them, then defaults computed from those arrays, and last the records that tie
 * these to a parent record. The loader entries restore virtual table pointers and leave the stored
 * members as they were read. The tables are joined by address, so whatever a row refers to needs
 * static lifetime; the integer ranges are filled in during start-up, the rest of the attribute
 * data is constant.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesSerializeReflection.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpCharacterControllerCinfo.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>
#include <Rigidsim/Utilities/Serialize/zvpSerializedDisplayRecords.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>

#include <cstddef>

// The records have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

typedef zvpDisplayBindingData::RigidBody zvpDisplayBindingDataRigidBody;
// Flat alias for a nested type, like its neighbours. The record and hook macros paste suffixes
// such as Class and TypeInfo onto the name, and a name holding :: would not give a plain
// identifier. Where a loader entry needs the scoped spelling, it is passed separately as a string.
typedef zvpDisplayBindingData::PhysicsSystem zvpDisplayBindingDataPhysicsSystem;
typedef zvpSerializedDisplayRbTransforms::DisplayTransformPair zvpSerializedDisplayRbTransformsDisplayTransformPair;

namespace
{
    // Pairs the address of an attribute with the record describing its type. Only the address is
    // kept, so the value must have static lifetime; a temporary would leave the list with a
    // dangling pointer.
    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        // The cast drops const to fit the variant's pointer. The objects behind it are still
        // const, so writing through the variant would be undefined.
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    /// The member with its attribute list.
    constexpr zvClassMember with(zvClassMember member, const zvCustomAttributes& attributes)
    {
        // The member arrives by value, so this edits the copy that goes into the array. The
        // attribute list is shared by address: s_hidden serves many members, and a change to it
        // reaches all of them.
        member.m_attributes = &attributes;
        return member;
    }

    // Set-up members that tools fill themselves: kept, but not shown.
    constexpr zvUiAttribute s_hiddenUi = {false, true, zvUiAttribute::NONE, ZV_NULL, ZV_NULL, ZV_NULL, false,
                                          false, false};
    constinit const zvCustomAttributesAttribute s_hiddenAttrs[] = {{"zv.Ui", variant(s_hiddenUi, zvUiAttributeClass)}};
    // The count is written by hand, here and in the macros below, and must equal the number of
    // entries in the array: 1 for this list, 2 for a range with a description.
    constinit const zvCustomAttributes s_hidden = {s_hiddenAttrs, 1};

    // The integer ranges are built at start-up: their constructor checks at run time.
    const zvRangeInt32Attribute s_userPlanesRange(0, 20, 0, 20);
    // The attribute lists below can be constinit although this object is not ready until start-up,
    // because they need just its address. Until its constructor has run the limits read as zero,
    // so static initialisers in other files cannot rely on them.
    const zvRangeInt32Attribute s_castIterationsRange(0, 50, 0, 50);

    // A described member with a range whose soft limits are its hard ones.
#define ZVP_DESCRIBED(NAME, TEXT)                                                                                      \
    constexpr zvDescriptionAttribute NAME##Text = {TEXT};                                                              \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.Description", variant(NAME##Text, zvDescriptionAttributeClass)}};                                         \
    constinit const zvCustomAttributes NAME = {NAME##Attrs, 1};
// One name yields four objects: for s_mass they are s_massRange with the limits 0, 1000, 0, 1000,
// then s_massText, s_massAttrs and the list s_mass itself. The range is constexpr, so limits its
// constructor cannot evaluate at compile time stop the build.
#define ZVP_REAL_RANGED(NAME, LOW, HIGH, TEXT)                                                                         \
    constexpr zvRangeRealAttribute NAME##Range(LOW, HIGH, LOW, HIGH);                                                  \
    constexpr zvDescriptionAttribute NAME##Text = {TEXT};                                                              \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.RangeReal", variant(NAME##Range, zvRangeRealAttributeClass)},                                             \
        {"zv.Description", variant(NAME##Text, zvDescriptionAttributeClass)}};                                         \
    constinit const zvCustomAttributes NAME = {NAME##Attrs, 2};
// Takes a finished range by name instead of two limits, because the integer ranges are not
// constexpr. The description comes first here but second in the real-valued lists, so code reading
// a list should find an entry by its name and not by its position.
#define ZVP_INT_RANGED(NAME, RANGE, TEXT)                                                                              \
    constexpr zvDescriptionAttribute NAME##Text = {TEXT};                                                              \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.Description", variant(NAME##Text, zvDescriptionAttributeClass)},                                          \
        {"zv.RangeInt32", variant(RANGE, zvRangeInt32AttributeClass)}};                                                \
    constinit const zvCustomAttributes NAME = {NAME##Attrs, 2};

    // The steepest slope's upper limit sits just below pi / 2.
    constexpr zvReal MAX_SLOPE_LIMIT = 1.570796f;

    // Both slope members have the same limits but separate lists, s_bodyMaxSlope and
    // s_proxyMaxSlope, because their texts differ. In the same way s_mass belongs to the rigid
    // body and s_characterMass to the proxy, so check which set-up uses a list before editing it.
    ZVP_REAL_RANGED(s_mass, 0.0f, 1000.0f, "The character rigid body mass.")
    ZVP_REAL_RANGED(s_friction, 0.0f, 1.0f, "The friction of the character rigid body.")
    ZVP_REAL_RANGED(s_maxLinearVelocity, 0.0f, 100.0f, "The maximum linear velocity of the character rigid body.")
    ZVP_DESCRIBED(s_allowedPenetrationDepth,
                  "How much effort the solver spends to keep the body from penetrating; about 5% to 20% of the "
                  "body's smallest diameter works well.")
    ZVP_REAL_RANGED(s_bodyMaxSlope, 0.0f, MAX_SLOPE_LIMIT, "Steepest walkable slope, in radians from the horizontal.")
    ZVP_REAL_RANGED(s_maxForce, 0.0f, 100000.0f, " The maximum force of character.")
    ZVP_REAL_RANGED(s_unwelding, 0.0f, 100.0f,
                    "For capsules: height, in capsule radii, of the band within which contact normals are "
                    "redirected.")
    ZVP_REAL_RANGED(s_simplexSpeed, 0.0f, 100.0f, "The maximum speed for the simplex solver.")
    ZVP_REAL_RANGED(s_supportDistance, 0.0f, 1.0f,
                    "A character is considered supported if it is less than this distance above its supporting planes.")
    ZVP_REAL_RANGED(s_hardSupportDistance, 0.0f, 1.0f,
                    "A character should keep falling until it is this distance or less from its supporting planes.")

    ZVP_REAL_RANGED(s_dynamicFriction, 0.0f, 1.0f,
                    "Dynamic friction of surfaces hit: 0 keeps the momentum, 1 removes all of it along the normal.")
    ZVP_REAL_RANGED(s_staticFriction, 0.0f, 1.0f, "Controls the default static friction for surfaces hit.")
    ZVP_REAL_RANGED(s_keepContactTolerance, 0.0f, 1.0f,
                    "Contact points up to this distance beyond the keep distance stay in the manifold.")
    ZVP_REAL_RANGED(s_keepDistance, 0.0f, 1.0f,
                    "Attempt to keep the character at least this distance from the surface.")
    ZVP_REAL_RANGED(s_angleSensitivity, 0.01f, 100.0f,
                    "How close the normals of two manifold points must be for them to count as one; larger keeps "
                    "more points.")
    ZVP_INT_RANGED(
        s_userPlanes, s_userPlanesRange,
        "The maximum number of extra planes the user may add to the simplex input during a processConstraints "
        "callback.")
    ZVP_REAL_RANGED(s_solverSpeed, 0.0f, 100.0f,
                    "Speed above which two squeezing planes are solved separately instead of together.")
    ZVP_REAL_RANGED(s_strength, 0.0f, 7.9e28f, "Largest constant force the character imparts on moving bodies.")
    ZVP_REAL_RANGED(s_characterMass, 0.0f, 1000.0f,
                    "Mass used only to push down on dynamic bodies stood on; 0 applies no extra force.")
    ZVP_REAL_RANGED(s_proxyMaxSlope, 0.0f, MAX_SLOPE_LIMIT,
                    "Steepest walkable slope; the vertical default disables the limit.")
    ZVP_REAL_RANGED(s_recoverySpeed, 0.0f, 10.0f,
                    "Factor of the penetration depth giving the speed at which a penetrating plane pushes out.")
    ZVP_INT_RANGED(s_castIterations, s_castIterationsRange, "Most iterations of one integrate call.")
    ZVP_DESCRIBED(s_refreshManifold, "Whether the support check refreshes the manifold first.")
#undef ZVP_DESCRIBED
#undef ZVP_REAL_RANGED
#undef ZVP_INT_RANGED

    typedef zvpCharacterRigidBodyCinfo BodyCinfo;
    // Each row goes through with(), so every member carries either a list of its own or s_hidden.
    // m_allowedPenetrationDepth has a description but no range, so nothing in this table bounds
    // its value.
    constexpr zvClassMember s_bodyCinfoMembers[] = {
        with(ZV_MEMBER(BodyCinfo, m_collisionFilterInfo, UINT32, VOID), s_hidden),
        with(ZV_MEMBER(BodyCinfo, m_shape, POINTER, STRUCT, &zvpShapeClass), s_hidden),
        with(ZV_MEMBER(BodyCinfo, m_position, VECTOR4, VOID), s_hidden),
        with(ZV_MEMBER(BodyCinfo, m_rotation, QUATERNION, VOID), s_hidden),
        with(ZV_MEMBER(BodyCinfo, m_mass, REAL, VOID), s_mass),
        with(ZV_MEMBER(BodyCinfo, m_friction, REAL, VOID), s_friction),
        with(ZV_MEMBER(BodyCinfo, m_maxLinearVelocity, REAL, VOID), s_maxLinearVelocity),
        with(ZV_MEMBER(BodyCinfo, m_allowedPenetrationDepth, REAL, VOID),
             s_allowedPenetrationDepth),
        with(ZV_MEMBER(BodyCinfo, m_up, VECTOR4, VOID), s_hidden),
        with(ZV_MEMBER(BodyCinfo, m_maxSlope, REAL, VOID), s_bodyMaxSlope),
        with(ZV_MEMBER(BodyCinfo, m_maxForce, REAL, VOID), s_maxForce),
        with(ZV_MEMBER(BodyCinfo, m_unweldingHeightOffsetFactor, REAL, VOID),
             s_unwelding),
        with(ZV_MEMBER(BodyCinfo, m_maxSpeedForSimplexSolver, REAL, VOID), s_simplexSpeed),
        with(ZV_MEMBER(BodyCinfo, m_supportDistance, REAL, VOID), s_supportDistance),
        with(ZV_MEMBER(BodyCinfo, m_hardSupportDistance, REAL, VOID), s_hardSupportDistance),
        with(ZV_MEMBER(BodyCinfo, m_vdbColor, INT32, VOID), s_hidden),
    };
    // The defaults cover exactly the ten members not marked s_hidden; the six hidden ones have no
    // entry. A value is tied to its member by name, not by its place in this list. The slope
    // default of 1.0471976 radians is 60 degrees, inside the 1.570796 limit, and the support
    // distance of 0.1 lies within 0 to 1.
    constexpr auto s_bodyCinfoDefaults = zvReflect::defaults(
        s_bodyCinfoMembers, ZV_DEFAULT_VALUE(BodyCinfo, m_mass, 100.0f), ZV_DEFAULT_ZERO(BodyCinfo, m_friction),
        ZV_DEFAULT_VALUE(BodyCinfo, m_maxLinearVelocity, 20.0f),
        ZV_DEFAULT_VALUE(BodyCinfo, m_allowedPenetrationDepth, -0.1f),
        ZV_DEFAULT_VALUE(BodyCinfo, m_maxSlope, 1.0471976f), ZV_DEFAULT_VALUE(BodyCinfo, m_maxForce, 1000.0f),
        ZV_DEFAULT_VALUE(BodyCinfo, m_unweldingHeightOffsetFactor, 0.5f),
        ZV_DEFAULT_VALUE(BodyCinfo, m_maxSpeedForSimplexSolver, 10.0f),
        ZV_DEFAULT_VALUE(BodyCinfo, m_supportDistance, 0.1f), ZV_DEFAULT_ZERO(BodyCinfo, m_hardSupportDistance));

    typedef zvpCharacterProxyCinfo ProxyCinfo;
    // m_userPlanes is UINT32 and m_maxCastIterations is INT32, yet both use the signed range type.
    // With limits of 0 to 20 and 0 to 50, a value in range reads the same either way.
    constexpr zvClassMember s_proxyCinfoMembers[] = {
        with(ZV_MEMBER(ProxyCinfo, m_position, VECTOR4, VOID), s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_velocity, VECTOR4, VOID), s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_dynamicFriction, REAL, VOID), s_dynamicFriction),
        with(ZV_MEMBER(ProxyCinfo, m_staticFriction, REAL, VOID), s_staticFriction),
        with(ZV_MEMBER(ProxyCinfo, m_keepContactTolerance, REAL, VOID), s_keepContactTolerance),
        with(ZV_MEMBER(ProxyCinfo, m_up, VECTOR4, VOID), s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_extraUpStaticFriction, REAL, VOID), s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_extraDownStaticFriction, REAL, VOID), s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_shapePhantom, POINTER, STRUCT, &zvpShapePhantomClass),
             s_hidden),
        with(ZV_MEMBER(ProxyCinfo, m_keepDistance, REAL, VOID), s_keepDistance),
        with(ZV_MEMBER(ProxyCinfo, m_contactAngleSensitivity, REAL, VOID),
             s_angleSensitivity),
        with(ZV_MEMBER(ProxyCinfo, m_userPlanes, UINT32, VOID), s_userPlanes),
        with(ZV_MEMBER(ProxyCinfo, m_maxCharacterSpeedForSolver, REAL, VOID),
             s_solverSpeed),
        with(ZV_MEMBER(ProxyCinfo, m_characterStrength, REAL, VOID), s_strength),
        with(ZV_MEMBER(ProxyCinfo, m_characterMass, REAL, VOID), s_characterMass),
        with(ZV_MEMBER(ProxyCinfo, m_maxSlope, REAL, VOID), s_proxyMaxSlope),
        with(ZV_MEMBER(ProxyCinfo, m_penetrationRecoverySpeed, REAL, VOID),
             s_recoverySpeed),
        with(ZV_MEMBER(ProxyCinfo, m_maxCastIterations, INT32, VOID), s_castIterations),
        with(ZV_MEMBER(ProxyCinfo, m_refreshManifoldInCheckSupport, BOOL, VOID),
             s_refreshManifold),
    };
    // As for the body, each member outside s_hidden has a default and the hidden ones have none.
    // zvUint32(4) gives the literal the unsigned type of its member, while the signed
    // m_maxCastIterations takes a plain 10. Both fall inside their ranges, 4 in 0 to 20 and 10 in
    // 0 to 50. m_characterStrength starts at its upper limit, 7.9e28.
    constexpr auto s_proxyCinfoDefaults = zvReflect::defaults(
        s_proxyCinfoMembers, ZV_DEFAULT_VALUE(ProxyCinfo, m_dynamicFriction, 1.0f),
        ZV_DEFAULT_ZERO(ProxyCinfo, m_staticFriction), ZV_DEFAULT_VALUE(ProxyCinfo, m_keepContactTolerance, 0.1f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_keepDistance, 0.05f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_contactAngleSensitivity, 10.0f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_userPlanes, zvUint32(4)),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_maxCharacterSpeedForSolver, 10.0f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_characterStrength, 7.9e28f), ZV_DEFAULT_ZERO(ProxyCinfo, m_characterMass),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_maxSlope, 1.5707964f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_penetrationRecoverySpeed, 1.0f),
        ZV_DEFAULT_VALUE(ProxyCinfo, m_maxCastIterations, 10),
        ZV_DEFAULT_ZERO(ProxyCinfo, m_refreshManifoldInCheckSupport));

    constexpr zvClassMember s_markerMembers[] = {
        ZV_MEMBER(zvpSerializedDisplayMarker, m_transform, TRANSFORM, VOID),
    };
    // Refers to zvpSerializedDisplayMarkerClass before its definition further down. That works
    // because the header declares the record extern and just its address is needed here.
    constexpr zvClassMember s_markerListMembers[] = {
        ZV_MEMBER(zvpSerializedDisplayMarkerList, m_markers, ARRAY, POINTER, &zvpSerializedDisplayMarkerClass),
    };
    constexpr zvClassMember s_pairMembers[] = {
        ZV_MEMBER(zvpSerializedDisplayRbTransformsDisplayTransformPair, m_rb, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(zvpSerializedDisplayRbTransformsDisplayTransformPair, m_localToDisplay, TRANSFORM, VOID),
    };
    // STRUCT elements lie inside the array's own storage, where the marker list above holds
    // pointers to separate objects. Changing the size of the pair therefore changes the spacing of
    // the elements.
    constexpr zvClassMember s_rbTransformsMembers[] = {
        ZV_MEMBER(zvpSerializedDisplayRbTransforms, m_transforms, ARRAY, STRUCT, &zvpSerializedDisplayRbTransformsDisplayTransformPairClass),
    };
    // m_displayObjectPtr is typed only by the base record zvReferencedObjectClass, so the row does
    // not tell what kind of display object is behind it. The matrix is stored as MATRIX4, not as
    // TRANSFORM like the marker's, so the two are not interchangeable.
    constexpr zvClassMember s_bodyBindingMembers[] = {
        ZV_MEMBER(zvpDisplayBindingDataRigidBody, m_rigidBody, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(zvpDisplayBindingDataRigidBody, m_displayObjectPtr, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(zvpDisplayBindingDataRigidBody, m_rigidBodyFromDisplayObjectTransform, MATRIX4, VOID),
    };
    // Groups the body bindings of one physics system with a pointer to that system. The elements
    // use the same record as m_rigidBodyBindings below, so a body binding has one form whether it
    // is reached through a system or directly from the binding data.
    constexpr zvClassMember s_systemBindingMembers[] = {
        ZV_MEMBER(zvpDisplayBindingDataPhysicsSystem, m_bindings, ARRAY, POINTER, &zvpDisplayBindingDataRigidBodyClass),
        ZV_MEMBER(zvpDisplayBindingDataPhysicsSystem, m_system, POINTER, STRUCT, &zvpPhysicsSystemClass),
    };
    constexpr zvClassMember s_bindingDataMembers[] = {
        ZV_MEMBER(zvpDisplayBindingData, m_rigidBodyBindings, ARRAY, POINTER, &zvpDisplayBindingDataRigidBodyClass),
        ZV_MEMBER(zvpDisplayBindingData, m_physicsSystemBindings, ARRAY, POINTER, &zvpDisplayBindingDataPhysicsSystemClass),
    };
    // Lists only what this class adds; the members of the physics system itself are reached
    // through the parent record, zvpPhysicsSystemClass.
    constexpr zvClassMember s_withContactsMembers[] = {
        ZV_MEMBER(zvpPhysicsSystemWithContacts, m_contacts, ARRAY, POINTER, &zvpSerializedAgentNnEntryClass),
    };
    constexpr zvClassMember s_physicsDataMembers[] = {
        ZV_MEMBER(zvpPhysicsData, m_worldCinfo, POINTER, STRUCT, &zvpWorldCinfoClass),
        ZV_MEMBER(zvpPhysicsData, m_systems, ARRAY, POINTER, &zvpPhysicsSystemClass),
    };

    // Every member of these records is stored: a loaded record keeps its bytes.
    template <typename T> constexpr void (*s_keepAsLoaded)(T&, int) = ZV_NULL;
} // namespace

ZV_CONST_CLASS_RECORD(zvpSerializedDisplayMarker, zvpSerializedDisplayMarker, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      s_markerMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSerializedDisplayMarkerList, zvpSerializedDisplayMarkerList, &zvReferencedObjectClass, 0, 0,
                      ZV_NULL, s_markerListMembers, ZV_NULL);
// No parent record: the pair is not a zvReferencedObject, unlike the class whose array holds it.
ZV_CONST_CLASS_RECORD(zvpSerializedDisplayRbTransformsDisplayTransformPair,
                      zvpSerializedDisplayRbTransformsDisplayTransformPair, ZV_NULL, 0, 0, ZV_NULL, s_pairMembers,
                      ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpSerializedDisplayRbTransforms, zvpSerializedDisplayRbTransforms, &zvReferencedObjectClass, 0,
                      0, ZV_NULL, s_rbTransformsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDisplayBindingDataRigidBody, zvpDisplayBindingDataRigidBody, &zvReferencedObjectClass, 2, 0,
                      ZV_NULL, s_bodyBindingMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDisplayBindingDataPhysicsSystem, zvpDisplayBindingDataPhysicsSystem, &zvReferencedObjectClass,
                      1, 0, ZV_NULL, s_systemBindingMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpDisplayBindingData, zvpDisplayBindingData, &zvReferencedObjectClass, 1, 0, ZV_NULL,
                      s_bindingDataMembers, ZV_NULL);
// Adds no stored members, so the member argument is null. The record still has to exist as the
// parent of both character set-ups below, which reach zvReferencedObjectClass through it.
ZV_CONST_CLASS_RECORD(zvpCharacterControllerCinfo, zvpCharacterControllerCinfo, &zvReferencedObjectClass, 0, 0, ZV_NULL,
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpCharacterRigidBodyCinfo, zvpCharacterRigidBodyCinfo, &zvpCharacterControllerCinfoClass, 0, 0,
                      ZV_NULL, s_bodyCinfoMembers, &s_bodyCinfoDefaults);
ZV_CONST_CLASS_RECORD(zvpCharacterProxyCinfo, zvpCharacterProxyCinfo, &zvpCharacterControllerCinfoClass, 1, 0, ZV_NULL,
                      s_proxyCinfoMembers, &s_proxyCinfoDefaults);
ZV_CONST_CLASS_RECORD(zvpPhysicsSystemWithContacts, zvpPhysicsSystemWithContacts, &zvpPhysicsSystemClass, 0, 0, ZV_NULL,
                      s_withContactsMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvpPhysicsData, zvpPhysicsData, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_physicsDataMembers,
                      ZV_NULL);

// Adds the _staticClass accessor that the header declares to the shared loader entries. The fix-up
// is a null pointer of the class's own function type. The slots expression is pasted into both the
// finish entry and _getVtable, so it is evaluated on each call and has to give the same tables
// every time.
#define ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(CLASS)                                                                    \
    ZVP_DEFINE_STATIC_CLASS_ACCESSOR(CLASS)                                                                            \
    ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, zvFinishTableSlotsOf<CLASS>(), s_keepAsLoaded<CLASS>)

// The pair gets an accessor but no type info or loader entries, because it is loaded as part of
// the array that holds it. The invocations after it must cover the header's class list; a class
// left out would have declared functions with no definition. The nested types use their own macro,
// since their stored name and scoped name differ.
ZVP_DEFINE_STATIC_CLASS_ACCESSOR(zvpSerializedDisplayRbTransformsDisplayTransformPair)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpSerializedDisplayRbTransforms)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpSerializedDisplayMarkerList)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpSerializedDisplayMarker)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpPhysicsSystemWithContacts)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpPhysicsData)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpCharacterRigidBodyCinfo)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpCharacterProxyCinfo)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpCharacterControllerCinfo)
ZVP_DEFINE_UTILITIES_SERIALIZE_HOOKS(zvpDisplayBindingData)

#define ZVP_DEFINE_UTILITIES_NESTED_HOOKS(NAME, SCOPED)                                                                \
    ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)                                                                             \
    ZVP_DEFINE_UTILITIES_SCOPED_LOADER_HOOKS(NAME, NAME, SCOPED, zvFinishTableSlotsOf<NAME>(), s_keepAsLoaded<NAME>)

ZVP_DEFINE_UTILITIES_NESTED_HOOKS(zvpDisplayBindingDataRigidBody, "!zvpDisplayBindingData::RigidBody")
ZVP_DEFINE_UTILITIES_NESTED_HOOKS(zvpDisplayBindingDataPhysicsSystem, "!zvpDisplayBindingData::PhysicsSystem")
