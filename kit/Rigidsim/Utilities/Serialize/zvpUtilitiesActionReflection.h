/*
 * Names the utility actions once, in a list that both the declarations here and the hook
 * definitions expand, so that the two cannot drift apart.
 */
#pragma once

// Class records, type infos and loader hooks of the physics-utilities actions.

#include <Rigidsim/Utilities/Serialize/zvpUtilitiesLoaderHooks.h>

// X is a macro that takes one class name. An entry added here also needs a class record whose name
// is the entry followed by Class.
#define ZVP_UTILITIES_ACTIONS(X)                                                                                       \
    X(zvpSpringAction)                                                                                                 \
    X(zvpReorientAction)                                                                                               \
    X(zvpMouseSpringAction)                                                                                            \
    X(zvpMotorAction)                                                                                                  \
    X(zvpDashpotAction)                                                                                                \
    X(zvpAngularDashpotAction)

ZVP_UTILITIES_ACTIONS(ZVP_DECLARE_UTILITIES_RECORD)
