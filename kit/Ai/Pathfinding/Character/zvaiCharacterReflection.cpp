// Class records of the character, its range factor, its avoidance and
// movement properties, the per-step steering input and the path. A stored
// character keeps its state, size, filters of its searches and avoidance
// settings; its hit and steering filters and behaviour listeners belong to
// the run and are not stored. The pointers of a steering input are views of
// the step that made it and are not stored either.

#include <Ai/Pathfinding/Character/zvaiCharacterReflection.h>

#include <Ai/Pathfinding/Astar/zvaiAstarReflection.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#include <new>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The tables below are compile-time constants, so they need no start-up code and can be read
    // while other static objects are still being built. Data runs one way: enum items feed enum
    // tables, member rows point into those, defaults are matched to member rows, and a class
    // record near the end ties one set together for each type. The type info entries then add the
    // functions that finish or clean up an object in raw memory. A new field therefore has to be
    // carried through its member row and, where it needs one, its default.
    typedef zvClassMember M;
    typedef zvaiAdaptiveRanger Ranger;
    typedef zvaiCharacter Character;
    typedef zvaiMovementProperties Movement;
    typedef zvaiAvoidanceProperties Avoidance;
    typedef zvaiLocalSteeringInput Input;
    typedef zvaiPath Path;
    typedef zvaiPath::PathPoint Point;
    // Passed as the last argument of a member row whose value must not be stored. The row itself
    // stays, so the field is still described, but its content means nothing after a load.
    constexpr int IGNORED = M::SERIALIZE_IGNORED;

    constexpr zvClassMember s_rangerMembers[] = {
        ZV_MEMBER(Ranger, m_curRange, REAL, VOID),
    };
    // The same value that the constructor of the range factor sets, 1.0, which leaves the sensor
    // at its full horizontal size. Keep the two equal when either changes.
    constexpr auto s_rangerDefaults = zvReflect::defaults(s_rangerMembers, ZV_DEFAULT_VALUE(Ranger, m_curRange, 1.0f));

    constexpr zvClassEnum::Item s_stateItems[] = {
        ZV_ENUM_ITEM(Character, STATE_NEEDS_NEW_PATH),
        ZV_ENUM_ITEM(Character, STATE_FOLLOWING_PATH),
        ZV_ENUM_ITEM(Character, STATE_SLOWING_TO_GOAL),
        ZV_ENUM_ITEM(Character, STATE_GOAL_REACHED),
        ZV_ENUM_ITEM(Character, STATE_PATH_FAILED),
        ZV_ENUM_ITEM(Character, STATE_WANDERED_OFF_PATH),
        ZV_ENUM_ITEM(Character, STATE_REPATHING_INCOMPLETE_PATH),
        ZV_ENUM_ITEM(Character, STATE_MANUAL_CONTROL),
    };
    // The single bits come first, then the two combined values, so the order is not numeric. The
    // names do not cover every legal mask: boundaries with obstacles is 1 + 4 = 5, which has no
    // item of its own.
    constexpr zvClassEnum::Item s_avoidanceMaskItems[] = {
        ZV_ENUM_ITEM(Character, AVOID_BOUNDARIES), ZV_ENUM_ITEM(Character, AVOID_CHARACTERS),
        ZV_ENUM_ITEM(Character, AVOID_OBSTACLES),  ZV_ENUM_ITEM(Character, AVOID_NONE),
        ZV_ENUM_ITEM(Character, AVOID_ALL),
    };
    // No member row uses this enum. The field m_avoidanceState is a running average in [0, 1] and
    // is described as a real, while these two values are the results passed to
    // updateAvoidanceState.
    constexpr zvClassEnum::Item s_avoidanceStateItems[] = {
        ZV_ENUM_ITEM(Character, AVOIDANCE_SUCCESS),
        ZV_ENUM_ITEM(Character, AVOIDANCE_FAILURE),
    };
    // The member rows pick their enum by position: index 0 for m_state and index 1 for the
    // avoidance mask. Add new enums at the end, because a changed order would still compile and
    // attach the wrong names to both fields.
    constexpr zvClassEnum s_characterEnums[] = {
        ZV_ENUM("State", s_stateItems),
        ZV_ENUM("AvoidanceEnabledMaskBits", s_avoidanceMaskItems),
        ZV_ENUM("AvoidanceState", s_avoidanceStateItems),
    };
    // The rows follow the order of the fields in the class. Velocity is described with all four
    // components, so the deprecated angular velocity in its w goes along with it. The cost
    // modifier, edge filter and avoidance properties name the class they point to, whereas the two
    // run-only filters are plain pointers without a class. An enum row also names its storage, one
    // byte for the mask and four for the state, which has to match the width of the field.
    constexpr zvClassMember s_characterMembers[] = {
        ZV_MEMBER(Character, m_userData, ULONG, VOID),
        ZV_MEMBER(Character, m_position, VECTOR4, VOID),
        ZV_MEMBER(Character, m_forward, VECTOR4, VOID),
        ZV_MEMBER(Character, m_velocity, VECTOR4, VOID),
        ZV_MEMBER(Character, m_up, VECTOR4, VOID),
        ZV_MEMBER(Character, m_currentNavMeshFace, UINT32, VOID),
        ZV_MEMBER(Character, m_radius, REAL, VOID),
        ZV_MEMBER(Character, m_desiredSpeed, REAL, VOID),
        ZV_MEMBER(Character, m_adaptiveRanger, STRUCT, VOID, &zvaiAdaptiveRangerClass),
        ZV_MEMBER(Character, m_costModifier, POINTER, STRUCT, &zvaiAstarCostModifierClass),
        ZV_MEMBER(Character, m_edgeFilter, POINTER, STRUCT, &zvaiAstarEdgeFilterClass),
        ZV_MEMBER(Character, m_hitFilter, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Character, m_steeringFilter, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Character, m_agentFilterInfo, UINT32, VOID),
        ZV_MEMBER(Character, m_avoidanceProperties, POINTER, STRUCT, &zvaiAvoidancePropertiesClass),
        ZV_MEMBER(Character, m_avoidanceState, REAL, VOID),
        ZV_MEMBER(Character, m_agentPriority, UINT32, VOID),
        ZV_MEMBER(Character, m_avoidanceType, UINT16, VOID),
        ZV_MEMBER(Character, m_avoidanceEnabledMask, ENUM, UINT8, ZV_NULL, &s_characterEnums[1]),
        ZV_MEMBER(Character, m_state, ENUM, UINT32, ZV_NULL, &s_characterEnums[0]),
        ZV_MEMBER(Character, m_behaviorListeners, ARRAY, POINTER, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Character, m_layer, UINT32, VOID),
    };
    // These belong to the class record and are separate from those of Cinfo, where the up vector
    // has to be supplied. Here up is +z, all avoidance bits are on (7), and layer 1 keeps the rule
    // that a layer is exactly one bit. Radius, desired speed, state and the pointers have no
    // entry. The casts give each value the width named in its member row.
    constexpr auto s_characterDefaults = zvReflect::defaults(
        s_characterMembers, ZV_DEFAULT_ZERO(Character, m_userData), ZV_DEFAULT_ZERO(Character, m_position),
        ZV_DEFAULT_ZERO(Character, m_forward), ZV_DEFAULT_ZERO(Character, m_velocity),
        ZV_DEFAULT_VECTOR(Character, m_up, 0.0f, 0.0f, 1.0f, 0.0f),
        ZV_DEFAULT_VALUE(Character, m_agentPriority, zvUint32(1)),
        ZV_DEFAULT_VALUE(Character, m_avoidanceType, zvUint16(1)),
        ZV_DEFAULT_VALUE(Character, m_avoidanceEnabledMask, zvUint8(Character::AVOID_ALL)),
        ZV_DEFAULT_VALUE(Character, m_layer, zvUint32(1)));
    // Counts the rows of the table, not the fields of the class. It stops the build when a row is
    // dropped or added by accident, but a field added to the class alone goes unnoticed, so add
    // its row and raise the count together.
    static_assert(sizeof(s_characterMembers) / sizeof(s_characterMembers[0]) == 22);

    constexpr zvClassEnum::Item s_constraintItems[] = {
        ZV_ENUM_ITEM(Movement, CONSTRAINTS_NONE),
        ZV_ENUM_ITEM(Movement, CONSTRAINTS_LINEAR_AND_ANGULAR),
        ZV_ENUM_ITEM(Movement, CONSTRAINTS_LINEAR_ONLY),
    };
    // The table has one entry, and the constraint type row below refers to it by index 0.
    constexpr zvClassEnum s_movementEnums[] = {ZV_ENUM("KinematicConstraintType", s_constraintItems)};
    constexpr zvClassMember s_movementMembers[] = {
        ZV_MEMBER(Movement, m_minVelocity, REAL, VOID),
        ZV_MEMBER(Movement, m_maxVelocity, REAL, VOID),
        ZV_MEMBER(Movement, m_maxAcceleration, REAL, VOID),
        ZV_MEMBER(Movement, m_maxDeceleration, REAL, VOID),
        ZV_MEMBER(Movement, m_leftTurnRadius, REAL, VOID),
        ZV_MEMBER(Movement, m_rightTurnRadius, REAL, VOID),
        ZV_MEMBER(Movement, m_maxAngularVelocity, REAL, VOID),
        ZV_MEMBER(Movement, m_maxTurnVelocity, REAL, VOID),
        ZV_MEMBER(Movement, m_kinematicConstraintType, ENUM, UINT8, ZV_NULL, &s_movementEnums[0]),
    };
    // Every movement member has an entry here. The constraint type is cast to one byte because its
    // row declares UINT8 storage, while the enumerator itself has the type of the enum.
    constexpr auto s_movementDefaults = zvReflect::defaults(
        s_movementMembers, ZV_DEFAULT_VALUE(Movement, m_minVelocity, 0.02f),
        ZV_DEFAULT_VALUE(Movement, m_maxVelocity, 5.64f), ZV_DEFAULT_VALUE(Movement, m_maxAcceleration, 20.0f),
        ZV_DEFAULT_VALUE(Movement, m_maxDeceleration, 30.0f), ZV_DEFAULT_VALUE(Movement, m_leftTurnRadius, -1.0f),
        ZV_DEFAULT_VALUE(Movement, m_rightTurnRadius, -1.0f),
        ZV_DEFAULT_VALUE(Movement, m_maxAngularVelocity, 3.9269910f),
        ZV_DEFAULT_VALUE(Movement, m_maxTurnVelocity, 2.82f),
        ZV_DEFAULT_VALUE(Movement, m_kinematicConstraintType, zvUint8(Movement::CONSTRAINTS_LINEAR_ONLY)));

    constexpr zvClassEnum::Item s_searchTypeItems[] = {
        ZV_ENUM_ITEM(Avoidance, SEARCH_NEIGHBORS),
        ZV_ENUM_ITEM(Avoidance, SEARCH_FLOOD_FILL),
    };
    constexpr zvClassEnum s_avoidanceEnums[] = {ZV_ENUM("NearbyBoundariesSearchType", s_searchTypeItems)};
    // The movement properties and the sensor box are embedded by value, so their rows name the
    // class record of the nested type instead of repeating its fields. None of the rows is marked
    // as ignored, which is why finishing this class needs no repair of single fields.
    constexpr zvClassMember s_avoidanceMembers[] = {
        ZV_MEMBER(Avoidance, m_movementProperties, STRUCT, VOID, &zvaiMovementPropertiesClass),
        ZV_MEMBER(Avoidance, m_nearbyBoundariesSearchType, ENUM, UINT8, ZV_NULL, &s_avoidanceEnums[0]),
        ZV_MEMBER(Avoidance, m_localSensorAabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Avoidance, m_wallFollowingAngle, REAL, VOID),
        ZV_MEMBER(Avoidance, m_dodgingPenalty, REAL, VOID),
        ZV_MEMBER(Avoidance, m_velocityHysteresis, REAL, VOID),
        ZV_MEMBER(Avoidance, m_sidednessChangingPenalty, REAL, VOID),
        ZV_MEMBER(Avoidance, m_collisionPenalty, REAL, VOID),
        ZV_MEMBER(Avoidance, m_penetrationPenalty, REAL, VOID),
        ZV_MEMBER(Avoidance, m_maxNeighbors, INT32, VOID),
    };
    // The movement properties, the sensor box and the sidedness penalty have no entry. Defaults
    // for the fields inside the movement properties are kept with that type's own table.
    constexpr auto s_avoidanceDefaults = zvReflect::defaults(
        s_avoidanceMembers,
        ZV_DEFAULT_VALUE(Avoidance, m_nearbyBoundariesSearchType, zvUint8(Avoidance::SEARCH_FLOOD_FILL)),
        ZV_DEFAULT_VALUE(Avoidance, m_wallFollowingAngle, 0.1f), ZV_DEFAULT_VALUE(Avoidance, m_dodgingPenalty, 1.0f),
        ZV_DEFAULT_VALUE(Avoidance, m_velocityHysteresis, 0.01f),
        ZV_DEFAULT_VALUE(Avoidance, m_collisionPenalty, 1.0f),
        ZV_DEFAULT_VALUE(Avoidance, m_penetrationPenalty, 100.0f), ZV_DEFAULT_VALUE(Avoidance, m_maxNeighbors, 16));

    // The character, reference frame and avoidance properties are ignored rows, because their
    // targets live only as long as the step. The vectors, the distance and the three switches are
    // plain values and are kept.
    constexpr zvClassMember s_inputMembers[] = {
        ZV_MEMBER(Input, m_currentPosition, VECTOR4, VOID),
        ZV_MEMBER(Input, m_currentForward, VECTOR4, VOID),
        ZV_MEMBER(Input, m_currentUp, VECTOR4, VOID),
        ZV_MEMBER(Input, m_currentVelocity, VECTOR4, VOID),
        ZV_MEMBER(Input, m_desiredVelocity, VECTOR4, VOID),
        ZV_MEMBER(Input, m_localGoalPlane, VECTOR4, VOID),
        ZV_MEMBER(Input, m_distToLocalGoal, REAL, VOID),
        ZV_MEMBER(Input, m_character, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Input, m_referenceFrame, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Input, m_avoidanceProperties, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Input, m_applyKinematicConstraints, BOOL, VOID),
        ZV_MEMBER(Input, m_applyAvoidanceSteering, BOOL, VOID),
        ZV_MEMBER(Input, m_enableLocalSteering, BOOL, VOID),
    };

    constexpr zvClassEnum::Item s_pointBitsItems[] = {
        ZV_ENUM_ITEM(Path, EDGE_TYPE_USER_START),
        ZV_ENUM_ITEM(Path, EDGE_TYPE_USER_END),
        ZV_ENUM_ITEM(Path, EDGE_TYPE_SEGMENT_START),
        ZV_ENUM_ITEM(Path, EDGE_TYPE_SEGMENT_END),
    };
    constexpr zvClassEnum::Item s_frameItems[] = {
        ZV_ENUM_ITEM(Path, REFERENCE_FRAME_WORLD),
        ZV_ENUM_ITEM(Path, REFERENCE_FRAME_SECTION_LOCAL),
        ZV_ENUM_ITEM(Path, REFERENCE_FRAME_SECTION_FIXED),
    };
    // Shared by two classes: index 0 serves the flags of a path point, index 1 the reference frame
    // of the path. Only the path's record lists the table, while the point's row reaches its entry
    // directly by address.
    constexpr zvClassEnum s_pathEnums[] = {
        ZV_ENUM("PathPointBits", s_pointBitsItems),
        ZV_ENUM("ReferenceFrame", s_frameItems),
    };
    constexpr zvClassMember s_pointMembers[] = {
        ZV_MEMBER(Point, m_position, VECTOR4, VOID),
        ZV_MEMBER(Point, m_normal, VECTOR4, VOID),
        ZV_MEMBER(Point, m_userEdgeData, UINT32, VOID),
        ZV_MEMBER(Point, m_sectionId, INT32, VOID),
        ZV_MEMBER(Point, m_flags, ENUM, UINT8, ZV_NULL, &s_pathEnums[0]),
    };
    // The points are an array of structures held by the path, so the row names the point's class
    // record to describe one element.
    constexpr zvClassMember s_pathMembers[] = {
        ZV_MEMBER(Path, m_points, ARRAY, STRUCT, &zvaiPathPathPointClass),
        ZV_MEMBER(Path, m_referenceFrame, ENUM, UINT8, ZV_NULL, &s_pathEnums[1]),
    };
    constexpr auto s_pathDefaults = zvReflect::defaults(s_pathMembers, ZV_DEFAULT_ZERO(Path, m_referenceFrame));
} // namespace

