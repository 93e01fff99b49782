#pragma once

// Class records and loader entry points of the vehicle kit: every stored
// class has a record; the classes the loader creates also have a finish
// constructor over loaded bytes, an in-place clean-up, their virtual table
// and a type info.

#include <Physics/Constraint/Registration/zvpFinishHooks.h>
#include <Physics/ConstraintSolver/Registration/zvpConstraintSolverReflection.h>
#include <Rigidsim/Vehicle/Registration/zvRigidsimVehicleClassRecords.h>

#define ZVP_DECLARE_VEHICLE_LISTED(NAME, KIND) ZVP_DECLARE_VEHICLE_LISTED_##KIND(NAME)
#define ZVP_DECLARE_VEHICLE_LISTED_TYPE_INFO(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_VEHICLE_LISTED_CONSTANT(NAME)                                                                      \
    ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                     \
    extern const zvTypeInfo NAME##TypeInfo;
#define ZVP_DECLARE_VEHICLE_LISTED_NONE(NAME) ZVP_DECLARE_CLASS_RECORD(NAME)
ZVP_VEHICLE_CLASS_RECORDS(ZVP_DECLARE_VEHICLE_LISTED)

/// The finish step of a wheel record of the per-wheel simulation: its friction data gets its table and is
/// bound to the record's axle again; with the flag set no impulse of the saving run is kept.
void zvpVehiclePerWheelSimulationWheelData_finishCtor(void* object, int finishFlag);
