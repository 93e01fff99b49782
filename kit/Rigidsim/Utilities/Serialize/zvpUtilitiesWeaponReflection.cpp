/*
 * Describes the guns and the trigger volume to the loader and to editing tools, and sets up again
 * what a saved object does not carry. Attribute lists and defaults hang off member arrays, and the
 * records near the end link each gun to its parent's record. On loading, the generated finish
 * entry takes the table pointers from slotsOf and uses the fixUp chosen for the exact class.
 * Members flagged IGNORED get their values from those fix-ups, so a new unstored member needs a
 * line there as well as a row.
 */
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesWeaponReflection.h>

#include <Common/Base/Reflection/Attributes/zvAttributes.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvCustomAttributes.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>
#include <Rigidsim/Utilities/Weapons/zvpBallGun.h>
#include <Rigidsim/Utilities/Weapons/zvpGravityGun.h>
#include <Rigidsim/Utilities/Weapons/zvpProjectileGun.h>

#include <cstddef>
#include <new>
#include <type_traits>

// The guns have virtual tables; their offsets are still the compiler's.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvClassMember M;
    // Rows with this flag stay in the description but their value is not stored. The fix-ups below
    // reset each of them, though a gun's m_type changes only when the finish flag is nonzero.
    constexpr zvUint16 IGNORED = M::SERIALIZE_IGNORED;

    template <typename T> constexpr zvVariant variant(const T& value, const zvClass& klass)
    {
        // Keeps just the address, so the value has to be a static object like the constants below.
        // The cast fits it to the variant's pointer; the target is still const and must not be
        // written through it.
        return zvVariant{const_cast<T*>(&value), &klass};
    }

    // Editor attributes.
    constexpr zvUiAttribute ui(const char* label, const char* group = ZV_NULL, bool endGroup = false,
                               bool advanced = false, bool visible = true)
    {
        // s_radius names the group Bullet and s_damage passes endGroup as true, so the four ball
        // gun rows from radius to damage form one group. Moving a row across either end would
        // change what the group contains.
        return zvUiAttribute{visible, true, zvUiAttribute::NONE, label, group, ZV_NULL, endGroup, false, advanced};
    }
    constexpr zvSemanticsAttribute s_distance = {zvSemanticsAttribute::DISTANCE};
    constexpr zvSemanticsAttribute s_position = {zvSemanticsAttribute::POSITION};
    // Shared by the four vector lists that ZVP_ATTRS_WORLD builds, so new limits here reach the
    // bullet offset, the mount and both captured-object vectors.
    constexpr zvRangeRealAttribute s_worldRange(-10000.0f, 100000.0f, -10000.0f, 100000.0f);

