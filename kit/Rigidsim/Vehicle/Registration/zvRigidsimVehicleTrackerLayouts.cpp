// Memory-tracker layouts of the vehicle kit, scope "zvpVehicle", in link
// order: plain types are TYPE_BASIC, classes list their pointer-bearing
// members only. Sizes, alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Rigidsim/Vehicle/AeroDynamics/Default/zvpVehicleDefaultAerodynamics.h>
#include <Rigidsim/Vehicle/Brake/Default/zvpVehicleDefaultBrake.h>
#include <Rigidsim/Vehicle/DriverInput/Default/zvpVehicleDefaultAnalogDriverInput.h>
#include <Rigidsim/Vehicle/Engine/Default/zvpVehicleDefaultEngine.h>
#include <Rigidsim/Vehicle/Manager/LinearCastBatchingManager/zvpVehicleLinearCastBatchingManager.h>
#include <Rigidsim/Vehicle/Manager/MultithreadedVehicleManager/zvpMultithreadedVehicleManager.h>
#include <Rigidsim/Vehicle/Manager/RayCastBatchingManager/zvpVehicleRayCastBatchingManager.h>
#include <Rigidsim/Vehicle/Simulation/Default/zvpVehicleDefaultSimulation.h>
#include <Rigidsim/Vehicle/Simulation/PerWheel/zvpVehiclePerWheelSimulation.h>
#include <Rigidsim/Vehicle/Steering/Ackerman/zvpVehicleSteeringAckerman.h>
#include <Rigidsim/Vehicle/Steering/Default/zvpVehicleDefaultSteering.h>
#include <Rigidsim/Vehicle/Suspension/Default/zvpVehicleDefaultSuspension.h>
#include <Rigidsim/Vehicle/Transmission/Default/zvpVehicleDefaultTransmission.h>
#include <Rigidsim/Vehicle/TyreMarks/zvpTyremarksInfo.h>
#include <Rigidsim/Vehicle/VelocityDamper/Default/zvpVehicleDefaultVelocityDamper.h>
#include <Rigidsim/Vehicle/WheelCollide/LinearCast/zvpVehicleLinearCastWheelCollide.h>
#include <Rigidsim/Vehicle/WheelCollide/RayCast/zvpVehicleRayCastWheelCollide.h>
#include <Rigidsim/Vehicle/zvpVehicleData.h>
#include <Rigidsim/Vehicle/zvpVehicleInstance.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // A row of the table handed to the tracker; the helpers further down build rows of this type
    // at compile time.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    // Passed to basicLayoutRow or classLayout for every row, so the scope is spelled once and the
    // row names leave it out.
    const char s_scope[] = "zvpVehicle";

    // The aliases shorten the nested types for the member lists and the row table. The name
    // strings in the rows still spell the full scoped name by hand, since an alias is known only
    // inside this namespace.
    typedef zvpVehicleBrake::WheelBreakingOutput BreakingOutput;
    typedef zvpVehicleLinearCastBatchingManager::LinearCastBatch LinearCastBatch;
    typedef zvpMultithreadedVehicleManager::VehicleCommandBatch CommandBatch;
    typedef zvpVehicleRayCastBatchingManager::RaycastBatch RaycastBatch;
    typedef zvpVehiclePerWheelSimulation::WheelData WheelData;
    typedef zvpVehicleSteering::SteeringAnglesOutput SteeringOutput;
    typedef zvpVehicleTransmission::TransmissionOutput TransmissionOutput;
    typedef zvpVehicleLinearCastWheelCollide::WheelState WheelState;
    typedef zvpVehicleWheelCollide::CollisionDetectionWheelOutput WheelOutput;
    // Used for the vehicle itself and also as a qualifier, as in Instance::WheelInfo below.
    typedef zvpVehicleInstance Instance;

    // A member list closes with END_OF_MEMBERS, so its length is one more than the number of
    // members: one member gives an array of two. The preprocessor splits the container type at the
    // comma between its template arguments, so ZV_TRACKED has to take the type as a variable
    // number of arguments.
    constexpr Member s_defaultBrakeMembers[] = {
        ZV_TRACKED(zvpVehicleDefaultBrake, m_wheelBrakingProperties,
                   zvArray<zvpVehicleDefaultBrake::WheelBrakingProperties, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both arrays are listed although they have room for 32 entries in place, because their type
    // also names a heap allocator.
    constexpr Member s_breakingOutputMembers[] = {
        ZV_TRACKED(BreakingOutput, m_brakingTorque, zvInplaceArray<zvReal, 32, zvContainerHeapAllocator>),
        ZV_TRACKED(BreakingOutput, m_isFixed, zvInplaceArray<zvBool, 32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Four raw pointers, one per buffer of the batch. The collidable buffer has no counterpart in
    // the ray batch further down, which has an index buffer instead.
    constexpr Member s_linearCastBatchMembers[] = {
        ZV_TRACKED(LinearCastBatch, m_collidableStorage, zvpCollidable*),
        ZV_TRACKED(LinearCastBatch, m_commandStorage, zvpPairLinearCastCommand*),
        ZV_TRACKED(LinearCastBatch, m_outputStorage, zvpRootCdPoint*),
        ZV_TRACKED(LinearCastBatch, m_jobHeaders, zvpCollisionQueryJobHeader*), zvReflect::END_OF_MEMBERS};
    // Start of a chain the tracker can follow by type: the batch points to commands, a command
    // points to its results, and the results point to the ground bodies. The three types each have
    // a row.
    constexpr Member s_commandBatchMembers[] = {ZV_TRACKED(CommandBatch, m_commandStorage, zvpVehicleCommand*),
                                                ZV_TRACKED(CommandBatch, m_outputStorage, zvpVehicleJobResults*),
                                                zvReflect::END_OF_MEMBERS};
    // The member is an array of two pointers held inside the results, so one entry with the type
    // "pointer, [2]" covers both.
    constexpr Member s_jobResultsMembers[] = {ZV_TRACKED(zvpVehicleJobResults, m_groundBodyPtr, zvpRigidBody* [2]),
                                              zvReflect::END_OF_MEMBERS};
    // The results a command points to have the same element type as the batch's m_outputStorage.
    constexpr Member s_commandMembers[] = {ZV_TRACKED(zvpVehicleCommand, m_jobResults, zvpVehicleJobResults*),
                                           zvReflect::END_OF_MEMBERS};
    // The vehicle array is a pointer to pointers, so its element type is zvpVehicleInstance* and
    // not the vehicle itself. The row for this job is built without the helpers, because it has a
    // parent but is not one of the components.
    constexpr Member s_integrateJobMembers[] = {
        ZV_TRACKED(zvpVehicleIntegrateJob, m_commandArray, zvpVehicleCommand*),
        ZV_TRACKED(zvpVehicleIntegrateJob, m_vehicleArrayPtr, zvpVehicleInstance**), zvReflect::END_OF_MEMBERS};
    // m_index is a buffer of bytes reached through a pointer, not a single number, which is why it
    // is listed here.
    constexpr Member s_raycastBatchMembers[] = {
        ZV_TRACKED(RaycastBatch, m_commandStorage, zvpShapeRayCastCommand*),
        ZV_TRACKED(RaycastBatch, m_outputStorage, zvpWorldRayCastOutput*), ZV_TRACKED(RaycastBatch, m_index, zvUint8*),
        ZV_TRACKED(RaycastBatch, m_jobHeaders, zvpCollisionQueryJobHeader*), zvReflect::END_OF_MEMBERS};
    // The vehicle array is declared in the base manager and listed just once. The batching and
    // multithreaded managers have no list of their own and reach this one through their parents:
    // zvpVehicleRayCastBatchingManager names zvpVehicleCastBatchingManager, which names
    // zvpVehicleManager.
    constexpr Member s_managerMembers[] = {
        ZV_TRACKED(zvpVehicleManager, m_registeredVehicles, zvArray<zvpVehicleInstance*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The friction status that the class also stores is left out here; the description is the part
    // reached through a pointer.
    constexpr Member s_defaultSimulationMembers[] = {
        ZV_TRACKED(zvpVehicleDefaultSimulation, m_frictionDescription, zvpVehicleFrictionDescription*),
        zvReflect::END_OF_MEMBERS};
    // The wheel array holds its elements by value, so what those elements point to is described by
    // the separate WheelData row.
    constexpr Member s_perWheelMembers[] = {
        ZV_TRACKED(zvpVehiclePerWheelSimulation, m_instance, zvpVehicleInstance*),
        ZV_TRACKED(zvpVehiclePerWheelSimulation, m_world, zvpWorld*),
        ZV_TRACKED(zvpVehiclePerWheelSimulation, m_wheelData,
                   zvArray<zvpVehiclePerWheelSimulation::WheelData, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_frictionData is a struct held by value, not a pointer. It is listed because it has a
    // pointer inside, the axle pointer that the load step in zvpVehicleReflection.cpp aims at the
    // wheel's own m_axle.
    constexpr Member s_wheelDataMembers[] = {ZV_TRACKED(WheelData, m_frictionData, zvpWheelFrictionConstraintData),
                                             ZV_TRACKED(WheelData, m_frictionConstraint, zvpConstraintInstance*),
                                             zvReflect::END_OF_MEMBERS};
    // This array and the one of the default steering are separate members with the same name.
    // Their common parent zvpVehicleSteering has a row without members, so each class has to list
    // its own.
    constexpr Member s_ackermanMembers[] = {
        ZV_TRACKED(zvpVehicleSteeringAckerman, m_doesWheelSteer, zvArray<zvBool, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Same shape as the Ackerman list, but ZV_TRACKED names a different class, so the two lists
    // cannot be shared even if they look alike.
    constexpr Member s_defaultSteeringMembers[] = {
        ZV_TRACKED(zvpVehicleDefaultSteering, m_doesWheelSteer, zvArray<zvBool, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // As in the brake output, the array has 32 entries in place and a heap allocator in its type,
    // so it counts as pointer-bearing.
    constexpr Member s_steeringOutputMembers[] = {
        ZV_TRACKED(SteeringOutput, m_wheelsSteeringAngle, zvInplaceArray<zvReal, 32, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Lists what this class adds. The inherited m_wheelParams is in the list of
    // zvpVehicleSuspension, which the row names as parent; repeating it here would describe the
    // same array twice.
    constexpr Member s_defaultSuspensionMembers[] = {
        ZV_TRACKED(zvpVehicleDefaultSuspension, m_wheelSpringParams,
                   zvArray<zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Unlike the steering, engine or brake base, this base class has an array of its own, so its
    // row needs a member list.
    constexpr Member s_suspensionMembers[] = {
        ZV_TRACKED(zvpVehicleSuspension, m_wheelParams,
                   zvArray<zvpVehicleSuspension::SuspensionWheelParameters, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Two arrays of different meaning and length: one is about gears, the other about wheels.
    constexpr Member s_defaultTransmissionMembers[] = {
        ZV_TRACKED(zvpVehicleDefaultTransmission, m_gearsRatio, zvArray<zvReal, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpVehicleDefaultTransmission, m_wheelsTorqueRatio, zvArray<zvReal, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The torque per wheel is a raw pointer here, whereas the brake and steering outputs use
    // arrays with room in place. The length is not part of the type.
    constexpr Member s_transmissionOutputMembers[] = {
        ZV_TRACKED(TransmissionOutput, m_wheelsTransmittedTorque, zvReal*), zvReflect::END_OF_MEMBERS};
    // The points are array elements held by value; zvpTyremarkPoint has a plain row because it
    // holds just two vectors.
    constexpr Member s_tyremarksWheelMembers[] = {
        ZV_TRACKED(zvpTyremarksWheel, m_tyremarkPoints, zvArray<zvpTyremarkPoint, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The elements are pointers, so each zvpTyremarksWheel is an allocation of its own with its
    // own row, not part of this array's memory.
    constexpr Member s_tyremarksInfoMembers[] = {
        ZV_TRACKED(zvpTyremarksInfo, m_tyremarksWheel, zvArray<zvpTyremarksWheel*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The listener is embedded by value, yet it is listed because it holds the chassis pointer;
    // its own row describes that pointer.
    constexpr Member s_linearCollideMembers[] = {
        ZV_TRACKED(zvpVehicleLinearCastWheelCollide, m_wheelStates,
                   zvArray<zvpVehicleLinearCastWheelCollide::WheelState, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpVehicleLinearCastWheelCollide, m_rejectChassisListener, zvpRejectChassisListener),
        zvReflect::END_OF_MEMBERS};
    // One phantom and one shape per wheel. The transform and the end point of the same struct hold
    // no pointers and are left out.
    constexpr Member s_wheelStateMembers[] = {ZV_TRACKED(WheelState, m_phantom, zvpAabbPhantom*),
                                              ZV_TRACKED(WheelState, m_shape, zvpShape*), zvReflect::END_OF_MEMBERS};
    // Here a single phantom serves the whole component, while the linear-cast version keeps one in
    // each wheel state.
    constexpr Member s_rayCollideMembers[] = {
        ZV_TRACKED(zvpVehicleRayCastWheelCollide, m_phantom, zvpAabbPhantom*),
        ZV_TRACKED(zvpVehicleRayCastWheelCollide, m_rejectRayChassisListener, zvpRejectChassisListener),
        zvReflect::END_OF_MEMBERS};
    // Used for a listener on its own and for the one embedded in either wheel-collide component.
    constexpr Member s_listenerMembers[] = {ZV_TRACKED(zvpRejectChassisListener, m_chassis, zvpCollidable*),
                                            zvReflect::END_OF_MEMBERS};
    // The contact body is the one pointer-bearing member; the rest of the output needs no entry.
    constexpr Member s_wheelOutputMembers[] = {ZV_TRACKED(WheelOutput, m_contactBody, zvpRigidBody*),
                                               zvReflect::END_OF_MEMBERS};
    // The second array has one small integer per axle, not per wheel; the elements are plain, but
    // the array itself points to memory.
    constexpr Member s_dataMembers[] = {
        ZV_TRACKED(zvpVehicleData, m_wheelParams,
                   zvArray<zvpVehicleData::WheelComponentParams, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpVehicleData, m_numWheelsPerAxle, zvArray<zvInt8, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The component pointers carry the type of the abstract part, such as zvpVehicleSteering*,
    // although the object behind one may be a derived class like zvpVehicleSteeringAckerman. The
    // derived class has its own row under its own name. A component added to the vehicle needs an
    // entry here as well as in the member table used for loading.
    constexpr Member s_instanceMembers[] = {
        ZV_TRACKED(Instance, m_data, zvpVehicleData*),
        ZV_TRACKED(Instance, m_driverInput, zvpVehicleDriverInput*),
        ZV_TRACKED(Instance, m_steering, zvpVehicleSteering*),
        ZV_TRACKED(Instance, m_engine, zvpVehicleEngine*),
        ZV_TRACKED(Instance, m_transmission, zvpVehicleTransmission*),
        ZV_TRACKED(Instance, m_brake, zvpVehicleBrake*),
        ZV_TRACKED(Instance, m_suspension, zvpVehicleSuspension*),
        ZV_TRACKED(Instance, m_aerodynamics, zvpVehicleAerodynamics*),
        ZV_TRACKED(Instance, m_wheelCollide, zvpVehicleWheelCollide*),
        ZV_TRACKED(Instance, m_tyreMarks, zvpTyremarksInfo*),
        ZV_TRACKED(Instance, m_velocityDamper, zvpVehicleVelocityDamper*),
        ZV_TRACKED(Instance, m_vehicleSimulation, zvpVehicleSimulation*),
        ZV_TRACKED(Instance, m_wheelsInfo, zvArray<zvpVehicleInstance::WheelInfo, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_deviceStatus, zvpVehicleDriverInputStatus*),
        ZV_TRACKED(Instance, m_isFixed, zvArray<zvBool, zvContainerHeapAllocator>),
        ZV_TRACKED(Instance, m_wheelsSteeringAngle, zvArray<zvReal, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The wheel entries live by value in the vehicle's m_wheelsInfo array; this list covers the
    // body pointer inside one entry.
    constexpr Member s_wheelInfoMembers[] = {ZV_TRACKED(Instance::WheelInfo, m_contactBody, zvpRigidBody*),
                                             zvReflect::END_OF_MEMBERS};

    // Row for a type without pointers to follow. It also takes an enum, as the WheelCollideType
    // row shows. Being consteval, it cannot be called at run time, so the row is a constant and
    // costs no start-up code.
    template <typename T> consteval ClassDef plain(const char* name)
    {
        return zvReflect::basicLayoutRow<T>(name, s_scope);
    }
    // Row for a class that adds no pointer-bearing member of its own. The parent is given as a
    // string, not as a type, so the compiler does not check that it matches the real base class.
    template <typename T> consteval ClassDef component(const char* name, const char* parent)
    {
        return zvReflect::classLayout<T>(name, s_scope, parent, true);
    }
    // Chosen when the second argument is a Member array; a string literal there does not bind to
    // it and selects the version above. N is deduced and includes the END_OF_MEMBERS element.
    template <typename T, size_t N>
    consteval ClassDef component(const char* name, const Member (&members)[N], const char* parent)
    {
        return zvReflect::classLayout<T>(name, s_scope, members, parent, true);
    }
    // Row for a struct with pointers but no parent, hence ZV_NULL. The last argument is false
    // where the components pass true. A type that needs a parent together with false, such as
    // zvpVehicleIntegrateJob, has to call classLayout directly.
    template <typename T, size_t N> consteval ClassDef record(const char* name, const Member (&members)[N])
    {
        return zvReflect::classLayout<T>(name, s_scope, members, ZV_NULL, false);
    }

    // Rows of types this kit does not have (the follow camera, the vehicle job queue utilities and job record,
    // the wheel helpers of the old interface) are left out.
    constexpr ClassDef s_rows[] = {
        component<zvpVehicleDefaultAerodynamics>("zvpVehicleDefaultAerodynamics", "zvpVehicleAerodynamics"),
        component<zvpVehicleAerodynamics>("zvpVehicleAerodynamics", "zvReferencedObject"),
        plain<zvpVehicleAerodynamics::AerodynamicsDragOutput>("zvpVehicleAerodynamics::AerodynamicsDragOutput"),
        component<zvpVehicleDefaultBrake>("zvpVehicleDefaultBrake", s_defaultBrakeMembers, "zvpVehicleBrake"),
        plain<zvpVehicleDefaultBrake::WheelBrakingProperties>("zvpVehicleDefaultBrake::WheelBrakingProperties"),
        component<zvpVehicleBrake>("zvpVehicleBrake", "zvReferencedObject"),
        record<BreakingOutput>("zvpVehicleBrake::WheelBreakingOutput", s_breakingOutputMembers),
        component<zvpVehicleDriverInputAnalogStatus>("zvpVehicleDriverInputAnalogStatus",
                                                     "zvpVehicleDriverInputStatus"),
        component<zvpVehicleDefaultAnalogDriverInput>("zvpVehicleDefaultAnalogDriverInput", "zvpVehicleDriverInput"),
        component<zvpVehicleDriverInputStatus>("zvpVehicleDriverInputStatus", "zvReferencedObject"),
        component<zvpVehicleDriverInput>("zvpVehicleDriverInput", "zvReferencedObject"),
        plain<zvpVehicleDriverInput::FilteredDriverInputOutput>("zvpVehicleDriverInput::FilteredDriverInputOutput"),
        component<zvpVehicleDefaultEngine>("zvpVehicleDefaultEngine", "zvpVehicleEngine"),
        component<zvpVehicleEngine>("zvpVehicleEngine", "zvReferencedObject"),
        plain<zvpVehicleEngine::EngineOutput>("zvpVehicleEngine::EngineOutput"),
        component<zvpVehicleLinearCastBatchingManager>("zvpVehicleLinearCastBatchingManager",
                                                       "zvpVehicleCastBatchingManager"),
        record<LinearCastBatch>("zvpVehicleLinearCastBatchingManager::LinearCastBatch", s_linearCastBatchMembers),
        component<zvpMultithreadedVehicleManager>("zvpMultithreadedVehicleManager", "zvpVehicleManager"),
        record<CommandBatch>("zvpMultithreadedVehicleManager::VehicleCommandBatch", s_commandBatchMembers),
        record<zvpVehicleJobResults>("zvpVehicleJobResults", s_jobResultsMembers),
        record<zvpVehicleCommand>("zvpVehicleCommand", s_commandMembers),
        zvReflect::classLayout<zvpVehicleIntegrateJob>("zvpVehicleIntegrateJob", s_scope, s_integrateJobMembers,
                                                       "zvJob", false),
        component<zvpVehicleRayCastBatchingManager>("zvpVehicleRayCastBatchingManager",
                                                    "zvpVehicleCastBatchingManager"),
        record<RaycastBatch>("zvpVehicleRayCastBatchingManager::RaycastBatch", s_raycastBatchMembers),
        component<zvpVehicleCastBatchingManager>("zvpVehicleCastBatchingManager", "zvpVehicleManager"),
        component<zvpVehicleManager>("zvpVehicleManager", s_managerMembers, "zvReferencedObject"),
        component<zvpVehicleDefaultSimulation>("zvpVehicleDefaultSimulation", s_defaultSimulationMembers,
                                               "zvpVehicleSimulation"),
        component<zvpVehiclePerWheelSimulation>("zvpVehiclePerWheelSimulation", s_perWheelMembers,
                                                "zvpVehicleSimulation"),
        record<WheelData>("zvpVehiclePerWheelSimulation::WheelData", s_wheelDataMembers),
        component<zvpVehicleSimulation>("zvpVehicleSimulation", "zvReferencedObject"),
        plain<zvpVehicleSimulation::SimulationInput>("zvpVehicleSimulation::SimulationInput"),
        component<zvpVehicleSteeringAckerman>("zvpVehicleSteeringAckerman", s_ackermanMembers, "zvpVehicleSteering"),
        component<zvpVehicleDefaultSteering>("zvpVehicleDefaultSteering", s_defaultSteeringMembers,
                                             "zvpVehicleSteering"),
        component<zvpVehicleSteering>("zvpVehicleSteering", "zvReferencedObject"),
        record<SteeringOutput>("zvpVehicleSteering::SteeringAnglesOutput", s_steeringOutputMembers),
        component<zvpVehicleDefaultSuspension>("zvpVehicleDefaultSuspension", s_defaultSuspensionMembers,
                                               "zvpVehicleSuspension"),
        plain<zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters>(
            "zvpVehicleDefaultSuspension::WheelSpringSuspensionParameters"),
        component<zvpVehicleSuspension>("zvpVehicleSuspension", s_suspensionMembers, "zvReferencedObject"),
        plain<zvpVehicleSuspension::SuspensionWheelParameters>("zvpVehicleSuspension::SuspensionWheelParameters"),
        component<zvpVehicleDefaultTransmission>("zvpVehicleDefaultTransmission", s_defaultTransmissionMembers,
                                                 "zvpVehicleTransmission"),
        component<zvpVehicleTransmission>("zvpVehicleTransmission", "zvReferencedObject"),
        record<TransmissionOutput>("zvpVehicleTransmission::TransmissionOutput", s_transmissionOutputMembers),
        plain<zvpTyremarkPoint>("zvpTyremarkPoint"),
        component<zvpTyremarksWheel>("zvpTyremarksWheel", s_tyremarksWheelMembers, "zvReferencedObject"),
        component<zvpTyremarksInfo>("zvpTyremarksInfo", s_tyremarksInfoMembers, "zvReferencedObject"),
        component<zvpVehicleDefaultVelocityDamper>("zvpVehicleDefaultVelocityDamper", "zvpVehicleVelocityDamper"),
        component<zvpVehicleVelocityDamper>("zvpVehicleVelocityDamper", "zvReferencedObject"),
        component<zvpVehicleLinearCastWheelCollide>("zvpVehicleLinearCastWheelCollide", s_linearCollideMembers,
                                                    "zvpVehicleWheelCollide"),
        record<WheelState>("zvpVehicleLinearCastWheelCollide::WheelState", s_wheelStateMembers),
        component<zvpVehicleRayCastWheelCollide>("zvpVehicleRayCastWheelCollide", s_rayCollideMembers,
                                                 "zvpVehicleWheelCollide"),
        component<zvpRejectChassisListener>("zvpRejectChassisListener", s_listenerMembers, "zvReferencedObject"),
        component<zvpVehicleWheelCollide>("zvpVehicleWheelCollide", "zvReferencedObject"),
        plain<zvpVehicleWheelCollide::WheelCollideType>("zvpVehicleWheelCollide::WheelCollideType"),
        record<WheelOutput>("zvpVehicleWheelCollide::CollisionDetectionWheelOutput", s_wheelOutputMembers),
        component<zvpVehicleData>("zvpVehicleData", s_dataMembers, "zvReferencedObject"),
        plain<zvpVehicleData::WheelComponentParams>("zvpVehicleData::WheelComponentParams"),
        component<Instance>("zvpVehicleInstance", s_instanceMembers, "zvpUnaryAction"),
        record<Instance::WheelInfo>("zvpVehicleInstance::WheelInfo", s_wheelInfoMembers),
    };
    // One node per row, with the length taken from s_rows, so adding a row makes room for its
    // node. The nodes are writable, unlike the rows, and have static storage, so they stay in
    // place after the registration body has returned.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The tables above are constants and have no effect until this body runs at start-up and hands
// them over.
ZV_REGISTRATION_UNIT(zvRigidsimVehicleTrackerLayouts, 200)
{
    // The two arrays have equal length by construction, so no count is passed.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
