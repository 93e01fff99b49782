#pragma once

// Class record and type info of a stored planar geometry: its planes and
// polygon store; the vertex cache is rebuilt on loading.

class zvClass;
class zvTypeInfo;

extern zvClass zvcdPlanarGeometryClass;
/// Its virtual table is filled at start-up.
extern zvTypeInfo zvcdPlanarGeometryTypeInfo;

void zvcdPlanarGeometry_finishCtor(void* object, int finishFlag);
void zvcdPlanarGeometry_cleanup(void* object);
const void* zvcdPlanarGeometry_getVtable();
const zvClass* zvcdPlanarGeometry_staticClass();
