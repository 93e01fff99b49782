/*
 * Defines the three hooks with empty bodies; calling them changes nothing.
 */
#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshFeatureHooks.h>

void zvpBvCompressedMesh::noOpA() {}
void zvpBvCompressedMesh::noOpB() {}
void zvpBvCompressedMesh::noOpC() {}
