#include <Physics/ConstraintSolver/Solve/zvpStabilizedSolvers.h>

// Not solved yet: these schemas leave the bodies as they are.

void zvpSolveStableBallSocket(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpStableBallSocketSchema&,
                              zvpVelocityAccumulator&, zvpVelocityAccumulator&, zvpSolverElemTemp*)
{
}

void zvpSolveStableStiffSpring(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpStableStiffSpringSchema&,
                               zvpVelocityAccumulator&, zvpVelocityAccumulator&, zvpSolverElemTemp*)
{
}

void zvpSolveStableAngular3d(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpStableAngularSchema3d&,
                             zvpVelocityAccumulator&, zvpVelocityAccumulator&, zvpSolverElemTemp*)
{
}

void zvpSolveDeformableLinear(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpDeformableLinSchema&,
                              zvpVelocityAccumulator&, zvpVelocityAccumulator&, zvpSolverElemTemp*)
{
}

void zvpSolveDeformableAngular(const zvpSolverInfo&, const zvSolverStepTemp&, const zvpDeformableAngSchema&,
                               zvpVelocityAccumulator&, zvpVelocityAccumulator&, zvpSolverElemTemp*)
{
}
