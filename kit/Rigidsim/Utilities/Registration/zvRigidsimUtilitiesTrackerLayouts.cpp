// Memory-tracker layouts of the physics utilities, scope "zvpUtilities", in
// link order: plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler; rows of
// types this kit does not have yet are left out. The unit also holds the
// tracker's packed display colour, which nothing reads.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Types/Color/zvColor.h>
#include <Rigidsim/Utilities/Registration/zvRigidsimUtilities.h>
#include <Rigidsim/Utilities/Actions/zvpAngularDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpDashpotAction.h>
#include <Rigidsim/Utilities/Actions/zvpMotorAction.h>
#include <Rigidsim/Utilities/Actions/zvpMouseSpringAction.h>
#include <Rigidsim/Utilities/Actions/zvpReorientAction.h>
#include <Rigidsim/Utilities/Actions/zvpSpringAction.h>
#include <Rigidsim/Utilities/Collide/TriggerVolume/zvpTriggerVolume.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpConstraintChainUtil.h>
#include <Rigidsim/Utilities/Constraint/Chain/zvpPoweredChainMapper.h>
#include <Rigidsim/Utilities/Deprecated/zvpConstrainedSystemFilter.h>
#include <Rigidsim/Utilities/Deprecated/zvpDisableEntityCollisionFilter.h>
#include <Rigidsim/Utilities/Deprecated/zvpGroupCollisionFilter.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsEndianUtil.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSerializedAgentNnEntry.h>
#include <Rigidsim/Utilities/Serialize/zvpCharacterControllerCinfo.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsData.h>
#include <Rigidsim/Utilities/Serialize/zvpPhysicsSystemWithContacts.h>
#include <Rigidsim/Utilities/Serialize/zvpSerializedDisplayRecords.h>
#include <Rigidsim/Utilities/Weapons/zvpBallGun.h>
#include <Rigidsim/Utilities/Weapons/zvpFirstPersonGun.h>
#include <Rigidsim/Utilities/Weapons/zvpGravityGun.h>
#include <Rigidsim/Utilities/Weapons/zvpProjectileGun.h>
#include <Rigidsim/Utilities/Collide/ShapeUtils/ShapeConverter/zvpShapeConverter.h>
#include <Rigidsim/Utilities/VisualDebugger/Viewer/zvpShapeDisplayBuilder.h>