// Some member rows above take the address of records defined only from here on. That works because
// a row needs just the address, not the content, so the order of these definitions is free.
ZV_CLASS_RECORD(zvaiAdaptiveRanger, Ranger, ZV_NULL, 0, 0, ZV_NULL, s_rangerMembers, &s_rangerDefaults);
// The parent record mirrors the C++ base class, and the member table lists only the fields the
// character adds itself. The types below without a base pass null in that place.
ZV_CLASS_RECORD(zvaiCharacter, Character, &zvReferencedObjectClass, 29, 0, s_characterEnums, s_characterMembers,
                &s_characterDefaults);
ZV_CLASS_RECORD(zvaiMovementProperties, Movement, ZV_NULL, 8, 0, s_movementEnums, s_movementMembers,
                &s_movementDefaults);
ZV_CLASS_RECORD(zvaiAvoidanceProperties, Avoidance, &zvReferencedObjectClass, 13, 0, s_avoidanceEnums,
                s_avoidanceMembers, &s_avoidanceDefaults);
// The steering input has neither enums nor defaults, hence the two nulls.
ZV_CLASS_RECORD(zvaiLocalSteeringInput, Input, ZV_NULL, 7, 0, ZV_NULL, s_inputMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiPathPathPoint, Point, ZV_NULL, 3, 0, ZV_NULL, s_pointMembers, ZV_NULL);
ZV_CLASS_RECORD(zvaiPath, Path, &zvReferencedObjectClass, 10, 0, s_pathEnums, s_pathMembers, &s_pathDefaults);