#define ZVP_UI(NAME, ...) constexpr zvUiAttribute NAME##Ui = ui(__VA_ARGS__);
// Two pairs of limits. In the uses below the second pair is never wider than the first: for
// s_radius they are 0 to 100 and then 0 to 1.
#define ZVP_REAL_RANGE(NAME, A, B, C, D) constexpr zvRangeRealAttribute NAME##Range(A, B, C, D);

    // Spells out all five arguments only to reach the last one, visible = false, so the name is
    // the one member here marked as not shown.
    ZVP_UI(s_name, ZV_NULL, ZV_NULL, false, false, false)
    ZVP_UI(s_key, ZV_NULL)
    ZVP_UI(s_radius, "Radius", "Bullet")
    ZVP_UI(s_velocity, "Velocity")
    ZVP_UI(s_mass, "Mass")
    ZVP_UI(s_damage, ZV_NULL, ZV_NULL, true)
    ZVP_UI(s_maxBullets, ZV_NULL)
    ZVP_UI(s_offset, "Center Offset")
    ZVP_UI(s_mount, "World Position")
    ZVP_UI(s_maxPicked, "Max. Objects Picked")
    ZVP_UI(s_maxMass, "Max. Object Mass")
    ZVP_UI(s_maxDist, "Max. Distance")
    ZVP_UI(s_impulse, "Impulse on Unpicked")
    ZVP_UI(s_throw, "Throw Velocity")
    ZVP_UI(s_capturedPosition, "Captured Object's Position", ZV_NULL, false, true)
    ZVP_UI(s_capturedOffset, "Captured Object's Offset", ZV_NULL, false, true)
    ZVP_UI(s_maxProjectiles, "Max Projectiles in World")
    ZVP_UI(s_reloadTime, "Reload delay")

    ZVP_REAL_RANGE(s_radius, 0.0f, 100.0f, 0.0f, 1.0f)
    ZVP_REAL_RANGE(s_velocity, 0.0f, 10000.0f, 0.0f, 100.0f)
    ZVP_REAL_RANGE(s_mass, 0.0f, 1000000.0f, 0.0f, 100.0f)
    ZVP_REAL_RANGE(s_damage, 0.0f, 10000.0f, 0.0f, 10.0f)
    ZVP_REAL_RANGE(s_maxMass, 0.0f, 1000000.0f, 0.0f, 1000000.0f)
    ZVP_REAL_RANGE(s_maxDist, 0.0f, 10000.0f, 0.0f, 10000.0f)
    ZVP_REAL_RANGE(s_impulse, 0.0f, 1000.0f, 0.0f, 1000.0f)
    ZVP_REAL_RANGE(s_throw, 0.0f, 1000.0f, 0.0f, 100.0f)
    ZVP_REAL_RANGE(s_reloadTime, 0.0f, 100.0f, 0.0f, 100.0f)

    // The integer ranges are built at start-up: their constructor checks at run time.
    const zvRangeInt32Attribute s_maxBulletsRange(0, 100, 0, 100);
    // The lists using these ranges are constant-initialised and hold their addresses, so a list
    // exists before its limits are set. Static initialisers in other files cannot rely on the
    // values.
    const zvRangeInt32Attribute s_maxPickedRange(0, 1000, 0, 1000);
    const zvRangeInt32Attribute s_maxProjectilesRange(0, 1000, 0, 1000);

