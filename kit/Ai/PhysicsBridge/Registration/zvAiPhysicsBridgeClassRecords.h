#pragma once

// The physics bridge's class records in registration order, each with its
// kind as in the path-finding library's list; the static lists and start-up
// are made from it.

#define ZVAI_PHYSICS_BRIDGE_CLASS_RECORDS(X)                                                                           \
    X(zvaiRigidsimShapeVolume, TYPE_INFO)                                                                              \
    X(zvaiRigidsimBodySilhouetteGenerator, TYPE_INFO)                                                                  \
    X(zvaiRigidsimBodyObstacleGenerator, TYPE_INFO)
