// Memory-tracker layouts of the collide library's scope "zvpCollide":
// bodies and collidables, agents and their tracks and sectors, broadphase,
// dispatch, filters, queries and their jobs, shapes and the shape and
// welding utilities, in link order, then the client-side box-box detector
// (scope "zvpCollideClient"). Plain types are TYPE_BASIC, the agent
// sectors are scanned word by word, classes list their public
// pointer-bearing members (pointers, arrays and embedded records that hold
// them). Sizes, alignments and offsets come from the compiler; array bounds
// are spelled as numbers, since the tracker parses no constant names.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvCompressedMesh/zvpBvCompressedMeshAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTree/zvpBvTreeAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/BvTreeStream/zvpBvTreeStreamAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/List/zvpListAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/ShapeCollection/zvpShapeCollectionAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/StaticCompound/zvpStaticCompoundAgent.h>
#include <Rigidsim/Collide/Agent/CompoundAgent/Tazu/zvpTazuAgent.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/BoxBox/zvpBoxBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleCapsule/zvpCapsuleCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/CapsuleTriangle/zvpCapsuleTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskBaseAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/Gjk/zvpGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/MultiSphereTriangle/zvpMultiSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/PredGskf/zvpPredGskfAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereBox/zvpSphereBoxAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereCapsule/zvpSphereCapsuleAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereSphere/zvpSphereSphereAgent.h>
#include <Rigidsim/Collide/Agent/ConvexAgent/SphereTriangle/zvpSphereTriangleAgent.h>
#include <Rigidsim/Collide/Agent/Deprecated/ConvexList/zvpConvexListAgent.h>
#include <Rigidsim/Collide/Agent/Deprecated/MultiSphere/zvpMultiSphereAgent.h>
#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Bv/zvpBvAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Phantom/zvpPhantomAgent.h>
#include <Rigidsim/Collide/Agent/MiscAgent/Transform/zvpTransformAgent.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/Util/LinearCast/zvpIterativeLinearCastAgent.h>
#include <Rigidsim/Collide/Agent/Util/Null/zvpNullAgent.h>
#include <Rigidsim/Collide/Agent/Util/zvpSymmetricAgentFlip.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxManifold.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandle.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhaseHandlePair.h>
#include <Rigidsim/Collide/BroadPhase/zvpTypedBroadPhaseHandle.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpNullBroadPhaseListener.h>
#include <Rigidsim/Collide/Dispatch/BroadPhase/zvpTypedBroadPhaseDispatcher.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Filter/Group/zvpGroupFilter.h>
#include <Rigidsim/Collide/Filter/List/zvpCollisionFilterList.h>
#include <Rigidsim/Collide/Filter/zvpCollisionFilter.h>
#include <Rigidsim/Collide/Filter/zvpConvexListFilter.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpSimpleWorldRayCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldLinearCaster.h>
#include <Rigidsim/Collide/Query/CastUtil/zvpWorldRayCaster.h>
#include <Rigidsim/Collide/Query/Collector/BodyPairCollector/zvpFlagCdBodyPairCollector.h>
#include <Rigidsim/Collide/Query/Multithreaded/zvpPairLinearCastCommand.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpNamedMeshMaterial.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvTazuBvTreeShapeBase.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpRemoveTerminalsTazuModifier2.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceShape.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldBaseCinfo.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiRay/zvpMultiRayShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/PhantomCallback/zvpPhantomCallbackShape.h>
#include <Rigidsim/Collide/Shape/Misc/ShapeInfo/zvpShapeInfo.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpAabbCastCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPoint.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestCdPointCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpClosestRayHitCollector.h>
#include <Rigidsim/Collide/Shape/Query/zvpLinearCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayBundleCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpWorldRayCastOutput.h>
#include <Rigidsim/Collide/Shape/SphereRep/zvpSphereRepShape.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBase.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/zvpShapeDepthUtil.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>
#include <Rigidsim/Collide/Util/Welding/zvpWeldingUtility.h>
#include <Rigidsim/Collide/Util/zvpCollideTriangleUtil.h>
#include <Rigidsim/Dynamics/World/ContactMgr/zvpNullContactMgr.h>
#include <Rigidsim/Dynamics/World/zvpShapeQueryJobs.h>
#include <Rigidsim/Dynamics/World/zvpWorldQueryJobs.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpCollisionQualityInfo.h>
#include <Rigidsim/Collide/BoxBox/zvpBoxBoxCollisionDetection.h>

