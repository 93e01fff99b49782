#pragma once

// Class records and type infos of the stored solid: its node record, the
// shared node storage and the solid with its node-type enum. Loading checks
// every stored id (see zvcdPlanarSolid::finishLoaded).

class zvClass;
class zvTypeInfo;

extern zvClass zvcdPlanarSolidNodeStorageClass;
extern zvClass zvcdPlanarSolidNodeClass;
extern zvClass zvcdPlanarSolidClass;

/// The node's type info is wholly constant; the others have their virtual tables filled at start-up.
extern zvTypeInfo zvcdPlanarSolidNodeStorageTypeInfo;
extern const zvTypeInfo zvcdPlanarSolidNodeTypeInfo;
extern zvTypeInfo zvcdPlanarSolidTypeInfo;

void zvcdPlanarSolidNodeStorage_finishCtor(void* object, int finishFlag);
void zvcdPlanarSolidNodeStorage_cleanup(void* object);
const void* zvcdPlanarSolidNodeStorage_getVtable();
void zvcdPlanarSolidNode_finishCtor(void* object, int finishFlag);
void zvcdPlanarSolidNode_cleanup(void* object);
void zvcdPlanarSolid_finishCtor(void* object, int finishFlag);
void zvcdPlanarSolid_cleanup(void* object);
const void* zvcdPlanarSolid_getVtable();

const zvClass* zvcdPlanarSolidNodeStorage_staticClass();
const zvClass* zvcdPlanarSolidNode_staticClass();
const zvClass* zvcdPlanarSolid_staticClass();
