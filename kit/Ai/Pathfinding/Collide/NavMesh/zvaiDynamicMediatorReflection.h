/*
 * Declares for the volume and the mesh mediator a class record, a type info and the finish,
 * cleanup and virtual table functions, so that a table of types can list them without including
 * either mediator.
 */
#pragma once

// Class records of the query mediators over every loaded section.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiDynamicNavVolumeMediatorClass;
extern zvClass zvaiDynamicNavMeshQueryMediatorClass;
extern zvTypeInfo zvaiDynamicNavVolumeMediatorTypeInfo;
extern zvTypeInfo zvaiDynamicNavMeshQueryMediatorTypeInfo;

void zvaiDynamicNavVolumeMediator_finishCtor(void* object, int finishFlag);
void zvaiDynamicNavVolumeMediator_cleanup(void* object);
const void* zvaiDynamicNavVolumeMediator_getVtable();
void zvaiDynamicNavMeshQueryMediator_finishCtor(void* object, int finishFlag);
void zvaiDynamicNavMeshQueryMediator_cleanup(void* object);
const void* zvaiDynamicNavMeshQueryMediator_getVtable();