#include <Common/Base/Reflection/Registration/zvTrackerLayoutChecks.h>
#include <Common/Visualize/zvDisplayGeometryBuilder.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // One row of s_rows: a type's name, scope, layout, optional member table and optional base
    // name.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // One entry of a member table, made by ZV_TRACKED from the class, the field and the field's
    // type.
    typedef zvMemoryTracker::Member Member;
    // Shared by every row. It is a static array because the constexpr rows keep its address, which
    // has to be a constant expression.
    const char s_scope[] = "zvpUtilities";

    // Each member table closes with END_OF_MEMBERS, and a new entry goes before it. The type given
    // to ZV_TRACKED is the full one, allocator included. Its comma is not protected by the angle
    // brackets, so the preprocessor sees more than three arguments and the macro has to accept
    // them.
    constexpr Member s_zvpMouseSpringActionMembers[] = {
        ZV_TRACKED(zvpMouseSpringAction, m_applyCallbacks,
                   zvArray<zvpMouseSpringAction::mouseSpringAppliedCallback, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Lists just what this class adds. The base is given by name in the row, and the base's own
    // row has no member table.
    constexpr Member s_zvpCharacterProxyCinfoMembers[] = {
        ZV_TRACKED(zvpCharacterProxyCinfo, m_shapePhantom, zvpShapePhantom*), zvReflect::END_OF_MEMBERS};
    // Same pattern as the proxy's table: the shape pointer is this class's own, and the shared
    // settings stay with zvpCharacterControllerCinfo.
    constexpr Member s_zvpCharacterRigidBodyCinfoMembers[] = {
        ZV_TRACKED(zvpCharacterRigidBodyCinfo, m_shape, zvpShape*), zvReflect::END_OF_MEMBERS};
    // Two of the arrays hold body pointers directly. The event queue holds EventInfo structs by
    // value, so the body pointer inside each event is described by the separate EventInfo row.
    constexpr Member s_zvpTriggerVolumeMembers[] = {
        ZV_TRACKED(zvpTriggerVolume, m_overlappingBodies, zvArray<zvpRigidBody*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpTriggerVolume, m_eventQueue, zvArray<zvpTriggerVolume::EventInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpTriggerVolume, m_triggerBody, zvpRigidBody*),
        ZV_TRACKED(zvpTriggerVolume, m_newOverlappingBodies, zvArray<zvpRigidBody*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Element type of m_eventQueue above. The row for it names no base, as the struct is stored by
    // value inside the array.
    constexpr Member s_zvpTriggerVolumeEventInfoMembers[] = {
        ZV_TRACKED(zvpTriggerVolume::EventInfo, m_body, zvpRigidBody*), zvReflect::END_OF_MEMBERS};
    // m_links and m_targets store structs, whose pointers are found through the LinkInfo and
    // Target rows. m_chains stores plain pointers, so its element type needs no further row in
    // this unit. Moving a pointer between the mapper and one of these structs means moving its
    // entry between the tables.
    constexpr Member s_zvpPoweredChainMapperMembers[] = {
        ZV_TRACKED(zvpPoweredChainMapper, m_links, zvArray<zvpPoweredChainMapper::LinkInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpPoweredChainMapper, m_targets, zvArray<zvpPoweredChainMapper::Target, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpPoweredChainMapper, m_chains, zvArray<zvpConstraintChainInstance*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // None of the mapper's tracked members has this type. It gets a row because it holds two
    // entity pointers of its own, and unlike Target and LinkInfo it has no class record in this
    // library's list.
    constexpr Member s_zvpPoweredChainMapperChainEndpointsMembers[] = {
        ZV_TRACKED(zvpPoweredChainMapper::ChainEndpoints, m_start, zvpEntity*),
        ZV_TRACKED(zvpPoweredChainMapper::ChainEndpoints, m_end, zvpEntity*), zvReflect::END_OF_MEMBERS};
    // Describes one element of m_targets; the chain data it points to is a separate object, not
    // part of the element.
    constexpr Member s_zvpPoweredChainMapperTargetMembers[] = {
        ZV_TRACKED(zvpPoweredChainMapper::Target, m_chain, zvpPoweredChainData*), zvReflect::END_OF_MEMBERS};
    // Describes one element of m_links. A field added to LinkInfo needs an entry here if it holds
    // a pointer.
    constexpr Member s_zvpPoweredChainMapperLinkInfoMembers[] = {
        ZV_TRACKED(zvpPoweredChainMapper::LinkInfo, m_limitConstraint, zvpConstraintInstance*),
        zvReflect::END_OF_MEMBERS};
    // The filter refers to a second filter, and the entry uses the base type zvpCollisionFilter
    // because the field can hold a filter of another class.
    constexpr Member s_zvpConstrainedSystemFilterMembers[] = {
        ZV_TRACKED(zvpConstrainedSystemFilter, m_otherFilter, zvpCollisionFilter*), zvReflect::END_OF_MEMBERS};
    // The array owns its storage on the container heap, and its elements are entity pointers.
    constexpr Member s_zvpDisableEntityCollisionFilterMembers[] = {
        ZV_TRACKED(zvpDisableEntityCollisionFilter, m_disabledEntities, zvArray<zvpEntity*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The elements are pointers to zvpSerializedAgentNnEntry objects, which have their own row
    // below. What zvpPhysicsSystem holds is not repeated, since the row names it as base.
    constexpr Member s_zvpPhysicsSystemWithContactsMembers[] = {
        ZV_TRACKED(zvpPhysicsSystemWithContacts, m_contacts,
                   zvArray<zvpSerializedAgentNnEntry*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both arrays hold pointers to separately allocated blocks: 512-byte sectors and nested track
    // records. These are the same blocks that clear() frees, so a new owned array in the struct
    // needs a change in both places.
    constexpr Member s_zvpSerializedTrack1nInfoMembers[] = {
        ZV_TRACKED(zvpSerializedTrack1nInfo, m_sectors, zvArray<zvpAgent1nSector*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpSerializedTrack1nInfo, m_subTracks,
                   zvArray<zvpSerializedSubTrack1nInfo*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_trackInfo is embedded by value, so its type is given as the struct itself and its two
    // arrays are described by the zvpSerializedTrack1nInfo row. m_nnEntryData is absent because it
    // is a byte copy whose head pointers are kept at zero. The ids, the flags and the byte-order
    // buffer are plain values and are absent too.
    constexpr Member s_zvpSerializedAgentNnEntryMembers[] = {
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_bodyA, zvpEntity*),
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_bodyB, zvpEntity*),
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_propertiesStream, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_contactPoints, zvArray<zvContactPoint, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_cpIdMgr, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpSerializedAgentNnEntry, m_trackInfo, zvpSerializedTrack1nInfo),
        zvReflect::END_OF_MEMBERS};
    // The list holds pointers to markers. zvpSerializedDisplayMarker has a row without a member
    // table.
    constexpr Member s_zvpSerializedDisplayMarkerListMembers[] = {
        ZV_TRACKED(zvpSerializedDisplayMarkerList, m_markers,
                   zvArray<zvpSerializedDisplayMarker*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The array stores pairs by value, so the body pointer in each pair is left to the next table.
    constexpr Member s_zvpSerializedDisplayRbTransformsMembers[] = {
        ZV_TRACKED(zvpSerializedDisplayRbTransforms, m_transforms,
                   zvArray<zvpSerializedDisplayRbTransforms::DisplayTransformPair, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Only the body is a pointer in the pair, so the rest of it gets no entry.
    constexpr Member s_zvpSerializedDisplayRbTransformsDisplayTransformPairMembers[] = {
        ZV_TRACKED(zvpSerializedDisplayRbTransforms::DisplayTransformPair, m_rb, zvpRigidBody*),
        zvReflect::END_OF_MEMBERS};
    // Both arrays hold pointers to the nested binding classes, which are referenced objects with
    // rows of their own.
    constexpr Member s_zvpDisplayBindingDataMembers[] = {
        ZV_TRACKED(zvpDisplayBindingData, m_rigidBodyBindings,
                   zvArray<zvpDisplayBindingData::RigidBody*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpDisplayBindingData, m_physicsSystemBindings,
                   zvArray<zvpDisplayBindingData::PhysicsSystem*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The display object is tracked under the general type zvReferencedObject, because that is
    // what the field is declared as.
    constexpr Member s_zvpDisplayBindingDataRigidBodyMembers[] = {
        ZV_TRACKED(zvpDisplayBindingData::RigidBody, m_rigidBody, zvpRigidBody*),
        ZV_TRACKED(zvpDisplayBindingData::RigidBody, m_displayObjectPtr, zvReferencedObject*),
        zvReflect::END_OF_MEMBERS};
    // m_bindings uses the same RigidBody binding type as the top-level m_rigidBodyBindings, so one
    // row describes the elements of both arrays.
    constexpr Member s_zvpDisplayBindingDataPhysicsSystemMembers[] = {
        ZV_TRACKED(zvpDisplayBindingData::PhysicsSystem, m_bindings,
                   zvArray<zvpDisplayBindingData::RigidBody*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpDisplayBindingData::PhysicsSystem, m_system, zvpPhysicsSystem*), zvReflect::END_OF_MEMBERS};
    // The world settings are a single pointer and the systems an array of pointers; neither object
    // is embedded in zvpPhysicsData.
    constexpr Member s_zvpPhysicsDataMembers[] = {
        ZV_TRACKED(zvpPhysicsData, m_worldCinfo, zvpWorldCinfo*),
        ZV_TRACKED(zvpPhysicsData, m_systems, zvArray<zvpPhysicsSystem*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Four single systems and one array of systems. The struct is a plain result holder, so its
    // row names no base although it is nested in a referenced class.
    constexpr Member s_zvpPhysicsDataSplitPhysicsSystemsOutputMembers[] = {
        ZV_TRACKED(zvpPhysicsData::SplitPhysicsSystemsOutput, m_unconstrainedFixedBodies, zvpPhysicsSystem*),
        ZV_TRACKED(zvpPhysicsData::SplitPhysicsSystemsOutput, m_unconstrainedKeyframedBodies, zvpPhysicsSystem*),
        ZV_TRACKED(zvpPhysicsData::SplitPhysicsSystemsOutput, m_unconstrainedMovingBodies, zvpPhysicsSystem*),
        ZV_TRACKED(zvpPhysicsData::SplitPhysicsSystemsOutput, m_phantoms, zvpPhysicsSystem*),
        ZV_TRACKED(zvpPhysicsData::SplitPhysicsSystemsOutput, m_constrainedSystems,
                   zvArray<zvpPhysicsSystem*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The field is a pointer to a queue, not an embedded queue, hence the second asterisk after
    // the template argument. zvpMountedBallGun adds no entries and reaches this one through its
    // base name.
    constexpr Member s_zvpBallGunMembers[] = {ZV_TRACKED(zvpBallGun, m_addedBodies, zvQueue<zvpRigidBody*>*),
                                              zvReflect::END_OF_MEMBERS};
    // Shared ground for the guns: the ball, gravity and projectile guns name this class as base,
    // so the name and the listeners are listed once here. m_name is a string object and is tracked
    // because it refers to character data.
    constexpr Member s_zvpFirstPersonGunMembers[] = {
        ZV_TRACKED(zvpFirstPersonGun, m_name, zvStringPtr),
        ZV_TRACKED(zvpFirstPersonGun, m_listeners, zvArray<zvpFirstPersonGunBulletListener*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Result struct of a sphere sweep, with the body pointer as its one tracked member.
    constexpr Member s_zvpFirstPersonGunSweepSphereOutMembers[] = {
        ZV_TRACKED(zvpFirstPersonGun::SweepSphereOut, m_body, zvpRigidBody*), zvReflect::END_OF_MEMBERS};
    // Adds the array of held bodies to what the first-person gun already lists.
    constexpr Member s_zvpGravityGunMembers[] = {
        ZV_TRACKED(zvpGravityGun, m_grabbedBodies, zvArray<zvpRigidBody*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_gun points back to the gun whose m_projectiles array refers to projectiles, so the two
    // tables describe a cycle of pointers.
    constexpr Member s_zvpGunProjectileMembers[] = {ZV_TRACKED(zvpGunProjectile, m_body, zvpRigidBody*),
                                                    ZV_TRACKED(zvpGunProjectile, m_gun, zvpProjectileGun*),
                                                    zvReflect::END_OF_MEMBERS};
    // m_kalvernWorld is declared as void*, so its entry gives the tracker an address without a
    // type to follow. m_world is a typed pointer. Both are pointers to outside objects and add
    // nothing to the gun's own size beyond the fields.
    constexpr Member s_zvpProjectileGunMembers[] = {
        ZV_TRACKED(zvpProjectileGun, m_projectiles, zvArray<zvpGunProjectile*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpProjectileGun, m_world, zvpWorld*), ZV_TRACKED(zvpProjectileGun, m_kalvernWorld, void*),
        zvReflect::END_OF_MEMBERS};

    // The display builders: each table ends where its class ends, and the geometry builder base and the
    // singleton base add nothing to the referenced object. Shape keys are 32-bit words.
    static_assert(sizeof(zvDisplayGeometryBuilder) == sizeof(zvReferencedObject));
    // These three checks name the last field of each class. When a field is appended, the check
    // has to name the new one, and the member table needs an entry if that field holds a pointer.
    ZV_LAYOUT_ENDS_WITH(zvpShapeContinueData, m_j);
    // Here the last field is also the tracked one, so the check and the table below refer to the
    // same member.
    ZV_LAYOUT_ENDS_WITH(zvpShapeDisplayBuilder, m_currentGeometry);
    // As above, the tracked array is the final field of the class.
    ZV_LAYOUT_ENDS_WITH(zvpUserShapeDisplayBuilder, m_userShapeBuilders);
    // The keys themselves are plain words; the array is listed because its storage is a separate
    // heap block.
    constexpr Member s_shapeContinueDataMembers[] = {
        ZV_TRACKED(zvpShapeContinueData, m_shapeKeys, zvArray<zvUint32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_currentGeometry is the only entry. The nested environment type has a basic row of its own
    // and is not listed as a member here.
    constexpr Member s_shapeDisplayBuilderMembers[] = {
        ZV_TRACKED(zvpShapeDisplayBuilder, m_currentGeometry, zvDisplayConvex*), zvReflect::END_OF_MEMBERS};
    // The elements are UserShapeBuilder structs stored by value. Their row is a basic one, so the
    // tracker is given their size but no members inside them.
    constexpr Member s_userShapeDisplayBuilderMembers[] = {
        ZV_TRACKED(zvpUserShapeDisplayBuilder, m_userShapeBuilders,
                   zvArray<zvpUserShapeDisplayBuilder::UserShapeBuilder, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // Rows come in three forms: a basic row, a class row without members, and a class row with a
    // member table before the base name. In this table the final flag is true exactly where a base
    // is named and false where the base is ZV_NULL. Names and bases are strings, so the compiler
    // does not catch a misspelt one; the template argument is the part it checks. A base such as
    // zvpBinaryAction may be named without having a row here.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvpAngularDashpotAction>("zvpAngularDashpotAction", s_scope, "zvpBinaryAction", true),
        zvReflect::classLayout<zvpDashpotAction>("zvpDashpotAction", s_scope, "zvpBinaryAction", true),
        zvReflect::classLayout<zvpMotorAction>("zvpMotorAction", s_scope, "zvpUnaryAction", true),
        zvReflect::classLayout<zvpMouseSpringAction>("zvpMouseSpringAction", s_scope, s_zvpMouseSpringActionMembers,
                                                     "zvpUnaryAction", true),
        zvReflect::classLayout<zvpReorientAction>("zvpReorientAction", s_scope, "zvpUnaryAction", true),
        zvReflect::classLayout<zvpSpringAction>("zvpSpringAction", s_scope, "zvpBinaryAction", true),
        zvReflect::classLayout<zvpCharacterProxyCinfo>(
            "zvpCharacterProxyCinfo", s_scope, s_zvpCharacterProxyCinfoMembers, "zvpCharacterControllerCinfo", true),
        zvReflect::classLayout<zvpCharacterRigidBodyCinfo>("zvpCharacterRigidBodyCinfo", s_scope,
                                                           s_zvpCharacterRigidBodyCinfoMembers,
                                                           "zvpCharacterControllerCinfo", true),
        zvReflect::classLayout<zvpCharacterControllerCinfo>("zvpCharacterControllerCinfo", s_scope,
                                                            "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpShapeConverter>("zvpShapeConverter", s_scope),
        zvReflect::classLayout<zvpTriggerVolume>("zvpTriggerVolume", s_scope, s_zvpTriggerVolumeMembers,
                                                 "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpTriggerVolume::EventType>("zvpTriggerVolume::EventType", s_scope),
        zvReflect::basicLayoutRow<zvpTriggerVolume::Operation>("zvpTriggerVolume::Operation", s_scope),
        zvReflect::classLayout<zvpTriggerVolume::EventInfo>("zvpTriggerVolume::EventInfo", s_scope,
                                                            s_zvpTriggerVolumeEventInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpConstraintChainUtil>("zvpConstraintChainUtil", s_scope),
        zvReflect::classLayout<zvpPoweredChainMapper>("zvpPoweredChainMapper", s_scope, s_zvpPoweredChainMapperMembers,
                                                      "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpPoweredChainMapper::Config>("zvpPoweredChainMapper::Config", s_scope),
        zvReflect::classLayout<zvpPoweredChainMapper::ChainEndpoints>("zvpPoweredChainMapper::ChainEndpoints", s_scope,
                                                                      s_zvpPoweredChainMapperChainEndpointsMembers,
                                                                      ZV_NULL, false),
        zvReflect::classLayout<zvpPoweredChainMapper::Target>("zvpPoweredChainMapper::Target", s_scope,
                                                              s_zvpPoweredChainMapperTargetMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpPoweredChainMapper::LinkInfo>("zvpPoweredChainMapper::LinkInfo", s_scope,
                                                                s_zvpPoweredChainMapperLinkInfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpConstrainedSystemFilter>(
            "zvpConstrainedSystemFilter", s_scope, s_zvpConstrainedSystemFilterMembers, "zvpCollisionFilter", true),
        zvReflect::classLayout<zvpDisableEntityCollisionFilter>("zvpDisableEntityCollisionFilter", s_scope,
                                                                s_zvpDisableEntityCollisionFilterMembers,
                                                                "zvpCollisionFilter", true),
        zvReflect::classLayout<zvpGroupCollisionFilter>("zvpGroupCollisionFilter", s_scope, "zvpCollisionFilter", true),
        zvReflect::basicLayoutRow<zvpAccurateInertiaTensorComputer>("zvpAccurateInertiaTensorComputer", s_scope),
        zvReflect::basicLayoutRow<zvpInertiaTensorComputer>("zvpInertiaTensorComputer", s_scope),
        zvReflect::classLayout<zvpPhysicsSystemWithContacts>(
            "zvpPhysicsSystemWithContacts", s_scope, s_zvpPhysicsSystemWithContactsMembers, "zvpPhysicsSystem", true),
        zvReflect::basicLayoutRow<zvpSaveContactPointsEndianUtil>("zvpSaveContactPointsEndianUtil", s_scope),
        zvReflect::basicLayoutRow<zvpSaveContactPointsUtil>("zvpSaveContactPointsUtil", s_scope),
        zvReflect::basicLayoutRow<zvpSaveContactPointsUtil::SavePointsInput>(
            "zvpSaveContactPointsUtil::SavePointsInput", s_scope),
        zvReflect::basicLayoutRow<zvpSaveContactPointsUtil::LoadPointsInput>(
            "zvpSaveContactPointsUtil::LoadPointsInput", s_scope),
        zvReflect::classLayout<zvpSerializedTrack1nInfo>("zvpSerializedTrack1nInfo", s_scope,
                                                         s_zvpSerializedTrack1nInfoMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpSerializedSubTrack1nInfo>("zvpSerializedSubTrack1nInfo", s_scope),
        zvReflect::classLayout<zvpSerializedAgentNnEntry>(
            "zvpSerializedAgentNnEntry", s_scope, s_zvpSerializedAgentNnEntryMembers, "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpSerializedAgentNnEntry::SerializedAgentType>(
            "zvpSerializedAgentNnEntry::SerializedAgentType", s_scope),
        zvReflect::classLayout<zvpSerializedDisplayMarker>("zvpSerializedDisplayMarker", s_scope, "zvReferencedObject",
                                                           true),
        zvReflect::classLayout<zvpSerializedDisplayMarkerList>("zvpSerializedDisplayMarkerList", s_scope,
                                                               s_zvpSerializedDisplayMarkerListMembers,
                                                               "zvReferencedObject", true),
        zvReflect::classLayout<zvpSerializedDisplayRbTransforms>("zvpSerializedDisplayRbTransforms", s_scope,
                                                                 s_zvpSerializedDisplayRbTransformsMembers,
                                                                 "zvReferencedObject", true),
        zvReflect::classLayout<zvpSerializedDisplayRbTransforms::DisplayTransformPair>(
            "zvpSerializedDisplayRbTransforms::DisplayTransformPair", s_scope,
            s_zvpSerializedDisplayRbTransformsDisplayTransformPairMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpDisplayBindingData>("zvpDisplayBindingData", s_scope, s_zvpDisplayBindingDataMembers,
                                                      "zvReferencedObject", true),
        zvReflect::classLayout<zvpDisplayBindingData::RigidBody>("zvpDisplayBindingData::RigidBody", s_scope,
                                                                 s_zvpDisplayBindingDataRigidBodyMembers,
                                                                 "zvReferencedObject", true),
        zvReflect::classLayout<zvpDisplayBindingData::PhysicsSystem>("zvpDisplayBindingData::PhysicsSystem", s_scope,
                                                                     s_zvpDisplayBindingDataPhysicsSystemMembers,
                                                                     "zvReferencedObject", true),
        zvReflect::classLayout<zvpPhysicsData>("zvpPhysicsData", s_scope, s_zvpPhysicsDataMembers, "zvReferencedObject",
                                               true),
        zvReflect::classLayout<zvpPhysicsData::SplitPhysicsSystemsOutput>(
            "zvpPhysicsData::SplitPhysicsSystemsOutput", s_scope, s_zvpPhysicsDataSplitPhysicsSystemsOutputMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvpShapeContinueData>("zvpShapeContinueData", s_scope, s_shapeContinueDataMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvpShapeDisplayBuilder>("zvpShapeDisplayBuilder", s_scope, s_shapeDisplayBuilderMembers,
                                                       ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment>(
            "zvpShapeDisplayBuilder::zvpShapeDisplayBuilderEnvironment", s_scope),
        zvReflect::classLayout<zvpUserShapeDisplayBuilder>("zvpUserShapeDisplayBuilder", s_scope,
                                                           s_userShapeDisplayBuilderMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvpUserShapeDisplayBuilder::UserShapeBuilder>(
            "zvpUserShapeDisplayBuilder::UserShapeBuilder", s_scope),
        zvReflect::classLayout<zvpBallGun>("zvpBallGun", s_scope, s_zvpBallGunMembers, "zvpFirstPersonGun", true),
        zvReflect::classLayout<zvpFirstPersonGunBulletListener>("zvpFirstPersonGunBulletListener", s_scope,
                                                                "zvReferencedObject", true),
        zvReflect::classLayout<zvpFirstPersonGun>("zvpFirstPersonGun", s_scope, s_zvpFirstPersonGunMembers,
                                                  "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpFirstPersonGun::Type>("zvpFirstPersonGun::Type", s_scope),
        zvReflect::basicLayoutRow<zvpFirstPersonGun::KeyboardKey>("zvpFirstPersonGun::KeyboardKey", s_scope),
        zvReflect::classLayout<zvpFirstPersonGun::SweepSphereOut>(
            "zvpFirstPersonGun::SweepSphereOut", s_scope, s_zvpFirstPersonGunSweepSphereOutMembers, ZV_NULL, false),
        zvReflect::classLayout<zvpGravityGun>("zvpGravityGun", s_scope, s_zvpGravityGunMembers, "zvpFirstPersonGun",
                                              true),
        zvReflect::classLayout<zvpMountedBallGun>("zvpMountedBallGun", s_scope, "zvpBallGun", true),
        zvReflect::classLayout<zvpGunProjectile>("zvpGunProjectile", s_scope, s_zvpGunProjectileMembers,
                                                 "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvpGunProjectile::Flags>("zvpGunProjectile::Flags", s_scope),
        zvReflect::classLayout<zvpProjectileGun>("zvpProjectileGun", s_scope, s_zvpProjectileGunMembers,
                                                 "zvpFirstPersonGun", true),
    };
    // One node per row, sized from s_rows so that adding a row needs no second edit. The nodes are
    // writable and have static storage, while the rows stay constant.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// Holds 0 until the unit below has run. It has external linkage, matching the declaration in
// zvRigidsimUtilities.h.
zvUint32 zvpUtilitiesTrackerColor = 0;

// The rows are compile-time constants, so this unit does not depend on the constructor of another
// static object having run for its input. The two statements share no data and could run in either
// order.
ZV_REGISTRATION_UNIT(zvRigidsimUtilitiesTrackerLayouts, 200)
{
    // Opaque white would have 255 as its last argument; 0x70 is 112, about 44 percent alpha. Alpha
    // lands in the top byte and the three colour bytes are all 0xFF, which gives 0x70FFFFFF.
    zvpUtilitiesTrackerColor = zvColor::rgbaToUint32(255, 255, 255, 0x70);
    // Nodes and rows have equal length by construction. Both arrays outlive the call, so the
    // tracker can keep pointing at them after start-up.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
