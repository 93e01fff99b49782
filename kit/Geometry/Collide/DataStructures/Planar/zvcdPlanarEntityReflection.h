#pragma once

// Class record and type info of the planar objects' root. Its debugger is
// never stored: a loaded entity has none.

class zvClass;
class zvTypeInfo;

extern zvClass zvcdPlanarEntityClass;
/// Its virtual table is filled at start-up.
extern zvTypeInfo zvcdPlanarEntityTypeInfo;

void zvcdPlanarEntity_finishCtor(void* object, int finishFlag);
void zvcdPlanarEntity_cleanup(void* object);
const void* zvcdPlanarEntity_getVtable();
const zvClass* zvcdPlanarEntity_staticClass();
