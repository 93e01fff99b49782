#pragma once

// Class record of the query mediator over one mesh's static face tree.

class zvClass;
class zvTypeInfo;

extern const zvClass zvaiStaticTreeNavMeshQueryMediatorClass;
extern zvTypeInfo zvaiStaticTreeNavMeshQueryMediatorTypeInfo;

void zvaiStaticTreeNavMeshQueryMediator_finishCtor(void* object, int finishFlag);
void zvaiStaticTreeNavMeshQueryMediator_cleanup(void* object);
const void* zvaiStaticTreeNavMeshQueryMediator_getVtable();
