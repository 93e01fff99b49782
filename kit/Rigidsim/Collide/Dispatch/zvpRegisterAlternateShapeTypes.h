#pragma once

class zvpCollisionDispatcher;

/// Registers the shape-type hierarchy: the convex types as CONVEX, the mesh-like collections as
/// COLLECTION, the tree shapes as BV_TREE, CONVEX as SPHERE_REP, the plane and the sampled height
/// field as HEIGHT_FIELD.
void zvpRegisterAlternateShapeTypes(zvpCollisionDispatcher* dispatcher);
