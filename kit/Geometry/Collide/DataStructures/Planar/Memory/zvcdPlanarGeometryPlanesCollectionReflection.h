#pragma once

// Class records and type infos of the stored planes: the plane record, whose
// double equation is not stored but rebuilt from the exact one, and the
// planes collection with its bound enum, whose cache and lock are not stored.

class zvClass;
class zvClassEnum;
class zvTypeInfo;

extern const zvClass zvcdPlanarGeometryPrimitivesPlaneClass;
extern const zvClass zvcdPlanarGeometryPlanesCollectionClass;
extern const zvClassEnum zvcdPlanarGeometryPlanesCollectionBoundsEnum;

/// The plane's type info is wholly constant; the collection's has its virtual table filled at start-up.
extern const zvTypeInfo zvcdPlanarGeometryPrimitivesPlaneTypeInfo;
extern zvTypeInfo zvcdPlanarGeometryPlanesCollectionTypeInfo;

/// Loader entry points. Finishing a plane rebuilds its double equation when
/// the flag is set; finishing a collection rebuilds every plane's, creates
/// its lock and checks the stored planes.
void zvcdPlanarGeometryPrimitivesPlane_finishCtor(void* object, int finishFlag);
void zvcdPlanarGeometryPrimitivesPlane_cleanup(void* object);
void zvcdPlanarGeometryPlanesCollection_finishCtor(void* object, int finishFlag);
void zvcdPlanarGeometryPlanesCollection_cleanup(void* object);
const void* zvcdPlanarGeometryPlanesCollection_getVtable();

const zvClass* zvcdPlanarGeometryPrimitivesPlane_staticClass();
const zvClass* zvcdPlanarGeometryPlanesCollection_staticClass();
