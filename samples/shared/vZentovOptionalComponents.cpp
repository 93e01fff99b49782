/*
 * Holds a fixed table of kit registration functions and walks it to switch the components on.
 * Calling an entry yields its component, and requesting that component is a separate second step,
 * so reading the table requests nothing.
 */
#include "vZentovOptionalComponents.h"

#include <Rigidsim/Collide/Agent/HeightFieldAgent/zvpHeightFieldAgent.h>
#include <Rigidsim/Collide/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweep.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvpTreeBroadPhase32.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>

const std::array<vZentovComponentRegistration, 9>& vZentovOptionalComponents()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The size is part of the type here and in the header; with fewer entries than the
    // size, the rest would be null pointers that the request loop calls.
    static const std::array<vZentovComponentRegistration, 9> components = {
        &zvpHeightFieldAgent_registerComponent,
        &zvpSimulation_registerComponent,
        &zvpContinuousSimulation_registerComponent,
        &zvpMultiThreadedSimulation_registerComponent,
        &zvpAccurateInertiaTensorComputer_registerComponent,
        &zvp3AxisSweep_registerComponent,
        &zvpTreeBroadPhase_registerComponent,
        &zvpTreeBroadPhase32_registerComponent,
        &zvpSampledHeightField_AllCasts_registerComponent};
    return components;
}

void vZentovRequestOptionalComponents()
{
    for (vZentovComponentRegistration component : vZentovOptionalComponents())
    {
        component().request();
    }
}