// Plain records: nothing to finish, and a cleanup that runs the destructor in place.
ZV_TYPE_INFO_CONSTANT(zvaiAdaptiveRanger, Ranger, ZV_NULL, zvCleanupInPlace<Ranger>);
ZV_TYPE_INFO_CONSTANT(zvaiMovementProperties, Movement, ZV_NULL, zvCleanupInPlace<Movement>);
ZV_TYPE_INFO_CONSTANT(zvaiLocalSteeringInput, Input, ZV_NULL, zvCleanupInPlace<Input>);
// A nested type cannot use its C++ name as part of an identifier, so the identifier is written
// without the scope and the scoped name is given as a string.
ZV_TYPE_INFO_SCOPED(zvaiPathPathPoint, "!zvaiPath::PathPoint", Point, ZV_NULL, zvCleanupInPlace<Point>);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiCharacter, Character, zvaiCharacter_finishCtor, zvaiCharacter_cleanup);
// Unlike the plain records, the classes with virtual functions name their own finish and cleanup
// functions, defined below.
ZV_TYPE_INFO(zvaiAvoidanceProperties, Avoidance, zvaiAvoidanceProperties_finishCtor, zvaiAvoidanceProperties_cleanup);
ZV_TYPE_INFO(zvaiPath, Path, zvaiPath_finishCtor, zvaiPath_cleanup);