#include <cstddef>
#include <type_traits>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // Describes the memory layout of the collide library's types at compile time and hands the
    // result to the memory tracker. Member tables list where a class holds pointers; the small
    // consteval helpers join a table, a type name and a parent name into one layout row; s_rows
    // collects the rows and s_nodes supplies one registration node per row. The types are linked
    // by name: a parent string or the type in a member entry leads to the row of that name. The
    // registration unit at the end passes both arrays on together, so a new type needs its member
    // table, if it has one, defined before its row.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // The tables of this type all close with zvReflect::END_OF_MEMBERS, which marks the end of the
    // list. New entries must go before it, since whatever follows the mark lies outside the list.
    typedef zvMemoryTracker::Member Member;

    // A named array with static storage has a constant address, which the consteval helpers need
    // in order to place it in a constexpr row. The rows carry this scope except the last one,
    // which belongs to the client scope.
    const char s_scope[] = "zvpCollide";
    // Used by a single row, the one for zvpBoxBoxCollisionDetection. The helpers below have
    // s_scope built in, so that row calls zvReflect::classLayout directly to pass this scope
    // instead.
    const char s_clientScope[] = "zvpCollideClient";

    // For types whose own layout has no pointers to list: the row gets no member table and no
    // parent. T cannot be deduced and must be written out, and nothing in the signature ties the
    // name to it. The two Holder rows rely on that to register a name under a different type.
    template <typename T> consteval ClassDef plainRow(const char* name)
    {
        return zvReflect::basicLayoutRow<T>(name, s_scope);
    }
    // A class with a virtual table is a base object to the tracker.
    template <typename T, size_t N>
    consteval ClassDef classRow(const char* name, const Member (&members)[N], const char* parent)
    {
        // The flag is computed from T, so a row follows its class without being edited: give a
        // pointer-free struct its first virtual function and the next build turns the flag from
        // false to true. A class that merely inherits virtual functions counts as polymorphic as
        // well.
        return zvReflect::classLayout<T>(name, s_scope, members, parent, std::is_polymorphic_v<T>);
    }
    // Chosen when a row passes just a name and a parent. It suits classes that add no listed
    // pointers of their own, such as zvpGskfAgent, whose pointer comes from the zvpCollisionAgent
    // table further up the parent chain. Passing ZV_NULL as the parent makes the row the root of
    // its chain.
    template <typename T> consteval ClassDef classRow(const char* name, const char* parent)
    {
        // The polymorphic flag still matters without a member table, because such a class can have
        // a virtual table pointer even though it lists no members.
        return zvReflect::classLayout<T>(name, s_scope, parent, std::is_polymorphic_v<T>);
    }

    // The utility namespaces are empty types here, one byte.
    struct Holder
    {
    };

    // Root of the chain zvpCdBody, zvpCollidable, zvpLinkedCollidable, so these three pointers
    // belong to collidables too and are not repeated there. m_motion is entered as void*, which
    // gives its place but no type name to look up. m_parent points back to this same type, so a
    // chain of bodies is described by one table.
    constexpr Member s_zvpCdBodyMembers[] = {ZV_TRACKED(zvpCdBody, m_shape, zvpShape*),
                                             ZV_TRACKED(zvpCdBody, m_motion, void*),
                                             ZV_TRACKED(zvpCdBody, m_parent, zvpCdBody*), zvReflect::END_OF_MEMBERS};
    // The bounding volume data is a record embedded by value, not a pointer. Its entry therefore
    // gives the place of the record, and the row of zvpCollidable::BoundingVolumeData gives the
    // pointers inside it.
    constexpr Member s_zvpCollidableMembers[] = {
        ZV_TRACKED(zvpCollidable, m_boundingVolumeData, zvpCollidable::BoundingVolumeData), zvReflect::END_OF_MEMBERS};
    // Both entries are bare pointers to runs of elements. A member entry holds class, member and
    // type but no element count, so how many boxes or keys lie behind them cannot be learned from
    // this table.
    constexpr Member s_zvpCollidableBoundingVolumeDataMembers[] = {
        ZV_TRACKED(zvpCollidable::BoundingVolumeData, m_childShapeAabbs, zvAabbUint32*),
        ZV_TRACKED(zvpCollidable::BoundingVolumeData, m_childShapeKeys, zvpShapeKey*), zvReflect::END_OF_MEMBERS};
    // The type has to stay the last argument of ZV_TRACKED. The preprocessor does not treat angle
    // brackets as grouping, so the comma between element and allocator splits the type into two
    // macro arguments, which can be joined again only at the tail of the list.
    constexpr Member s_zvpBvTreeAgentMembers[] = {
        ZV_TRACKED(zvpBvTreeAgent, m_collisionPartners,
                   zvArray<zvpBvTreeAgent::zvpBvAgentEntryInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Element record of zvpBvTreeAgent::m_collisionPartners. Each array element holds one child
    // agent pointer, so with three partners the array's storage contains three of them, spaced by
    // the size of this record.
    constexpr Member s_zvpBvTreeAgentzvpBvAgentEntryInfoMembers[] = {
        ZV_TRACKED(zvpBvTreeAgent::zvpBvAgentEntryInfo, m_collisionAgent, zvpCollisionAgent*),
        zvReflect::END_OF_MEMBERS};
    // The parent, zvpAabbCastCollector, has a row without a member table, so these five entries
    // are all the listed pointers of the collector. The two collectors it points to are of type
    // zvpCdPointCollector, a different base from its own.
    constexpr Member s_zvpBvTreeAgentLinearCastAabbCastCollectorMembers[] = {
        ZV_TRACKED(zvpBvTreeAgent::LinearCastAabbCastCollector, m_bodyA, zvpCdBody*),
        ZV_TRACKED(zvpBvTreeAgent::LinearCastAabbCastCollector, m_bodyB, zvpCdBody*),
        ZV_TRACKED(zvpBvTreeAgent::LinearCastAabbCastCollector, m_input, zvpLinearCastCollisionInput*),
        ZV_TRACKED(zvpBvTreeAgent::LinearCastAabbCastCollector, m_castCollector, zvpCdPointCollector*),
        ZV_TRACKED(zvpBvTreeAgent::LinearCastAabbCastCollector, m_startCollector, zvpCdPointCollector*),
        zvReflect::END_OF_MEMBERS};
    // The agent track is embedded by value, so the path from this agent to its child agents runs
    // through three rows: this one, zvpAgent1nTrack with its array of sector pointers, and
    // zvpAgent1nSector, whose contents are scanned.
    constexpr Member s_zvpBvTreeStreamAgentMembers[] = {
        ZV_TRACKED(zvpBvTreeStreamAgent, m_dispatcher, zvpCollisionDispatcher*),
        ZV_TRACKED(zvpBvTreeStreamAgent, m_agentTrack, zvpAgent1nTrack), zvReflect::END_OF_MEMBERS};
    // The same two members as in zvpBvTreeStreamAgent, yet the table cannot be shared. Neither
    // class is the parent of the other, and offsets are taken from the class named in each entry.
    constexpr Member s_zvpListAgentMembers[] = {ZV_TRACKED(zvpListAgent, m_dispatcher, zvpCollisionDispatcher*),
                                                ZV_TRACKED(zvpListAgent, m_agentTrack, zvpAgent1nTrack),
                                                zvReflect::END_OF_MEMBERS};
    // The capacity 4 is part of the array's type and is written as a digit for the same reason as
    // an array bound. If the class changes its capacity, this text has to change with it.
    constexpr Member s_zvpShapeCollectionAgentMembers[] = {
        ZV_TRACKED(zvpShapeCollectionAgent, m_agents, zvInplaceArray<zvpShapeCollectionAgent::KeyAgentPair, 4>),
        zvReflect::END_OF_MEMBERS};
    // The name keeps its outer class because zvpMultiSphereAgent has a KeyAgentPair of its own.
    // They are two distinct types with two rows, and an unqualified name could not tell them
    // apart.
    constexpr Member s_zvpShapeCollectionAgentKeyAgentPairMembers[] = {
        ZV_TRACKED(zvpShapeCollectionAgent::KeyAgentPair, m_agent, zvpCollisionAgent*), zvReflect::END_OF_MEMBERS};
    // The contact manager pointer is inherited from far up: zvpPredGskfAgent, zvpGskfAgent,
    // zvpGskBaseAgent and zvpIterativeLinearCastAgent have rows without tables, and
    // zvpCollisionAgent at the end of that chain lists m_contactMgr. Renaming one of these rows
    // without the matching parent string would break the link.
    constexpr Member s_zvpConvexListAgentMembers[] = {
        ZV_TRACKED(zvpConvexListAgent, m_dispatcher, zvpCollisionDispatcher*), zvReflect::END_OF_MEMBERS};
    // No member entry elsewhere names StreamData, so it is not reached from the agent's own table.
    // Its separate row is what describes the embedded track.
    constexpr Member s_zvpConvexListAgentStreamDataMembers[] = {
        ZV_TRACKED(zvpConvexListAgent::StreamData, m_agentTrack, zvpAgent1nTrack), zvReflect::END_OF_MEMBERS};
    // m_weldingInformation is a whole PotentialInfo stored by value, whereas
    // zvpProcessCollisionOutput holds a pointer to one. The two fixed arrays of that record
    // therefore lie inside the backup object itself and make it several kilobytes large.
    constexpr Member s_zvpProcessCollisionOutputBackupMembers[] = {
        ZV_TRACKED(zvpProcessCollisionOutputBackup, m_firstPoint, zvpProcessCdPoint*),
        ZV_TRACKED(zvpProcessCollisionOutputBackup, m_weldingInformation, zvpProcessCollisionOutput::PotentialInfo),
        zvReflect::END_OF_MEMBERS};
    // The class is itself a zvpContactMgr and points to another one, so contact managers can form
    // a chain. The parent row has no member table, which leaves this pointer as the one link
    // listed.
    constexpr Member s_zvpMapPointsToSubShapeContactMgrMembers[] = {
        ZV_TRACKED(zvpMapPointsToSubShapeContactMgr, m_contactMgr, zvpContactMgr*), zvReflect::END_OF_MEMBERS};
    // The element name must be the KeyAgentPair of this agent, not the one of
    // zvpShapeCollectionAgent. The entries look alike, but each leads to the row of its own nested
    // type.
    constexpr Member s_zvpMultiSphereAgentMembers[] = {
        ZV_TRACKED(zvpMultiSphereAgent, m_agents, zvInplaceArray<zvpMultiSphereAgent::KeyAgentPair, 4>),
        zvReflect::END_OF_MEMBERS};
    // Lists the child agent alone. The rest of the pair still counts in the size of the row, and
    // that size is the step from one element of m_agents to the next.
    constexpr Member s_zvpMultiSphereAgentKeyAgentPairMembers[] = {
        ZV_TRACKED(zvpMultiSphereAgent::KeyAgentPair, m_agent, zvpCollisionAgent*), zvReflect::END_OF_MEMBERS};
    // The elements are 16-bit numbers and hold no pointers. The array is listed all the same,
    // because the array object points to its storage, and that block would otherwise have no
    // described owner.
    constexpr Member s_zvpHeightFieldAgentMembers[] = {
        ZV_TRACKED(zvpHeightFieldAgent, m_contactPointId, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both pointers are typed as the base class zvpCollisionAgent, while the object behind them
    // may be a derived agent with a row of its own. The entry can name just the declared type.
    constexpr Member s_zvpBvAgentMembers[] = {ZV_TRACKED(zvpBvAgent, m_boundingVolumeAgent, zvpCollisionAgent*),
                                              ZV_TRACKED(zvpBvAgent, m_childAgent, zvpCollisionAgent*),
                                              zvReflect::END_OF_MEMBERS};
    // The shapes are typed as zvpPhantomCallbackShape rather than zvpShape. That row adds no
    // pointers and leads on to zvpShape as its parent. The pointer to the contact manager is not
    // repeated here, as it comes from zvpCollisionAgent.
    constexpr Member s_zvpPhantomAgentMembers[] = {ZV_TRACKED(zvpPhantomAgent, m_collidableA, zvpCollidable*),
                                                   ZV_TRACKED(zvpPhantomAgent, m_collidableB, zvpCollidable*),
                                                   ZV_TRACKED(zvpPhantomAgent, m_shapeA, zvpPhantomCallbackShape*),
                                                   ZV_TRACKED(zvpPhantomAgent, m_shapeB, zvpPhantomCallbackShape*),
                                                   zvReflect::END_OF_MEMBERS};
    // One pointer of its own plus the inherited m_contactMgr gives two listed pointers for each
    // transform agent. The child is again an agent, so nested transforms are described by the same
    // row at every level.
    constexpr Member s_zvpTransformAgentMembers[] = {ZV_TRACKED(zvpTransformAgent, m_childAgent, zvpCollisionAgent*),
                                                     zvReflect::END_OF_MEMBERS};
    // zvpProcessCollisionInput lists an m_config as well, but the common parent zvpCollisionInput
    // does not. The two derived classes each hold their own, so the entry has to appear in both
    // tables.
    constexpr Member s_zvpLinearCastCollisionInputMembers[] = {
        ZV_TRACKED(zvpLinearCastCollisionInput, m_config, zvpCollisionAgentConfig*), zvReflect::END_OF_MEMBERS};
    // Base table of the agent classes. Agents without a table of their own, such as zvpNullAgent,
    // still have this pointer, which is found by going up the parent names to this row.
    constexpr Member s_zvpCollisionAgentMembers[] = {ZV_TRACKED(zvpCollisionAgent, m_contactMgr, zvpContactMgr*),
                                                     zvReflect::END_OF_MEMBERS};
    // These three pointers are shared by the linear cast input and the process input, whose rows
    // name this class as parent. Listing them again in the derived tables would describe the same
    // words twice.
    constexpr Member s_zvpCollisionInputMembers[] = {
        ZV_TRACKED(zvpCollisionInput, m_dispatcher, zvpCollisionDispatcher*),
        ZV_TRACKED(zvpCollisionInput, m_filter, zvpCollisionFilter*),
        ZV_TRACKED(zvpCollisionInput, m_convexListFilter, zvpConvexListFilter*), zvReflect::END_OF_MEMBERS};
    // zvpProcessCdPoint has a plain row, so a contact point is a block without listed pointers.
    // The nested ToiInfo is registered as plain too, which is why no entry here refers to it.
    constexpr Member s_zvpProcessCollisionDataMembers[] = {
        ZV_TRACKED(zvpProcessCollisionData, m_firstFreeContactPoint, zvpProcessCdPoint*),
        ZV_TRACKED(zvpProcessCollisionData, m_constraintOwner, zvpConstraintOwner*), zvReflect::END_OF_MEMBERS};
    // Adds four pointers to the three of zvpCollisionInput, seven in all. The targets differ in
    // kind: the quality info and the config have plain rows, while the spare sector is of the type
    // that is scanned word by word.
    constexpr Member s_zvpProcessCollisionInputMembers[] = {
        ZV_TRACKED(zvpProcessCollisionInput, m_collisionQualityInfo, zvpCollisionQualityInfo*),
        ZV_TRACKED(zvpProcessCollisionInput, m_spareAgentSector, zvpAgent1nSector*),
        ZV_TRACKED(zvpProcessCollisionInput, m_dynamicsInfo, zvpWorldDynamicsStepInfo*),
        ZV_TRACKED(zvpProcessCollisionInput, m_config, zvpCollisionAgentConfig*), zvReflect::END_OF_MEMBERS};
    // A pointer, not an embedded record: the large PotentialInfo lies elsewhere and the output
    // carries just its address. The remaining pointers of the output are inherited from
    // zvpProcessCollisionData.
    constexpr Member s_zvpProcessCollisionOutputMembers[] = {
        ZV_TRACKED(zvpProcessCollisionOutput, m_potentialContacts, zvpProcessCollisionOutput::PotentialInfo*),
        zvReflect::END_OF_MEMBERS};
    // Element type of the 256-entry m_potentialContacts array in PotentialInfo. m_agentData is
    // void*, so the entry shows that an address is stored there without naming what lies behind
    // it.
    constexpr Member s_zvpProcessCollisionOutputContactRefMembers[] = {
        ZV_TRACKED(zvpProcessCollisionOutput::ContactRef, m_contactPoint, zvpProcessCdPoint*),
        ZV_TRACKED(zvpProcessCollisionOutput::ContactRef, m_agentEntry, zvpAgentEntry*),
        ZV_TRACKED(zvpProcessCollisionOutput::ContactRef, m_agentData, void*), zvReflect::END_OF_MEMBERS};
    // The two first-free members have the types of pointers to elements of the two arrays:
    // ContactRef* for the array of ContactRef, and a double pointer for the array of pointers.
    // With 8-byte pointers the first array takes 256 times 8, or 2048 bytes. A ContactRef lists
    // three pointers, at least 24 bytes, so the second array takes at least 6144 bytes. Both
    // bounds must agree with the class.
    constexpr Member s_zvpProcessCollisionOutputPotentialInfoMembers[] = {
        ZV_TRACKED(zvpProcessCollisionOutput::PotentialInfo, m_firstFreePotentialContact,
                   zvpProcessCollisionOutput::ContactRef*),
        ZV_TRACKED(zvpProcessCollisionOutput::PotentialInfo, m_firstFreeRepresentativeContact, zvpProcessCdPoint**),
        ZV_TRACKED(zvpProcessCollisionOutput::PotentialInfo, m_representativeContacts, zvpProcessCdPoint* [256]),
        ZV_TRACKED(zvpProcessCollisionOutput::PotentialInfo, m_potentialContacts,
                   zvpProcessCollisionOutput::ContactRef[256]),
        zvReflect::END_OF_MEMBERS};
    // Gathers pointers to objects described elsewhere and embeds none of them by value. m_input
    // has the base type zvpCollisionInput here, whereas zvpAgent3Input holds the derived
    // zvpProcessCollisionInput. m_clientData is untyped, so it leads to no row.
    constexpr Member s_zvpAgent1nMachine_VisitorInputMembers[] = {
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_bodyA, zvpCdBody*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_collectionBodyB, zvpCdBody*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_containerShapeA, zvpShapeContainer*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_containerShapeB, zvpShapeContainer*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_input, zvpCollisionInput*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_contactMgr, zvpContactMgr*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_constraintOwner, zvpConstraintOwner*),
        ZV_TRACKED(zvpAgent1nMachine_VisitorInput, m_clientData, void*),
        zvReflect::END_OF_MEMBERS};
    // The array stores pointers to sectors, not the sectors themselves, so there are two steps
    // from a track to its entries: the array's storage, then each sector block. This record is
    // embedded by zvpBvTreeStreamAgent, zvpListAgent, zvpConvexListAgent::StreamData and
    // zvpMidphaseAgentData, all of which depend on its row.
    constexpr Member s_zvpAgent1nTrackMembers[] = {
        ZV_TRACKED(zvpAgent1nTrack, m_sectors, zvArray<zvpAgent1nSector*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // A wrapper around one embedded track. Its row has no parent, so the track is the whole of
    // what is listed for it.
    constexpr Member s_zvpMidphaseAgentDataMembers[] = {
        ZV_TRACKED(zvpMidphaseAgentData, m_agent1nTrack, zvpAgent1nTrack), zvReflect::END_OF_MEMBERS};
    // The type reads as an array of two pointers, one per collidable of the pair, not as a pointer
    // to an array. Together with zvpLinkedCollidable::CollisionEntry, which points back to the
    // entry, these members form a cycle, so following the descriptions from block to block can
    // return to the starting point.
    constexpr Member s_zvpAgentNnEntryMembers[] = {ZV_TRACKED(zvpAgentNnEntry, m_contactMgr, zvpContactMgr*),
                                                   ZV_TRACKED(zvpAgentNnEntry, m_collidable, zvpLinkedCollidable* [2]),
                                                   zvReflect::END_OF_MEMBERS};
    // m_sectors holds the sector pointers, as in zvpAgent1nTrack, but in a zvInplaceArray with the
    // capacity written as 1, so the two entries cannot use the same type text. The sector type
    // behind it is zvpAgentNnSector, which has its own scanned row.
    constexpr Member s_zvpAgentNnTrackMembers[] = {
        ZV_TRACKED(zvpAgentNnTrack, m_sectors, zvInplaceArray<zvpAgentNnSector*, 1>),
        ZV_TRACKED(zvpAgentNnTrack, m_sectorsByAddress,
                   zvArray<zvpAgentNnTrack::SectorPosition, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Three tables together describe one linked collidable: this array, the bounding volume data
    // from zvpCollidable, and the shape, motion and parent pointers from zvpCdBody.
    constexpr Member s_zvpLinkedCollidableMembers[] = {
        ZV_TRACKED(zvpLinkedCollidable, m_collisionEntries,
                   zvArray<zvpLinkedCollidable::CollisionEntry, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Each collision entry refers to the agent entry of the pair and to the other collidable. The
    // partner is again a zvpLinkedCollidable with its own entries, so two colliding bodies can
    // lead to each other.
    constexpr Member s_zvpLinkedCollidableCollisionEntryMembers[] = {
        ZV_TRACKED(zvpLinkedCollidable::CollisionEntry, m_agentEntry, zvpAgentNnEntry*),
        ZV_TRACKED(zvpLinkedCollidable::CollisionEntry, m_partner, zvpLinkedCollidable*), zvReflect::END_OF_MEMBERS};
    // Three separate body pointers are listed, since m_overrideBodyA is a member in its own right
    // and not another name for m_bodyA. The input is typed as the process input, so its row adds
    // four pointers to those of zvpCollisionInput.
    constexpr Member s_zvpAgent3InputMembers[] = {ZV_TRACKED(zvpAgent3Input, m_bodyA, zvpCdBody*),
                                                  ZV_TRACKED(zvpAgent3Input, m_bodyB, zvpCdBody*),
                                                  ZV_TRACKED(zvpAgent3Input, m_overrideBodyA, zvpCdBody*),
                                                  ZV_TRACKED(zvpAgent3Input, m_input, zvpProcessCollisionInput*),
                                                  ZV_TRACKED(zvpAgent3Input, m_contactMgr, zvpContactMgr*),
                                                  zvReflect::END_OF_MEMBERS};
    // m_axis embeds three zvpBpAxis records by value, each with its own end point array, so a
    // sweep owns three such arrays besides m_nodes. m_markers is a bare pointer, and the number of
    // markers behind it is not part of the entry.
    constexpr Member s_zvp3AxisSweepMembers[] = {
        ZV_TRACKED(zvp3AxisSweep, m_nodes, zvArray<zvp3AxisSweep::zvpBpNode, zvContainerHeapAllocator>),
        ZV_TRACKED(zvp3AxisSweep, m_axis, zvp3AxisSweep::zvpBpAxis[3]),
        ZV_TRACKED(zvp3AxisSweep, m_markers, zvp3AxisSweep::zvpBpMarker*), zvReflect::END_OF_MEMBERS};
    // Objects are listed here as 16-bit numbers and not as addresses, so the storage of this array
    // contains nothing further to follow. The marker itself still has to be described because of
    // the array's pointer to that storage.
    constexpr Member s_zvp3AxisSweepzvpBpMarkerMembers[] = {
        ZV_TRACKED(zvp3AxisSweep::zvpBpMarker, m_overlappingObjects, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Element of the m_nodes array. The handle type has a plain row, so the path from the sweep
    // through a node ends at the handle.
    constexpr Member s_zvp3AxisSweepzvpBpNodeMembers[] = {
        ZV_TRACKED(zvp3AxisSweep::zvpBpNode, m_handle, zvpBroadPhaseHandle*), zvReflect::END_OF_MEMBERS};
    // The end points are registered as plain, so of an axis just the storage of the array needs
    // describing. The row's size matters as well, since three of these records lie next to each
    // other in zvp3AxisSweep::m_axis.
    constexpr Member s_zvp3AxisSweepzvpBpAxisMembers[] = {
        ZV_TRACKED(zvp3AxisSweep::zvpBpAxis, m_endPoints,
                   zvArray<zvp3AxisSweep::zvpBpEndPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Listed in the base class and therefore absent from the table of zvp3AxisSweep, whose row
    // names zvpBroadPhase as parent. Another class derived from it would receive this entry in the
    // same way.
    constexpr Member s_zvpBroadPhaseMembers[] = {ZV_TRACKED(zvpBroadPhase, m_criticalSection, zvCriticalSection*),
                                                 zvReflect::END_OF_MEMBERS};
    // m_aabbCacheInfo is typed char*, an address of raw bytes with no record type to look up.
    // m_toBase points to vectors, and the entry does not say how many.
    constexpr Member s_zvpBroadPhasezvpCastRayInputMembers[] = {
        ZV_TRACKED(zvpBroadPhase::zvpCastRayInput, m_toBase, zvVector4f*),
        ZV_TRACKED(zvpBroadPhase::zvpCastRayInput, m_aabbCacheInfo, char*), zvReflect::END_OF_MEMBERS};
    // The ray input lists a cache pointer of the same name, but neither record is derived from the
    // other and both rows have a null parent. Each therefore needs its own entry with its own
    // offset.
    constexpr Member s_zvpBroadPhasezvpCastAabbInputMembers[] = {
        ZV_TRACKED(zvpBroadPhase::zvpCastAabbInput, m_aabbCacheInfo, char*), zvReflect::END_OF_MEMBERS};
    constexpr Member s_zvpBroadPhaseHandlePairMembers[] = {
        ZV_TRACKED(zvpBroadPhaseHandlePair, m_a, zvpBroadPhaseHandle*),
        ZV_TRACKED(zvpBroadPhaseHandlePair, m_b, zvpBroadPhaseHandle*), zvReflect::END_OF_MEMBERS};
    // A full 8 by 8 table of listener pointers, so 64 of them, or 512 bytes with 8-byte pointers.
    // The bounds are digits in this text and must be changed along with the class when its table
    // grows.
    constexpr Member s_zvpTypedBroadPhaseDispatcherMembers[] = {
        ZV_TRACKED(zvpTypedBroadPhaseDispatcher, m_broadPhaseListeners, zvpBroadPhaseListener* [8][8]),
        zvReflect::END_OF_MEMBERS};
    // The factory table also has 64 slots. The elements of m_shapeInheritance have a plain row, so
    // that array matters for its storage alone. The dispatcher's other nested types are registered
    // as plain rows and have no entry here.
    constexpr Member s_zvpCollisionDispatcherMembers[] = {
        ZV_TRACKED(zvpCollisionDispatcher, m_contactMgrFactory, zvpContactMgrFactory* [8][8]),
        ZV_TRACKED(zvpCollisionDispatcher, m_shapeInheritance,
                   zvArray<zvpCollisionDispatcher::ShapeInheritance, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // A filter list is itself a zvpCollisionFilter, so an element of this array may be another
    // list. The array stores base pointers, and two lookups are needed to reach a filter: the
    // storage, then the pointer in it.
    constexpr Member s_zvpCollisionFilterListMembers[] = {
        ZV_TRACKED(zvpCollisionFilterList, m_collisionFilters, zvArray<zvpCollisionFilter*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Three pointers and one embedded record. The shape input is stored by value and adds the two
    // pointers of its own table, the shape collection filter and the collidable, so the caster
    // holds five listed pointers.
    constexpr Member s_zvpSimpleWorldRayCasterMembers[] = {
        ZV_TRACKED(zvpSimpleWorldRayCaster, m_input, zvpWorldRayCastInput*),
        ZV_TRACKED(zvpSimpleWorldRayCaster, m_filter, zvpRayCollidableFilter*),
        ZV_TRACKED(zvpSimpleWorldRayCaster, m_result, zvpWorldRayCastOutput*),
        ZV_TRACKED(zvpSimpleWorldRayCaster, m_shapeInput, zvpShapeRayCastInput), zvReflect::END_OF_MEMBERS};
    // m_shapeInput is an embedded zvpLinearCastCollisionInput. Its own table has one pointer and
    // its parent zvpCollisionInput three, so the record adds four to the five pointers listed
    // directly, nine in total.
    constexpr Member s_zvpWorldLinearCasterMembers[] = {
        ZV_TRACKED(zvpWorldLinearCaster, m_input, zvpLinearCastInput*),
        ZV_TRACKED(zvpWorldLinearCaster, m_filter, zvpCollidableCollidableFilter*),
        ZV_TRACKED(zvpWorldLinearCaster, m_castCollector, zvpCdPointCollector*),
        ZV_TRACKED(zvpWorldLinearCaster, m_startPointCollector, zvpCdPointCollector*),
        ZV_TRACKED(zvpWorldLinearCaster, m_collidableA, zvpCollidable*),
        ZV_TRACKED(zvpWorldLinearCaster, m_shapeInput, zvpLinearCastCollisionInput),
        zvReflect::END_OF_MEMBERS};
    // The parent zvpShapeRayCastOutput has a plain row, so this is the one listed pointer of a
    // hit. It matters wherever hits are stored by value, as in zvpClosestRayHitCollector.
    constexpr Member s_zvpWorldRayCastOutputMembers[] = {
        ZV_TRACKED(zvpWorldRayCastOutput, m_rootCollidable, zvpCollidable*), zvReflect::END_OF_MEMBERS};
    // Differs from zvpSimpleWorldRayCaster in where a hit goes: this caster points to a collector,
    // the simple one to a single result record. The two are siblings under
    // zvpBroadPhaseCastCollector, so neither table can stand in for the other.
    constexpr Member s_zvpWorldRayCasterMembers[] = {
        ZV_TRACKED(zvpWorldRayCaster, m_input, zvpWorldRayCastInput*),
        ZV_TRACKED(zvpWorldRayCaster, m_filter, zvpRayCollidableFilter*),
        ZV_TRACKED(zvpWorldRayCaster, m_collectorBase, zvpRayHitCollector*),
        ZV_TRACKED(zvpWorldRayCaster, m_shapeInput, zvpShapeRayCastInput), zvReflect::END_OF_MEMBERS};
    // The closest point is kept by value inside the collector, so its two collidable pointers lie
    // within the collector object and are found through the row of zvpRootCdPoint.
    constexpr Member s_zvpClosestCdPointCollectorMembers[] = {
        ZV_TRACKED(zvpClosestCdPointCollector, m_hitPoint, zvpRootCdPoint), zvReflect::END_OF_MEMBERS};
    // Used in two ways: embedded in zvpClosestCdPointCollector and pointed to as a result buffer
    // by the linear cast and closest point commands. In both cases this one row gives the two
    // collidables.
    constexpr Member s_zvpRootCdPointMembers[] = {ZV_TRACKED(zvpRootCdPoint, m_rootCollidableA, zvpCollidable*),
                                                  ZV_TRACKED(zvpRootCdPoint, m_rootCollidableB, zvpCollidable*),
                                                  zvReflect::END_OF_MEMBERS};
    // The hit is embedded, so the collidable pointer inside it is part of this object. The
    // collector's own parent is zvpRayHitCollector, while the hit has a parent chain of its own.
    constexpr Member s_zvpClosestRayHitCollectorMembers[] = {
        ZV_TRACKED(zvpClosestRayHitCollector, m_rayHit, zvpWorldRayCastOutput), zvReflect::END_OF_MEMBERS};
    // Common base of the five query jobs below, whose tables therefore list just their command
    // arrays. m_jobDoneFlag points to a 32-bit number, and the job header has a plain row, so
    // neither leads to further pointers.
    constexpr Member s_zvpCollisionQueryJobMembers[] = {
        ZV_TRACKED(zvpCollisionQueryJob, m_semaphore, zvSemaphore*),
        ZV_TRACKED(zvpCollisionQueryJob, m_sharedJobHeaderOnPpu, zvpCollisionQueryJobHeader*),
        ZV_TRACKED(zvpCollisionQueryJob, m_collisionInput, zvpProcessCollisionInput*),
        ZV_TRACKED(zvpCollisionQueryJob, m_jobDoneFlag, zvUint32*),
        ZV_TRACKED(zvpCollisionQueryJob, m_broadphase, zvpBroadPhase*),
        zvReflect::END_OF_MEMBERS};
    // Two collidables go in and two result buffers come out, one for the cast and one for the
    // start points. Both buffers hold zvpRootCdPoint records, which contain pointers themselves,
    // so the buffers are not pointer-free blocks.
    constexpr Member s_zvpPairLinearCastCommandMembers[] = {
        ZV_TRACKED(zvpPairLinearCastCommand, m_collidableA, zvpCollidable*),
        ZV_TRACKED(zvpPairLinearCastCommand, m_collidableB, zvpCollidable*),
        ZV_TRACKED(zvpPairLinearCastCommand, m_results, zvpRootCdPoint*),
        ZV_TRACKED(zvpPairLinearCastCommand, m_startPointResults, zvpRootCdPoint*), zvReflect::END_OF_MEMBERS};
    // Points to the first command of a run. The number of commands is not recorded in the entry,
    // and the size of the zvpPairLinearCastCommand row is the distance between neighbours.
    constexpr Member s_zvpPairLinearCastJobMembers[] = {
        ZV_TRACKED(zvpPairLinearCastJob, m_commandArray, zvpPairLinearCastCommand*), zvReflect::END_OF_MEMBERS};
    // One collidable instead of the pair's two, and no separate buffer for start points. The
    // result records are the same type as in the pair command.
    constexpr Member s_zvpWorldLinearCastCommandMembers[] = {
        ZV_TRACKED(zvpWorldLinearCastCommand, m_collidable, zvpCollidable*),
        ZV_TRACKED(zvpWorldLinearCastCommand, m_results, zvpRootCdPoint*), zvReflect::END_OF_MEMBERS};
    // The job's own pointer; semaphore, header, input, done flag and broadphase come from
    // zvpCollisionQueryJob. That makes six listed pointers for one job.
    constexpr Member s_zvpWorldLinearCastJobMembers[] = {
        ZV_TRACKED(zvpWorldLinearCastJob, m_commandArray, zvpWorldLinearCastCommand*), zvReflect::END_OF_MEMBERS};
    // Both entries match those of zvpWorldLinearCastCommand in name and type. The records are
    // separate types all the same, so the offsets have to be taken again from this one.
    constexpr Member s_zvpWorldGetClosestPointsCommandMembers[] = {
        ZV_TRACKED(zvpWorldGetClosestPointsCommand, m_collidable, zvpCollidable*),
        ZV_TRACKED(zvpWorldGetClosestPointsCommand, m_results, zvpRootCdPoint*), zvReflect::END_OF_MEMBERS};
    // The pointed-to type must be this job's own command. The command types differ in what they
    // hold, so a wrong name here would apply another record's offsets to the commands.
    constexpr Member s_zvpWorldGetClosestPointsJobMembers[] = {
        ZV_TRACKED(zvpWorldGetClosestPointsJob, m_commandArray, zvpWorldGetClosestPointsCommand*),
        zvReflect::END_OF_MEMBERS};
    // m_collidables is a double pointer: it leads to a run of addresses, and each of those leads
    // to a collidable. The embedded ray input brings a single m_collidable of its own, a separate
    // member that must not be taken for the list.
    constexpr Member s_zvpShapeRayCastCommandMembers[] = {
        ZV_TRACKED(zvpShapeRayCastCommand, m_rayInput, zvpShapeRayCastInput),
        ZV_TRACKED(zvpShapeRayCastCommand, m_collidables, zvpCollidable**),
        ZV_TRACKED(zvpShapeRayCastCommand, m_results, zvpWorldRayCastOutput*), zvReflect::END_OF_MEMBERS};
    // From a job, the path to a collidable goes through the command array, then the list in a
    // command, then an element of that list. This entry supplies the first of these steps.
    constexpr Member s_zvpShapeRayCastJobMembers[] = {
        ZV_TRACKED(zvpShapeRayCastJob, m_commandArray, zvpShapeRayCastCommand*), zvReflect::END_OF_MEMBERS};
    // Just the result buffer is listed. Unlike zvpShapeRayCastCommand, this command has no entry
    // for a collidable list or an embedded ray input with pointers.
    constexpr Member s_zvpWorldRayCastCommandMembers[] = {
        ZV_TRACKED(zvpWorldRayCastCommand, m_results, zvpWorldRayCastOutput*), zvReflect::END_OF_MEMBERS};
    // The two arrays are described unequally. m_commandArray names its command type and so leads
    // to a row, while m_bundleCommandArray is void* and gives an address without a layout for the
    // elements.
    constexpr Member s_zvpWorldRayCastJobMembers[] = {
        ZV_TRACKED(zvpWorldRayCastJob, m_commandArray, zvpWorldRayCastCommand*),
        ZV_TRACKED(zvpWorldRayCastJob, m_bundleCommandArray, void*), zvReflect::END_OF_MEMBERS};
    // Children are stored as ChildInfo records inside the array, not as plain shape pointers, so
    // each element is looked up through the row of zvpListShape::ChildInfo.
    constexpr Member s_zvpListShapeMembers[] = {
        ZV_TRACKED(zvpListShape, m_childInfo, zvArray<zvpListShape::ChildInfo, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The shape pointer is the one listed part of a child record. Its declared type is the base
    // zvpShape, so the child may be of a derived shape type, including another list.
    constexpr Member s_zvpListShapeChildInfoMembers[] = {ZV_TRACKED(zvpListShape::ChildInfo, m_shape, zvpShape*),
                                                         zvReflect::END_OF_MEMBERS};
    // zvStringPtr is listed although no asterisk appears in the entry, because the string object
    // refers to its characters. The parent zvpMeshMaterial is plain, so the name is the pointer
    // that this class adds.
    constexpr Member s_zvpNamedMeshMaterialMembers[] = {ZV_TRACKED(zvpNamedMeshMaterial, m_name, zvStringPtr),
                                                        zvReflect::END_OF_MEMBERS};
    // Note the asterisk after the second type: m_removeInfo is an array object inside the
    // modifier, while m_tempShapesToRemove is a pointer to an array object elsewhere. The second
    // therefore takes one more step to reach its keys.
    constexpr Member s_zvpRemoveTerminalsTazuModifierMembers[] = {
        ZV_TRACKED(zvpRemoveTerminalsTazuModifier, m_removeInfo, zvArray<zvUint32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpRemoveTerminalsTazuModifier, m_tempShapesToRemove,
                   zvArray<zvpShapeKey, zvContainerHeapAllocator>*),
        zvReflect::END_OF_MEMBERS};
    // The row names zvpRemoveTerminalsTazuModifier as parent, so this class has the two arrays
    // listed there as well. Here just the pointer to the bit field is added.
    constexpr Member s_zvpRemoveTerminalsTazuModifier2Members[] = {
        ZV_TRACKED(zvpRemoveTerminalsTazuModifier2, m_enabledKeys, zvBitField*), zvReflect::END_OF_MEMBERS};
    // m_tazuData is typed as a pointer to bytes and gives no layout for what it points to. m_code
    // leads to the code object. The row's parent is zvpBvTreeShape, which has no table and leads
    // on to zvpShape.
    constexpr Member s_zvTazuBvTreeShapeBaseMembers[] = {ZV_TRACKED(zvTazuBvTreeShapeBase, m_code, zvpTazuCode*),
                                                         ZV_TRACKED(zvTazuBvTreeShapeBase, m_tazuData, zvUint8*),
                                                         zvReflect::END_OF_MEMBERS};
    // The child shape is held through an embedded container. Finding it takes the offset of
    // m_child in this class plus the offset of m_childShape in zvpSingleShapeContainer.
    constexpr Member s_zvpTazuBvTreeShapeMembers[] = {ZV_TRACKED(zvpTazuBvTreeShape, m_child, zvpSingleShapeContainer),
                                                      zvReflect::END_OF_MEMBERS};
    // Both arrays hold small integers, 16-bit and 8-bit, so their storage has no pointers in it.
    // The entries are needed for the two storage blocks themselves.
    constexpr Member s_zvpConvexVerticesConnectivityMembers[] = {
        ZV_TRACKED(zvpConvexVerticesConnectivity, m_vertexIndices, zvArray<zvUint16, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpConvexVerticesConnectivity, m_numVerticesPerFace, zvArray<zvUint8, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The two arrays are part of the shape, whereas the connectivity is a separate object behind a
    // pointer, with its own row and zvReferencedObject as its parent. Its index arrays are
    // therefore listed there and not here.
    constexpr Member s_zvpConvexVerticesShapeMembers[] = {
        ZV_TRACKED(zvpConvexVerticesShape, m_rotatedVertices,
                   zvArray<zvFourTransposedPoints, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpConvexVerticesShape, m_planeEquations, zvArray<zvVector4f, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpConvexVerticesShape, m_connectivity, zvpConvexVerticesConnectivity*), zvReflect::END_OF_MEMBERS};
    // zvpConvexTransformShape and zvpConvexTranslateShape have rows without tables and name this
    // class as parent. If the entry were dropped here, the child shape would be missing from the
    // description of both.
    constexpr Member s_zvpConvexTransformShapeBaseMembers[] = {
        ZV_TRACKED(zvpConvexTransformShapeBase, m_childShape, zvpSingleShapeContainer), zvReflect::END_OF_MEMBERS};
    // The const is part of the element type and has to be spelled: in C++ an array template over
    // const zvpConvexShape* is a different type from one over zvpConvexShape*. The children are
    // bare pointers here, without the ChildInfo record that zvpListShape uses.
    constexpr Member s_zvpConvexListShapeMembers[] = {
        ZV_TRACKED(zvpConvexListShape, m_childShapes, zvArray<const zvpConvexShape*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Three pointers with different targets: vectors, a shape collection object and 32-bit keys.
    // For the vectors and the keys the entry gives no length.
    constexpr Member s_zvpConvexPieceShapeMembers[] = {
        ZV_TRACKED(zvpConvexPieceShape, m_vertices, zvVector4f*),
        ZV_TRACKED(zvpConvexPieceShape, m_displayMesh, zvpShapeCollection*),
        ZV_TRACKED(zvpConvexPieceShape, m_displayShapeKeys, zvUint32*), zvReflect::END_OF_MEMBERS};
    // The two shapes are held differently. The bounding shape is a direct pointer, while the child
    // sits in an embedded container, so it is found through the row of zvpSingleShapeContainer.
    constexpr Member s_zvpBvShapeMembers[] = {ZV_TRACKED(zvpBvShape, m_boundingVolumeShape, zvpShape*),
                                              ZV_TRACKED(zvpBvShape, m_childShape, zvpSingleShapeContainer),
                                              zvReflect::END_OF_MEMBERS};
    // zvpMultiRayShape::Ray has a plain row, so the storage of the array is the end of the path. A
    // pointer added to Ray would call for a member table and a classRow in place of the plain one.
    constexpr Member s_zvpMultiRayShapeMembers[] = {
        ZV_TRACKED(zvpMultiRayShape, m_rays, zvArray<zvpMultiRayShape::Ray, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The same embedded container as in zvpConvexTransformShapeBase, but this class comes directly
    // under zvpShape in the parent chain and so cannot take the entry from there.
    constexpr Member s_zvpTransformShapeMembers[] = {
        ZV_TRACKED(zvpTransformShape, m_childShape, zvpSingleShapeContainer), zvReflect::END_OF_MEMBERS};
    // The single-ray input has a filter pointer of the same name. Both rows have a null parent, so
    // the entry stands in each table with the offset of its own class.
    constexpr Member s_zvpShapeRayBundleCastInputMembers[] = {
        ZV_TRACKED(zvpShapeRayBundleCastInput, m_rayShapeCollectionFilter, zvpRayShapeCollectionFilter*),
        zvReflect::END_OF_MEMBERS};
    // Embedded by value in zvpSimpleWorldRayCaster, zvpWorldRayCaster and zvpShapeRayCastCommand.
    // A pointer member added to this class should be entered here once, and the three users then
    // have it through this row.
    constexpr Member s_zvpShapeRayCastInputMembers[] = {
        ZV_TRACKED(zvpShapeRayCastInput, m_rayShapeCollectionFilter, zvpRayShapeCollectionFilter*),
        ZV_TRACKED(zvpShapeRayCastInput, m_collidable, zvpCollidable*), zvReflect::END_OF_MEMBERS};
    // Embedded in the tree, convex transform, bounding volume and transform shapes. Their tables
    // name the container and not the shape, so the child pointers of these four classes all depend
    // on this one entry.
    constexpr Member s_zvpSingleShapeContainerMembers[] = {ZV_TRACKED(zvpSingleShapeContainer, m_childShape, zvpShape*),
                                                           zvReflect::END_OF_MEMBERS};
    // The two arrays differ in depth. The elements of m_childShapeNames are string objects that
    // refer to characters of their own, while the transforms are stored directly in the array's
    // storage.
    constexpr Member s_zvpShapeInfoMembers[] = {
        ZV_TRACKED(zvpShapeInfo, m_shape, zvpShape*),
        ZV_TRACKED(zvpShapeInfo, m_childShapeNames, zvArray<zvStringPtr, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpShapeInfo, m_childTransforms, zvArray<zvTransformf, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    // The detector's pointers name the pair and the step's context it works in.
    constexpr Member s_boxBoxMembers[] = {ZV_TRACKED(zvpBoxBoxCollisionDetection, m_bodyA, zvpCdBody*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_bodyB, zvpCdBody*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_env, zvpProcessCollisionInput*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_contactMgr, zvpContactMgr*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_result, zvpProcessCollisionOutput*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_transformA, zvTransformf*),
                                          ZV_TRACKED(zvpBoxBoxCollisionDetection, m_transformB, zvTransformf*),
                                          zvReflect::END_OF_MEMBERS};

    // Being constexpr, the array forces all its helper calls to run during compilation, so a type
    // or member that no longer exists stops the build. The member tables have static storage,
    // which lets a constant row refer to them. classRow takes the table as a plain Member array,
    // so its signature does not check that table and type belong together; name, type, table and
    // parent must be kept in step by hand. A type goes in as plainRow when it has no pointers to
    // list.
    constexpr ClassDef s_rows[] = {
        classRow<zvpCdBody>("zvpCdBody", s_zvpCdBodyMembers, ZV_NULL),
        plainRow<zvpCdPoint>("zvpCdPoint"),
        classRow<zvpCollidable>("zvpCollidable", s_zvpCollidableMembers, "zvpCdBody"),
        plainRow<zvpCollidable::ForceCollideOntoPpuReasons>("zvpCollidable::ForceCollideOntoPpuReasons"),
        classRow<zvpCollidable::BoundingVolumeData>("zvpCollidable::BoundingVolumeData",
                                                    s_zvpCollidableBoundingVolumeDataMembers, ZV_NULL),
        classRow<zvpBvCompressedMeshAgent>("zvpBvCompressedMeshAgent", "zvpBoxCastTreeAgent<zvpBvCompressedMeshAgent>"),
        classRow<zvpBvTreeAgent>("zvpBvTreeAgent", s_zvpBvTreeAgentMembers, "zvpCollisionAgent"),
        classRow<zvpBvTreeAgent::zvpBvAgentEntryInfo>("zvpBvTreeAgent::zvpBvAgentEntryInfo",
                                                      s_zvpBvTreeAgentzvpBvAgentEntryInfoMembers, ZV_NULL),
        classRow<zvpBvTreeAgent::LinearCastAabbCastCollector>("zvpBvTreeAgent::LinearCastAabbCastCollector",
                                                              s_zvpBvTreeAgentLinearCastAabbCastCollectorMembers,
                                                              "zvpAabbCastCollector"),
        classRow<zvpTazuAgent>("zvpTazuAgent", "zvpBvTreeAgent"),
        classRow<zvpStaticCompoundAgent>("zvpStaticCompoundAgent", "zvpBoxCastTreeAgent<zvpStaticCompoundAgent>"),
        classRow<zvpBvTreeStreamAgent>("zvpBvTreeStreamAgent", s_zvpBvTreeStreamAgentMembers, "zvpCollisionAgent"),
        classRow<zvpListAgent>("zvpListAgent", s_zvpListAgentMembers, "zvpCollisionAgent"),
        classRow<zvpShapeCollectionAgent>("zvpShapeCollectionAgent", s_zvpShapeCollectionAgentMembers,
                                          "zvpCollisionAgent"),
        classRow<zvpShapeCollectionAgent::KeyAgentPair>("zvpShapeCollectionAgent::KeyAgentPair",
                                                        s_zvpShapeCollectionAgentKeyAgentPairMembers, ZV_NULL),
        classRow<zvpContactMgr>("zvpContactMgr", "zvReferencedObject"),
        plainRow<zvpContactMgr::Type>("zvpContactMgr::Type"),
        classRow<zvpBoxBoxAgent>("zvpBoxBoxAgent", "zvpIterativeLinearCastAgent"),
        classRow<zvpCapsuleCapsuleAgent>("zvpCapsuleCapsuleAgent", "zvpStatelessPairAgent<zvpCapsuleCapsuleAgent"),
        classRow<zvpCapsuleTriangleAgent>("zvpCapsuleTriangleAgent", "zvpSimplePairAgent<zvpCapsuleTriangleAgent"),
        plainRow<zvpCapsuleTriangleAgent::ClosestPointResult>("zvpCapsuleTriangleAgent::ClosestPointResult"),
        classRow<zvpGskBaseAgent>("zvpGskBaseAgent", "zvpIterativeLinearCastAgent"),
        classRow<zvpGskfAgent>("zvpGskfAgent", "zvpGskBaseAgent"),
        classRow<zvpPredGskfAgent>("zvpPredGskfAgent", "zvpGskfAgent"),
        classRow<zvpSphereBoxAgent>("zvpSphereBoxAgent", "zvpSinglePointAgent<zvpSphereBoxAgent>"),
        classRow<zvpSphereCapsuleAgent>("zvpSphereCapsuleAgent", "zvpSinglePointAgent<zvpSphereCapsuleAgent>"),
        plainRow<zvpSphereCapsuleAgent::ClosestPointResult>("zvpSphereCapsuleAgent::ClosestPointResult"),
        classRow<zvpSphereSphereAgent>("zvpSphereSphereAgent", "zvpSinglePointAgent<zvpSphereSphereAgent>"),
        classRow<zvpSphereTriangleAgent>("zvpSphereTriangleAgent", "zvpSimplePairAgent<zvpSphereTriangleAgent"),
        plainRow<zvpSphereTriangleAgent::ClosestPointResult>("zvpSphereTriangleAgent::ClosestPointResult"),
        classRow<zvpConvexListAgent>("zvpConvexListAgent", s_zvpConvexListAgentMembers, "zvpPredGskfAgent"),
        classRow<zvpConvexListAgent::StreamData>("zvpConvexListAgent::StreamData",
                                                 s_zvpConvexListAgentStreamDataMembers, ZV_NULL),
        classRow<zvpProcessCollisionOutputBackup>("zvpProcessCollisionOutputBackup",
                                                  s_zvpProcessCollisionOutputBackupMembers, ZV_NULL),
        classRow<zvpMapPointsToSubShapeContactMgr>("zvpMapPointsToSubShapeContactMgr",
                                                   s_zvpMapPointsToSubShapeContactMgrMembers, "zvpContactMgr"),
        classRow<zvpMultiSphereAgent>("zvpMultiSphereAgent", s_zvpMultiSphereAgentMembers, "zvpCollisionAgent"),
        classRow<zvpMultiSphereAgent::KeyAgentPair>("zvpMultiSphereAgent::KeyAgentPair",
                                                    s_zvpMultiSphereAgentKeyAgentPairMembers, ZV_NULL),
        classRow<zvpMultiSphereTriangleAgent>("zvpMultiSphereTriangleAgent",
                                              "zvpSimplePairAgent<zvpMultiSphereTriangleAgent"),
        classRow<zvpHeightFieldAgent>("zvpHeightFieldAgent", s_zvpHeightFieldAgentMembers, "zvpCollisionAgent"),
        classRow<zvpBvAgent>("zvpBvAgent", s_zvpBvAgentMembers, "zvpCollisionAgent"),
        classRow<zvpPhantomAgent>("zvpPhantomAgent", s_zvpPhantomAgentMembers, "zvpCollisionAgent"),
        classRow<zvpTransformAgent>("zvpTransformAgent", s_zvpTransformAgentMembers, "zvpCollisionAgent"),
        classRow<zvpCdBodyPairCollector>("zvpCdBodyPairCollector", ZV_NULL),
        classRow<zvpCdPointCollector>("zvpCdPointCollector", ZV_NULL),
        classRow<zvpLinearCastCollisionInput>("zvpLinearCastCollisionInput", s_zvpLinearCastCollisionInputMembers,
                                              "zvpCollisionInput"),
        classRow<zvpIterativeLinearCastAgent>("zvpIterativeLinearCastAgent", "zvpCollisionAgent"),
        classRow<zvpNullAgent>("zvpNullAgent", "zvpCollisionAgent"),
        classRow<zvpSymmetricAgentFlipCollector>("zvpSymmetricAgentFlipCollector", "zvpCdPointCollector"),
        classRow<zvpSymmetricAgentFlipCastCollector>("zvpSymmetricAgentFlipCastCollector", "zvpCdPointCollector"),
        classRow<zvpSymmetricAgentFlipBodyCollector>("zvpSymmetricAgentFlipBodyCollector", "zvpCdBodyPairCollector"),
        classRow<zvpCollisionAgent>("zvpCollisionAgent", s_zvpCollisionAgentMembers, "zvReferencedObject"),
        plainRow<zvpCollisionAgentConfig>("zvpCollisionAgentConfig"),
        classRow<zvpCollisionInput>("zvpCollisionInput", s_zvpCollisionInputMembers, ZV_NULL),
        plainRow<zvpCollisionInput::Aabb32Info>("zvpCollisionInput::Aabb32Info"),
        plainRow<zvpCollisionQualityInfo>("zvpCollisionQualityInfo"),
        plainRow<zvpProcessCdPoint>("zvpProcessCdPoint"),
        classRow<zvpProcessCollisionData>("zvpProcessCollisionData", s_zvpProcessCollisionDataMembers, ZV_NULL),
        plainRow<zvpProcessCollisionData::ToiInfo>("zvpProcessCollisionData::ToiInfo"),
        classRow<zvpProcessCollisionInput>("zvpProcessCollisionInput", s_zvpProcessCollisionInputMembers,
                                           "zvpCollisionInput"),
        classRow<zvpProcessCollisionOutput>("zvpProcessCollisionOutput", s_zvpProcessCollisionOutputMembers,
                                            "zvpProcessCollisionData"),
        classRow<zvpProcessCollisionOutput::ContactRef>("zvpProcessCollisionOutput::ContactRef",
                                                        s_zvpProcessCollisionOutputContactRefMembers, ZV_NULL),
        classRow<zvpProcessCollisionOutput::PotentialInfo>("zvpProcessCollisionOutput::PotentialInfo",
                                                           s_zvpProcessCollisionOutputPotentialInfoMembers, ZV_NULL),
        plainRow<zvpCapsuleTriangleCache3>("zvpCapsuleTriangleCache3"),
        plainRow<zvpAgent1nMachineEntry>("zvpAgent1nMachineEntry"),
        plainRow<zvpAgent1nMachinePaddedEntry>("zvpAgent1nMachinePaddedEntry"),
        plainRow<zvpAgent1nMachineTimEntry>("zvpAgent1nMachineTimEntry"),
        classRow<zvpAgent1nMachine_VisitorInput>("zvpAgent1nMachine_VisitorInput",
                                                 s_zvpAgent1nMachine_VisitorInputMembers, ZV_NULL),
        zvReflect::scanLayout<zvpAgent1nSector>("zvpAgent1nSector", s_scope, ZV_NULL, false),
        classRow<zvpAgent1nTrack>("zvpAgent1nTrack", s_zvpAgent1nTrackMembers, ZV_NULL),
        classRow<zvpCpuDoubleContainerIterator>("zvpCpuDoubleContainerIterator", ZV_NULL),
        classRow<zvpCpuSingleContainerIterator>("zvpCpuSingleContainerIterator", ZV_NULL),
        classRow<zvpMidphaseAgentData>("zvpMidphaseAgentData", s_zvpMidphaseAgentDataMembers, ZV_NULL),
        plainRow<zvpAgentNnMachinePaddedEntry>("zvpAgentNnMachinePaddedEntry"),
        plainRow<zvpAgentNnMachineTimEntry>("zvpAgentNnMachineTimEntry"),
        classRow<zvpAgentNnEntry>("zvpAgentNnEntry", s_zvpAgentNnEntryMembers, "zvpAgentEntry"),
        zvReflect::scanLayout<zvpAgentNnSector>("zvpAgentNnSector", s_scope, ZV_NULL, false),
        classRow<zvpAgentNnTrack>("zvpAgentNnTrack", s_zvpAgentNnTrackMembers, ZV_NULL),
        plainRow<zvpAgentNnTrackType>("zvpAgentNnTrackType"),
        classRow<zvpLinkedCollidable>("zvpLinkedCollidable", s_zvpLinkedCollidableMembers, "zvpCollidable"),
        classRow<zvpLinkedCollidable::CollisionEntry>("zvpLinkedCollidable::CollisionEntry",
                                                      s_zvpLinkedCollidableCollisionEntryMembers, ZV_NULL),
        plainRow<zvpAgentEntry>("zvpAgentEntry"),
        classRow<zvpAgent3Input>("zvpAgent3Input", s_zvpAgent3InputMembers, ZV_NULL),
        plainRow<zvpAgent3ProcessInput>("zvpAgent3ProcessInput"),
        plainRow<zvAgent3::StreamCommand>("zvAgent3::StreamCommand"),
        plainRow<zvpFeatureContactPoint>("zvpFeatureContactPoint"),
        plainRow<zvpBoxBoxManifold>("zvpBoxBoxManifold"),
        classRow<zvp3AxisSweep>("zvp3AxisSweep", s_zvp3AxisSweepMembers, "zvpBroadPhase"),
        plainRow<zvp3AxisSweep::zvpBpMarkerUse>("zvp3AxisSweep::zvpBpMarkerUse"),
        plainRow<zvp3AxisSweep::zvpBpQuerySingleType>("zvp3AxisSweep::zvpBpQuerySingleType"),
        classRow<zvp3AxisSweep::zvpBpMarker>("zvp3AxisSweep::zvpBpMarker", s_zvp3AxisSweepzvpBpMarkerMembers, ZV_NULL),
        classRow<zvp3AxisSweep::zvpBpNode>("zvp3AxisSweep::zvpBpNode", s_zvp3AxisSweepzvpBpNodeMembers, ZV_NULL),
        plainRow<zvp3AxisSweep::zvpBpEndPoint>("zvp3AxisSweep::zvpBpEndPoint"),
        classRow<zvp3AxisSweep::zvpBpAxis>("zvp3AxisSweep::zvpBpAxis", s_zvp3AxisSweepzvpBpAxisMembers, ZV_NULL),
        classRow<zvpBroadPhase>("zvpBroadPhase", s_zvpBroadPhaseMembers, "zvReferencedObject"),
        plainRow<zvpBroadPhase::BroadPhaseType>("zvpBroadPhase::BroadPhaseType"),
        plainRow<zvpBroadPhase::Capabilities>("zvpBroadPhase::Capabilities"),
        classRow<zvpBroadPhase::zvpCastRayInput>("zvpBroadPhase::zvpCastRayInput",
                                                 s_zvpBroadPhasezvpCastRayInputMembers, ZV_NULL),
        classRow<zvpBroadPhase::zvpCastAabbInput>("zvpBroadPhase::zvpCastAabbInput",
                                                  s_zvpBroadPhasezvpCastAabbInputMembers, ZV_NULL),
        plainRow<zvpBroadPhaseHandle>("zvpBroadPhaseHandle"),
        classRow<zvpBroadPhaseHandlePair>("zvpBroadPhaseHandlePair", s_zvpBroadPhaseHandlePairMembers, ZV_NULL),
        classRow<zvpNullBroadPhaseListener>("zvpNullBroadPhaseListener", "zvReferencedObject"),
        classRow<zvpTypedBroadPhaseDispatcher>("zvpTypedBroadPhaseDispatcher", s_zvpTypedBroadPhaseDispatcherMembers,
                                               ZV_NULL),
        plainRow<zvpTypedBroadPhaseHandle>("zvpTypedBroadPhaseHandle"),
        plainRow<zvpTypedBroadPhaseHandlePair>("zvpTypedBroadPhaseHandlePair"),
        classRow<zvpContactMgrFactory>("zvpContactMgrFactory", "zvReferencedObject"),
        classRow<zvpNullContactMgr>("zvpNullContactMgr", "zvpContactMgr"),
        classRow<zvpNullContactMgrFactory>("zvpNullContactMgrFactory", "zvpContactMgrFactory"),
        plainRow<zvpAgentRegisterUtil>("zvpAgentRegisterUtil"),
        classRow<zvpCollisionDispatcher>("zvpCollisionDispatcher", s_zvpCollisionDispatcherMembers,
                                         "zvReferencedObject"),
        plainRow<zvpCollisionDispatcher::CollisionQualityLevel>("zvpCollisionDispatcher::CollisionQualityLevel"),
        plainRow<zvpCollisionDispatcher::AgentFuncs>("zvpCollisionDispatcher::AgentFuncs"),
        plainRow<zvpCollisionDispatcher::Agent3Funcs>("zvpCollisionDispatcher::Agent3Funcs"),
        plainRow<zvpCollisionDispatcher::InitCollisionQualityInfo>("zvpCollisionDispatcher::InitCollisionQualityInfo"),
        plainRow<zvpCollisionDispatcher::ShapeInheritance>("zvpCollisionDispatcher::ShapeInheritance"),
        plainRow<zvpCollisionDispatcher::Agent3FuncsIntern>("zvpCollisionDispatcher::Agent3FuncsIntern"),
        plainRow<zvpCollisionDispatcher::DebugEntry>("zvpCollisionDispatcher::DebugEntry"),
        classRow<zvpDefaultConvexListFilter>("zvpDefaultConvexListFilter", "zvpConvexListFilter"),
        classRow<zvpGroupFilter>("zvpGroupFilter", "zvpCollisionFilter"),
        classRow<zvpCollisionFilterList>("zvpCollisionFilterList", s_zvpCollisionFilterListMembers,
                                         "zvpCollisionFilter"),
        classRow<zvpNullCollisionFilter>("zvpNullCollisionFilter", "zvpCollisionFilter"),
        classRow<zvpCollisionFilter>("zvpCollisionFilter", "zvReferencedObject"),
        plainRow<zvpCollisionFilter::zvpFilterType>("zvpCollisionFilter::zvpFilterType"),
        classRow<zvpConvexListFilter>("zvpConvexListFilter", "zvReferencedObject"),
        plainRow<zvpConvexListFilter::ConvexListCollisionType>("zvpConvexListFilter::ConvexListCollisionType"),
        plainRow<zvpLinearCastInput>("zvpLinearCastInput"),
        classRow<zvpSimpleWorldRayCaster>("zvpSimpleWorldRayCaster", s_zvpSimpleWorldRayCasterMembers,
                                          "zvpBroadPhaseCastCollector"),
        classRow<zvpWorldLinearCaster>("zvpWorldLinearCaster", s_zvpWorldLinearCasterMembers,
                                       "zvpBroadPhaseCastCollector"),
        plainRow<zvpWorldRayCastInput>("zvpWorldRayCastInput"),
        classRow<zvpWorldRayCastOutput>("zvpWorldRayCastOutput", s_zvpWorldRayCastOutputMembers,
                                        "zvpShapeRayCastOutput"),
        classRow<zvpWorldRayCaster>("zvpWorldRayCaster", s_zvpWorldRayCasterMembers, "zvpBroadPhaseCastCollector"),
        classRow<zvpFlagCdBodyPairCollector>("zvpFlagCdBodyPairCollector", "zvpCdBodyPairCollector"),
        classRow<zvpClosestCdPointCollector>("zvpClosestCdPointCollector", s_zvpClosestCdPointCollectorMembers,
                                             "zvpCdPointCollector"),
        classRow<zvpRootCdPoint>("zvpRootCdPoint", s_zvpRootCdPointMembers, ZV_NULL),
        classRow<zvpSimpleClosestContactCollector>("zvpSimpleClosestContactCollector", "zvpCdPointCollector"),
        classRow<zvpClosestRayHitCollector>("zvpClosestRayHitCollector", s_zvpClosestRayHitCollectorMembers,
                                            "zvpRayHitCollector"),
        plainRow<zvpCollisionQueryJobHeader>("zvpCollisionQueryJobHeader"),
        classRow<zvpCollisionQueryJob>("zvpCollisionQueryJob", s_zvpCollisionQueryJobMembers, "zvJob"),
        classRow<zvpPairLinearCastCommand>("zvpPairLinearCastCommand", s_zvpPairLinearCastCommandMembers, ZV_NULL),
        classRow<zvpPairLinearCastJob>("zvpPairLinearCastJob", s_zvpPairLinearCastJobMembers, "zvpCollisionQueryJob"),
        classRow<zvpWorldLinearCastCommand>("zvpWorldLinearCastCommand", s_zvpWorldLinearCastCommandMembers, ZV_NULL),
        classRow<zvpWorldLinearCastJob>("zvpWorldLinearCastJob", s_zvpWorldLinearCastJobMembers,
                                        "zvpCollisionQueryJob"),
        classRow<zvpWorldGetClosestPointsCommand>("zvpWorldGetClosestPointsCommand",
                                                  s_zvpWorldGetClosestPointsCommandMembers, ZV_NULL),
        classRow<zvpWorldGetClosestPointsJob>("zvpWorldGetClosestPointsJob", s_zvpWorldGetClosestPointsJobMembers,
                                              "zvpCollisionQueryJob"),
        classRow<zvpShapeRayCastCommand>("zvpShapeRayCastCommand", s_zvpShapeRayCastCommandMembers, ZV_NULL),
        classRow<zvpShapeRayCastJob>("zvpShapeRayCastJob", s_zvpShapeRayCastJobMembers, "zvpCollisionQueryJob"),
        classRow<zvpWorldRayCastCommand>("zvpWorldRayCastCommand", s_zvpWorldRayCastCommandMembers, ZV_NULL),
        classRow<zvpWorldRayCastJob>("zvpWorldRayCastJob", s_zvpWorldRayCastJobMembers, "zvpCollisionQueryJob"),
        classRow<zvpListShape>("zvpListShape", s_zvpListShapeMembers, "zvpShapeCollection"),
        plainRow<zvpListShape::ListShapeFlags>("zvpListShape::ListShapeFlags"),
        classRow<zvpListShape::ChildInfo>("zvpListShape::ChildInfo", s_zvpListShapeChildInfoMembers, ZV_NULL),
        plainRow<zvpMeshMaterial>("zvpMeshMaterial"),
        classRow<zvpNamedMeshMaterial>("zvpNamedMeshMaterial", s_zvpNamedMeshMaterialMembers, "zvpMeshMaterial"),
        classRow<zvpShapeCollection>("zvpShapeCollection", "zvpShape"),
        plainRow<zvpShapeCollection::CollectionType>("zvpShapeCollection::CollectionType"),
        classRow<zvpRemoveTerminalsTazuModifier>("zvpRemoveTerminalsTazuModifier",
                                                 s_zvpRemoveTerminalsTazuModifierMembers, "zvReferencedObject"),
        classRow<zvpRemoveTerminalsTazuModifier2>("zvpRemoveTerminalsTazuModifier2",
                                                  s_zvpRemoveTerminalsTazuModifier2Members,
                                                  "zvpRemoveTerminalsTazuModifier"),
        classRow<zvTazuBvTreeShapeBase>("zvTazuBvTreeShapeBase", s_zvTazuBvTreeShapeBaseMembers, "zvpBvTreeShape"),
        classRow<zvpTazuBvTreeShape>("zvpTazuBvTreeShape", s_zvpTazuBvTreeShapeMembers, "zvTazuBvTreeShapeBase"),
        plainRow<zvpTazuCompilerInput>("zvpTazuCompilerInput"),
        plainRow<zvpTazuUtility>("zvpTazuUtility"),
        classRow<zvpBvTreeShape>("zvpBvTreeShape", "zvpShape"),
        plainRow<zvpBvTreeShape::BvTreeType>("zvpBvTreeShape::BvTreeType"),
        classRow<zvpBoxShape>("zvpBoxShape", "zvpConvexShape"),
        classRow<zvpCapsuleShape>("zvpCapsuleShape", "zvpConvexShape"),
        plainRow<zvpCapsuleShape::RayHitType>("zvpCapsuleShape::RayHitType"),
        classRow<zvpConvexTransformShape>("zvpConvexTransformShape", "zvpConvexTransformShapeBase"),
        classRow<zvpConvexTranslateShape>("zvpConvexTranslateShape", "zvpConvexTransformShapeBase"),
        classRow<zvpConvexVerticesConnectivity>("zvpConvexVerticesConnectivity", s_zvpConvexVerticesConnectivityMembers,
                                                "zvReferencedObject"),
        classRow<zvpConvexVerticesShape>("zvpConvexVerticesShape", s_zvpConvexVerticesShapeMembers, "zvpConvexShape"),
        classRow<zvpCylinderShape>("zvpCylinderShape", "zvpConvexShape"),
        plainRow<zvpCylinderShape::VertexIdEncoding>("zvpCylinderShape::VertexIdEncoding"),
        classRow<zvpSphereShape>("zvpSphereShape", "zvpConvexShape"),
        classRow<zvpTriangleShape>("zvpTriangleShape", "zvpConvexShape"),
        classRow<zvpConvexShape>("zvpConvexShape", "zvpSphereRepShape"),
        plainRow<zvpConvexShape::WeldResult>("zvpConvexShape::WeldResult"),
        classRow<zvpConvexTransformShapeBase>("zvpConvexTransformShapeBase", s_zvpConvexTransformShapeBaseMembers,
                                              "zvpConvexShape"),
        classRow<zvpConvexListShape>("zvpConvexListShape", s_zvpConvexListShapeMembers, "zvpConvexShape"),
        classRow<zvpConvexPieceShape>("zvpConvexPieceShape", s_zvpConvexPieceShapeMembers, "zvpConvexShape"),
        classRow<zvpMultiSphereShape>("zvpMultiSphereShape", "zvpSphereRepShape"),
        plainRow<zvpSampledHeightFieldBaseCinfo>("zvpSampledHeightFieldBaseCinfo"),
        classRow<zvpSphereRepShape>("zvpSphereRepShape", "zvpShape"),
        classRow<zvpBvShape>("zvpBvShape", s_zvpBvShapeMembers, "zvpShape"),
        classRow<zvpMultiRayShape>("zvpMultiRayShape", s_zvpMultiRayShapeMembers, "zvpShape"),
        plainRow<zvpMultiRayShape::Ray>("zvpMultiRayShape::Ray"),
        classRow<zvpPhantomCallbackShape>("zvpPhantomCallbackShape", "zvpShape"),
        classRow<zvpTransformShape>("zvpTransformShape", s_zvpTransformShapeMembers, "zvpShape"),
        classRow<zvpAabbCastCollector>("zvpAabbCastCollector", ZV_NULL),
        classRow<zvpShapeRayBundleCastInput>("zvpShapeRayBundleCastInput", s_zvpShapeRayBundleCastInputMembers,
                                             ZV_NULL),
        plainRow<zvpShapeRayCastCollectorOutput>("zvpShapeRayCastCollectorOutput"),
        classRow<zvpShapeRayCastInput>("zvpShapeRayCastInput", s_zvpShapeRayCastInputMembers, ZV_NULL),
        plainRow<zvpShapeRayCastOutput>("zvpShapeRayCastOutput"),
        plainRow<zvpShapeRayBundleCastOutput>("zvpShapeRayBundleCastOutput"),
        classRow<zvpShape>("zvpShape", "zvpShapeBase"),
        plainRow<zvpShape::CalcSizeForSpuInput>("zvpShape::CalcSizeForSpuInput"),
        plainRow<zvpShapeKeyPair>("zvpShapeKeyPair"),
        classRow<zvpShapeBase>("zvpShapeBase", "zvcdShape"),
        plainRow<zvpShapeBufferStorage>("zvpShapeBufferStorage"),
        classRow<zvpShapeContainer>("zvpShapeContainer", ZV_NULL),
        plainRow<zvpShapeContainer::ReferencePolicy>("zvpShapeContainer::ReferencePolicy"),
        classRow<zvpSingleShapeContainer>("zvpSingleShapeContainer", s_zvpSingleShapeContainerMembers,
                                          "zvpShapeContainer"),
        plainRow<Holder>("zvpShapeDepthUtil"),
        classRow<zvpShapeInfo>("zvpShapeInfo", s_zvpShapeInfoMembers, "zvReferencedObject"),
        plainRow<zvpWeldingUtility>("zvpWeldingUtility"),
        plainRow<zvpWeldingUtility::WeldingType>("zvpWeldingUtility::WeldingType"),
        plainRow<zvpWeldingUtility::SectorType>("zvpWeldingUtility::SectorType"),
        plainRow<zvpWeldingUtility::NumAngles>("zvpWeldingUtility::NumAngles"),
        plainRow<zvpWeldingUtility::SinCosTableEntry>("zvpWeldingUtility::SinCosTableEntry"),
        plainRow<zvpFeatureOutput>("zvpFeatureOutput"),
        plainRow<Holder>("zvpCollideTriangleUtil"),
        plainRow<zvpCollideTriangleUtil::ClosestPointTriangleStatus>(
            "zvpCollideTriangleUtil::ClosestPointTriangleStatus"),
        plainRow<zvpCollideTriangleUtil::ClosestPointTriangleCache>(
            "zvpCollideTriangleUtil::ClosestPointTriangleCache"),
        plainRow<zvpCollideTriangleUtil::ClosestPointTriangleResult>(
            "zvpCollideTriangleUtil::ClosestPointTriangleResult"),
        plainRow<zvpCollideTriangleUtil::PointTriangleDistanceCache>(
            "zvpCollideTriangleUtil::PointTriangleDistanceCache"),
        zvReflect::classLayout<zvpBoxBoxCollisionDetection>("zvpBoxBoxCollisionDetection", s_clientScope,
                                                            s_boxBoxMembers, ZV_NULL, false),
    };
    // Sized from s_rows, so adding a row adds its node without a second number to maintain. The
    // nodes are not const, unlike the rows, and have static storage, so they still exist after the
    // registration call has returned.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The names above are in an unnamed namespace, so common ones such as s_rows, s_nodes and Holder
// cannot clash with those of another source file. This unit is the point where the tables are put
// to use.
ZV_REGISTRATION_UNIT(zvRigidsimCollideTrackerLayoutsCollide, 205)
{
    // Nodes come first and rows second. The two arrays have equal length because the first is
    // sized from the second, so there is a node for each row.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