#define ZVP_ATTRS_UI(NAME)                                                                                             \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {{"zv.Ui", variant(NAME##Ui, zvUiAttributeClass)}};
// Extra entries pass through the variadic part behind an empty argument: in
// ZVP_ATTRS_REAL(s_radius, , {...}) the expansion starts with the comma that separates the new
// entry from the zv.Ui one. Dropping the empty argument would lose that comma and break the
// initialiser. Without extras, as for s_velocity, nothing is added.
#define ZVP_ATTRS_REAL(NAME, ...)                                                                                      \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.RangeReal", variant(NAME##Range, zvRangeRealAttributeClass)},                                             \
        {"zv.Ui", variant(NAME##Ui, zvUiAttributeClass)} __VA_ARGS__};
#define ZVP_ATTRS_INT(NAME)                                                                                            \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.Ui", variant(NAME##Ui, zvUiAttributeClass)},                                                              \
        {"zv.RangeInt32", variant(NAME##Range, zvRangeInt32AttributeClass)}};
// Takes s_worldRange for every name, so s_offset and the others need only a Ui constant and no
// Range of their own.
#define ZVP_ATTRS_WORLD(NAME)                                                                                          \
    constinit const zvCustomAttributesAttribute NAME##Attrs[] = {                                                      \
        {"zv.RangeReal", variant(s_worldRange, zvRangeRealAttributeClass)},                                            \
        {"zv.Ui", variant(NAME##Ui, zvUiAttributeClass)},                                                              \
        {"zv.Semantics", variant(s_position, zvSemanticsAttributeClass)}};

    // These make the entry arrays; the lists further down point at them and take their counts from
    // the array size, giving 1 for s_name, 2 for s_mass and 3 for s_radius. An added entry
    // therefore needs no count changed by hand.
    ZVP_ATTRS_UI(s_name)
    ZVP_ATTRS_UI(s_key)
    ZVP_ATTRS_REAL(s_radius, , {"zv.Semantics", variant(s_distance, zvSemanticsAttributeClass)})
    ZVP_ATTRS_REAL(s_velocity)
    ZVP_ATTRS_REAL(s_mass)
    ZVP_ATTRS_REAL(s_damage)
    ZVP_ATTRS_INT(s_maxBullets)
    ZVP_ATTRS_WORLD(s_offset)
    ZVP_ATTRS_WORLD(s_mount)
    ZVP_ATTRS_INT(s_maxPicked)
    ZVP_ATTRS_REAL(s_maxMass)
    ZVP_ATTRS_REAL(s_maxDist, , {"zv.Semantics", variant(s_distance, zvSemanticsAttributeClass)})
    ZVP_ATTRS_REAL(s_impulse)
    ZVP_ATTRS_REAL(s_throw)
    ZVP_ATTRS_WORLD(s_capturedPosition)
    ZVP_ATTRS_WORLD(s_capturedOffset)
    ZVP_ATTRS_INT(s_maxProjectiles)
    ZVP_ATTRS_REAL(s_reloadTime)

#define ZVP_ATTRS(NAME) constinit const zvCustomAttributes NAME = {NAME##Attrs, int(ZV_COUNT_OF(NAME##Attrs))};
    ZVP_ATTRS(s_name)
    ZVP_ATTRS(s_key)
    ZVP_ATTRS(s_radius)
    ZVP_ATTRS(s_velocity)
    ZVP_ATTRS(s_mass)
    ZVP_ATTRS(s_damage)
    ZVP_ATTRS(s_maxBullets)
    ZVP_ATTRS(s_offset)
    ZVP_ATTRS(s_mount)
    ZVP_ATTRS(s_maxPicked)
    ZVP_ATTRS(s_maxMass)
    ZVP_ATTRS(s_maxDist)
    ZVP_ATTRS(s_impulse)
    ZVP_ATTRS(s_throw)
    ZVP_ATTRS(s_capturedPosition)
    ZVP_ATTRS(s_capturedOffset)
    ZVP_ATTRS(s_maxProjectiles)
    ZVP_ATTRS(s_reloadTime)

    typedef zvpFirstPersonGun Gun;
    // A type added to the gun class needs a row here as well, or its value has no name in the
    // record.
    constexpr zvClassEnum::Item s_typeItems[] = {
        {Gun::WEAPON_TYPE_INVALID, "WEAPON_TYPE_INVALID"},
        {Gun::WEAPON_TYPE_BALLGUN, "WEAPON_TYPE_BALLGUN"},
        {Gun::WEAPON_TYPE_GRENADEGUN, "WEAPON_TYPE_GRENADEGUN"},
        {Gun::WEAPON_TYPE_GRAVITYGUN, "WEAPON_TYPE_GRAVITYGUN"},
        {Gun::WEAPON_TYPE_MOUNTEDBALLGUN, "WEAPON_TYPE_MOUNTEDBALLGUN"},
        {Gun::WEAPON_TYPE_TWEAKERGUN, "WEAPON_TYPE_TWEAKERGUN"},
        {Gun::WEAPON_TYPE_MISSILEGUN, "WEAPON_TYPE_MISSILEGUN"},
        {Gun::WEAPON_TYPE_RAYCASTGUN, "WEAPON_TYPE_RAYCASTGUN"},
        {Gun::WEAPON_TYPE_SPHEREGUN, "WEAPON_TYPE_SPHEREGUN"},
        {Gun::WEAPON_TYPE_STICKYGUN, "WEAPON_TYPE_STICKYGUN"},
        {Gun::WEAPON_TYPE_NUM_TYPES, "WEAPON_TYPE_NUM_TYPES"},
    };
    constexpr zvClassEnum::Item s_keyItems[] = {
        {Gun::KEY_F1, "KEY_F1"}, {Gun::KEY_F2, "KEY_F2"},   {Gun::KEY_F3, "KEY_F3"},   {Gun::KEY_F4, "KEY_F4"},
        {Gun::KEY_F5, "KEY_F5"}, {Gun::KEY_F6, "KEY_F6"},   {Gun::KEY_F7, "KEY_F7"},   {Gun::KEY_F8, "KEY_F8"},
        {Gun::KEY_F9, "KEY_F9"}, {Gun::KEY_F10, "KEY_F10"}, {Gun::KEY_F11, "KEY_F11"}, {Gun::KEY_F12, "KEY_F12"},
    };
    // Members refer to these by index: m_keyboardKey uses entry 1, KeyboardKey. Reordering the
    // array would attach the wrong names without a build error.
    constexpr zvClassEnum s_gunEnums[] = {ZV_ENUM("Type", s_typeItems), ZV_ENUM("KeyboardKey", s_keyItems)};

    constexpr zvClassMember s_gunMembers[] = {
        // The class declares Type, but its stored member names no enum: it is set by each gun's constructor.
        ZV_MEMBER(Gun, m_type, ENUM, UINT8, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Gun, m_name, STRINGPTR, VOID, ZV_NULL, ZV_NULL, 0, &s_name),
        ZV_MEMBER(Gun, m_keyboardKey, ENUM, UINT8, ZV_NULL, &s_gunEnums[1], 0, &s_key),
        ZV_MEMBER(Gun, m_listeners, ARRAY, POINTER, ZV_NULL, ZV_NULL, IGNORED),
    };
    constexpr zvReflect::DefaultText s_noName("");
    // The unstored m_type and m_listeners have no default. The cast to zvUint8 matches the UINT8
    // storage of the key's row.
    constexpr auto s_gunDefaults = zvReflect::defaults(s_gunMembers, ZV_DEFAULT_TEXT(Gun, m_name, s_noName),
                                                       ZV_DEFAULT_VALUE(Gun, m_keyboardKey, zvUint8(Gun::KEY_F2)));

    typedef zvpBallGun Ball;
    constexpr zvClassMember s_ballMembers[] = {
        ZV_MEMBER(Ball, m_bulletRadius, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_radius),
        ZV_MEMBER(Ball, m_bulletVelocity, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_velocity),
        ZV_MEMBER(Ball, m_bulletMass, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_mass),
        ZV_MEMBER(Ball, m_damageMultiplier, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_damage),
        ZV_MEMBER(Ball, m_maxBulletsInWorld, INT32, VOID, ZV_NULL, ZV_NULL, 0, &s_maxBullets),
        ZV_MEMBER(Ball, m_bulletOffsetFromCenter, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_offset),
        ZV_MEMBER(Ball, m_addedBodies, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    // m_addedBodies is the one row without a default, as ballFix sets it. The default limit of 100
    // bullets is also the top of its range, and a gun loaded with it gets a queue with room for
    // 100.
    constexpr auto s_ballDefaults = zvReflect::defaults(
        s_ballMembers, ZV_DEFAULT_VALUE(Ball, m_bulletRadius, 0.2f), ZV_DEFAULT_VALUE(Ball, m_bulletVelocity, 40.0f),
        ZV_DEFAULT_VALUE(Ball, m_bulletMass, 50.0f), ZV_DEFAULT_VALUE(Ball, m_damageMultiplier, 50.0f),
        ZV_DEFAULT_VALUE(Ball, m_maxBulletsInWorld, 100), ZV_DEFAULT_ZERO(Ball, m_bulletOffsetFromCenter));

    constexpr zvClassMember s_mountedMembers[] = {
        ZV_MEMBER(zvpMountedBallGun, m_position, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_mount),
    };
    // Only the member this class adds; the ball gun's defaults stay with the parent record. The
    // four numbers are the vector's components, so the mount starts at 0, 100, 0.
    constexpr auto s_mountedDefaults =
        zvReflect::defaults(s_mountedMembers, ZV_DEFAULT_VECTOR(zvpMountedBallGun, m_position, 0, 100, 0, 0));

    typedef zvpGravityGun Gravity;
    constexpr zvClassMember s_gravityMembers[] = {
        ZV_MEMBER(Gravity, m_grabbedBodies, ARRAY, POINTER, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Gravity, m_maxNumObjectsPicked, INT32, VOID, ZV_NULL, ZV_NULL, 0, &s_maxPicked),
        ZV_MEMBER(Gravity, m_maxMassOfObjectPicked, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_maxMass),
        ZV_MEMBER(Gravity, m_maxDistOfObjectPicked, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_maxDist),
        ZV_MEMBER(Gravity, m_impulseAppliedWhenObjectNotPicked, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_impulse),
        ZV_MEMBER(Gravity, m_throwVelocity, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_throw),
        ZV_MEMBER(Gravity, m_capturedObjectPosition, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_capturedPosition),
        ZV_MEMBER(Gravity, m_capturedObjectsOffset, VECTOR4, VOID, ZV_NULL, ZV_NULL, 0, &s_capturedOffset),
    };
    // Seven of the eight rows have a default; the exception is m_grabbedBodies, which is not
    // stored and starts empty after finishing.
    constexpr auto s_gravityDefaults = zvReflect::defaults(
        s_gravityMembers, ZV_DEFAULT_VALUE(Gravity, m_maxNumObjectsPicked, 10),
        ZV_DEFAULT_VALUE(Gravity, m_maxMassOfObjectPicked, 200.0f),
        ZV_DEFAULT_VALUE(Gravity, m_maxDistOfObjectPicked, 50.0f),
        ZV_DEFAULT_VALUE(Gravity, m_impulseAppliedWhenObjectNotPicked, 100.0f),
        ZV_DEFAULT_VALUE(Gravity, m_throwVelocity, 50.0f),
        ZV_DEFAULT_VECTOR(Gravity, m_capturedObjectPosition, 2.5f, 0.6f, 0, 0),
        ZV_DEFAULT_VECTOR(Gravity, m_capturedObjectsOffset, 0, 1, 0, 0));

    typedef zvpProjectileGun Projectile;
    // Only the first two rows are stored; the other four are run-time state. Do not confuse
    // m_reloadTime, the saved setting, with m_reload, which is zeroed on every finish.
    constexpr zvClassMember s_projectileMembers[] = {
        ZV_MEMBER(Projectile, m_maxProjectiles, INT32, VOID, ZV_NULL, ZV_NULL, 0, &s_maxProjectiles),
        ZV_MEMBER(Projectile, m_reloadTime, REAL, VOID, ZV_NULL, ZV_NULL, 0, &s_reloadTime),
        ZV_MEMBER(Projectile, m_reload, REAL, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Projectile, m_projectiles, ARRAY, POINTER, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Projectile, m_world, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Projectile, m_kalvernWorld, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };
    constexpr auto s_projectileDefaults =
        zvReflect::defaults(s_projectileMembers, ZV_DEFAULT_VALUE(Projectile, m_maxProjectiles, 5),
                            ZV_DEFAULT_VALUE(Projectile, m_reloadTime, 0.3f));

    typedef zvpTriggerVolume Volume;
    constexpr zvClassEnum::Item s_operationItems[] = {
        {Volume::ADDED_OP, "ADDED_OP"},
        {Volume::REMOVED_OP, "REMOVED_OP"},
        {Volume::CONTACT_OP, "CONTACT_OP"},
        {Volume::TOI_OP, "TOI_OP"},
    };
    constexpr zvClassEnum::Item s_eventTypeItems[] = {
        {Volume::ENTERED_EVENT, "ENTERED_EVENT"},
        {Volume::LEFT_EVENT, "LEFT_EVENT"},
        {Volume::ENTERED_AND_LEFT_EVENT, "ENTERED_AND_LEFT_EVENT"},
        {Volume::TRIGGER_BODY_LEFT_EVENT, "TRIGGER_BODY_LEFT_EVENT"},
    };
    // m_operation below names entry 1, so the order matters here too. No member row uses entry 0,
    // EventType.
    constexpr zvClassEnum s_volumeEnums[] = {ZV_ENUM("EventType", s_eventTypeItems),
                                             ZV_ENUM("Operation", s_operationItems)};
    constexpr zvClassMember s_eventInfoMembers[] = {
        ZV_MEMBER(Volume::EventInfo, m_sortValue, UINT64, VOID),
        ZV_MEMBER(Volume::EventInfo, m_body, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(Volume::EventInfo, m_operation, ENUM, INT32, ZV_NULL, &s_volumeEnums[1]),
    };
} // namespace

// Stands between the two unnamed namespaces because it needs s_eventInfoMembers from above, and
// the m_eventQueue row below takes its address. The record has a flat name while the C++ type is
// nested, hence the two different arguments.
ZV_CONST_CLASS_RECORD(zvpTriggerVolumeEventInfo, zvpTriggerVolume::EventInfo, ZV_NULL, 0, 0, ZV_NULL,
                      s_eventInfoMembers, ZV_NULL);

namespace
{
    // Overlaps already known and events still queued are saved, while m_newOverlappingBodies and
    // the processing flag are not. m_queueLock has no row at all, so fixUp has to give it a value.
    constexpr zvClassMember s_volumeMembers[] = {
        ZV_MEMBER(Volume, m_overlappingBodies, ARRAY, POINTER, &zvpRigidBodyClass),
        ZV_MEMBER(Volume, m_eventQueue, ARRAY, STRUCT, &zvpTriggerVolumeEventInfoClass),
        ZV_MEMBER(Volume, m_triggerBody, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(Volume, m_sequenceNumber, UINT32, VOID),
        ZV_MEMBER(Volume, m_isProcessingBodyOverlaps, BOOL, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Volume, m_newOverlappingBodies, ARRAY, POINTER, &zvpRigidBodyClass, ZV_NULL, IGNORED),
    };

    // Finishing.

    template <typename T> void resetArray(zvArray<T>& a)
    {
        ::new (static_cast<void*>(&a)) zvArray<T>();
    }

    // With a nonzero flag the type becomes INVALID, so a gun that has a type of its own must set
    // it after this call.
    void gunFix(Gun& gun, int flag)
    {
        // Constructs an empty array over the loaded bytes instead of clearing it, because those
        // bytes need not form a valid array and no destructor may run on them. Used on an array
        // that already owns storage, it would lose that storage.
        resetArray(gun.m_listeners);
        if (flag != 0)
            gun.m_type = Gun::WEAPON_TYPE_INVALID;
    }
    // Shared by the plain and the mounted ball gun, which differ only in the type passed. It does
    // not go through gunFix, so a reset added there for all guns has to be added here too.
    void ballFix(Ball& gun, int flag, zvUint8 type)
    {
        // Comes before the flag test because a zero flag returns early, and the pointer would
        // otherwise keep whatever bytes were loaded.
        gun.m_addedBodies = ZV_NULL;
        resetArray(gun.m_listeners);
        if (flag == 0)
            return;
        gun.m_type = type;
        // The queue is sized from the stored limit, so the members must already be loaded. A limit
        // of 100 reserves 100 entries; zero or a negative value skips the reserve and leaves the
        // queue as constructed.
        gun.m_addedBodies = new zvQueue<zvpRigidBody*>();
        if (gun.m_maxBulletsInWorld > 0)
            gun.m_addedBodies->reserve(gun.m_maxBulletsInWorld);
    }

    // Fallback for a class with nothing to set up. Specialisations match the exact type, so the
    // mounted ball gun needs its own even though it is also a ball gun; without it, this empty one
    // would be picked. They must be declared before the hooks at the end take &fixUp<CLASS>.
    template <typename T> void fixUp(T&, int) {}
    template <> void fixUp(zvpFirstPersonGun& gun, int flag)
    {
        gunFix(gun, flag);
    }
    template <> void fixUp(zvpBallGun& gun, int flag)
    {
        ballFix(gun, flag, Gun::WEAPON_TYPE_BALLGUN);
    }
    template <> void fixUp(zvpMountedBallGun& gun, int flag)
    {
        ballFix(gun, flag, Gun::WEAPON_TYPE_MOUNTEDBALLGUN);
    }
    template <> void fixUp(zvpGravityGun& gun, int flag)
    {
        // Passing 0 gets just the listener reset; the type is set below, according to the real
        // flag.
        gunFix(gun, 0);
        resetArray(gun.m_grabbedBodies);
        if (flag != 0)
            gun.m_type = Gun::WEAPON_TYPE_GRAVITYGUN;
    }
    template <> void fixUp(zvpProjectileGun& gun, int flag)
    {
        gunFix(gun, flag);
        resetArray(gun.m_projectiles);
        // Not stored: a loaded gun is in no world and may fire at once.
        gun.m_reload = 0.0f;
        gun.m_world = ZV_NULL;
        gun.m_kalvernWorld = ZV_NULL;
    }
    template <> void fixUp(zvpTriggerVolume& volume, int)
    {
        // The flag is ignored, so these three are reset on every finish. The stored overlaps,
        // event queue, trigger body and sequence number stay as loaded.
        volume.m_isProcessingBodyOverlaps = false;
        resetArray(volume.m_newOverlappingBodies);
        volume.m_queueLock = 0;
    }

    template <typename T> const zvFinishTableSlots& slotsOf()
    {
        // Built once per class on first use, then shared by the finish entry and _getVtable. Each
        // cast gives the address of a listener sub-object, which has a table pointer of its own to
        // restore. The test drops the casts for other classes at compile time; a class that gains
        // such a base needs a branch here, or that pointer would not be listed.
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<T>(
            [](T* t, zvFinishTableSlots& slots)
            {
                if constexpr (std::is_same_v<T, zvpTriggerVolume>)
                {
                    slots.add(t, sizeof(T), static_cast<zvpContactListener*>(t));
                    slots.add(t, sizeof(T), static_cast<zvpWorldPostSimulationListener*>(t));
                    slots.add(t, sizeof(T), static_cast<zvpEntityListener*>(t));
                }
            });
        return s_slots;
    }
} // namespace

// Root of the gun records. Each other gun names this record or the ball gun's as its parent, so
// the members of a mounted ball gun are spread over three gun records.
ZV_CONST_CLASS_RECORD(zvpFirstPersonGun, zvpFirstPersonGun, &zvReferencedObjectClass, 0, 0, s_gunEnums, s_gunMembers,
                      &s_gunDefaults);
ZV_CONST_CLASS_RECORD(zvpBallGun, zvpBallGun, &zvpFirstPersonGunClass, 0, 0, ZV_NULL, s_ballMembers, &s_ballDefaults);
ZV_CONST_CLASS_RECORD(zvpMountedBallGun, zvpMountedBallGun, &zvpBallGunClass, 0, 0, ZV_NULL, s_mountedMembers,
                      &s_mountedDefaults);
ZV_CONST_CLASS_RECORD(zvpGravityGun, zvpGravityGun, &zvpFirstPersonGunClass, 0, 0, ZV_NULL, s_gravityMembers,
                      &s_gravityDefaults);
ZV_CONST_CLASS_RECORD(zvpProjectileGun, zvpProjectileGun, &zvpFirstPersonGunClass, 0, 0, ZV_NULL, s_projectileMembers,
                      &s_projectileDefaults);
ZV_CONST_CLASS_RECORD_WITH(zvpTriggerVolumeClass, "zvpTriggerVolume", zvpTriggerVolume, &zvReferencedObjectClass, 0, 0,
                           s_volumeEnums, s_volumeMembers, ZV_NULL, 3, ZV_NULL);

#define ZVP_DEFINE_UTILITIES_WEAPON_HOOKS(CLASS)                                                                       \
    ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, slotsOf<CLASS>(), &fixUp<CLASS>)

// Expands over the class list from the header. A listed class without a specialisation still
// compiles and gets the empty fixUp, so a forgotten one gives no build error.
ZVP_UTILITIES_WEAPONS(ZVP_DEFINE_UTILITIES_WEAPON_HOOKS)
