#pragma once

// Class records of the constraint-solver library: the vehicle friction
// solver's description and status, in registration order. The description
// is created by the loader (TYPE_INFO: finish constructor over loaded bytes,
// in-place clean-up, virtual table and a type info whose table is filled at
// start-up); the plain records have wholly constant type infos (CONSTANT).

#include <Physics/Constraint/Registration/zvpFinishHooks.h>

#define ZVP_CONSTRAINT_SOLVER_CLASS_RECORDS(X)                                                                         \
    X(zvpVehicleFrictionDescriptionAxisDescription, CONSTANT)                                                          \
    X(zvpVehicleFrictionDescription, TYPE_INFO)                                                                        \
    X(zvpVehicleFrictionStatusAxisStatus, CONSTANT)                                                                    \
    X(zvpVehicleFrictionStatus, CONSTANT)

#define ZVP_DECLARE_SOLVER_LISTED(NAME, KIND) ZVP_DECLARE_SOLVER_LISTED_##KIND(NAME)
#define ZVP_DECLARE_SOLVER_LISTED_TYPE_INFO(NAME) ZVP_DECLARE_FINISH_HOOKS(NAME)
#define ZVP_DECLARE_SOLVER_LISTED_CONSTANT(NAME)                                                                       \
    ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                     \
    extern const zvTypeInfo NAME##TypeInfo;
ZVP_CONSTRAINT_SOLVER_CLASS_RECORDS(ZVP_DECLARE_SOLVER_LISTED)
#undef ZVP_DECLARE_SOLVER_LISTED
#undef ZVP_DECLARE_SOLVER_LISTED_TYPE_INFO
#undef ZVP_DECLARE_SOLVER_LISTED_CONSTANT
