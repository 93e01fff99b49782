#pragma once

// Class records and type infos of the stored word store and of the polygon
// collection built on it. A loaded store whose blocks, links or bitmaps
// disagree is reported and left empty.

class zvClass;
class zvTypeInfo;

extern zvClass zvcdPlanarGeometryPrimitivesCollection28Class;
extern zvClass zvcdPlanarGeometryPolygonCollectionClass;

/// Their virtual tables are filled at start-up.
extern zvTypeInfo zvcdPlanarGeometryPrimitivesCollection28TypeInfo;
extern zvTypeInfo zvcdPlanarGeometryPolygonCollectionTypeInfo;

void zvcdPlanarGeometryPrimitivesCollection28_finishCtor(void* object, int finishFlag);
void zvcdPlanarGeometryPrimitivesCollection28_cleanup(void* object);
const void* zvcdPlanarGeometryPrimitivesCollection28_getVtable();
void zvcdPlanarGeometryPolygonCollection_finishCtor(void* object, int finishFlag);
void zvcdPlanarGeometryPolygonCollection_cleanup(void* object);
const void* zvcdPlanarGeometryPolygonCollection_getVtable();

const zvClass* zvcdPlanarGeometryPolygonCollection_staticClass();