// Being virtual, it gives the record of the actual class when called through a base pointer. The
// record is static, so the caller must not free it.
const zvClass* zvaiCharacter::getReflectedClass() const
{
    return &zvaiCharacterClass;
}

// Finishes a character whose bytes are already in place, for example after a load. The fields
// marked as ignored in the member table are reset here, so a new ignored pointer or array needs
// its own line in the lambda. The cost modifier, edge filter and avoidance properties are left
// alone because they are stored.
void zvaiCharacter_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Character>(object, finishFlag,
                              [](Character& character, int flag)
                              {
                                  // With a zero flag the fields keep their present values,
                                  // including the filters and listeners.
                                  if (flag == 0)
                                  {
                                      return;
                                  }
                                  // Not stored: whatever a file held here is no filter or listener of this run.
                                  character.m_hitFilter = ZV_NULL;
                                  // The listener array after this is constructed in place instead
                                  // of being cleared or assigned. Both of those would work on the
                                  // pointer and sizes left in the raw bytes, and could write to or
                                  // free memory the array never owned.
                                  character.m_steeringFilter = ZV_NULL;
                                  ::new (static_cast<void*>(&character.m_behaviorListeners))
                                      zvArray<zvaiCharacter::BehaviorListener*>();
                              });
}

// Runs the destructor but does not release the memory of the object, which stays with whoever
// provided it.
void zvaiCharacter_cleanup(void* object)
{
    zvCleanupInPlace<Character>(object);
}

// Supplies the virtual table separately, since the type info entry above does not hold it.
const void* zvaiCharacter_getVtable()
{
    return zvVtableOf<Character>();
}

const zvClass* zvaiAvoidanceProperties::getReflectedClass() const
{
    return &zvaiAvoidancePropertiesClass;
}

// No extra step as in the character's version, since every field of this class is stored.
void zvaiAvoidanceProperties_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Avoidance>(object, finishFlag);
}

void zvaiAvoidanceProperties_cleanup(void* object)
{
    zvCleanupInPlace<Avoidance>(object);
}

const void* zvaiAvoidanceProperties_getVtable()
{
    return zvVtableOf<Avoidance>();
}

const zvClass* zvaiPath::getReflectedClass() const
{
    return &zvaiPathClass;
}

// The array of points is stored data, so it must survive finishing. Rebuilding it in place, as the
// character does with its listeners, would lose the loaded path.
void zvaiPath_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Path>(object, finishFlag);
}

void zvaiPath_cleanup(void* object)
{
    zvCleanupInPlace<Path>(object);
}

const void* zvaiPath_getVtable()
{
    return zvVtableOf<Path>();
}
