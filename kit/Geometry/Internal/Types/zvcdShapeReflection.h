#pragma once

// Class records and type infos of the geometry-side shape root and of the
// three holders that publish its type, dispatch-type and codec enums. Every
// shape record of the collide library descends from zvcdShapeClass.

class zvClass;
class zvClassEnum;
class zvTypeInfo;

#include <Common/Base/Types/zvBaseTypes.h>

extern const zvClass zvcdShapeClass;
extern const zvClass zvcdShapeDispatchTypeClass;
extern const zvClass zvcdShapeInfoCodecTypeClass;
extern const zvClass zvcdShapeTypeClass;

/// The one enum of each holder, for members that store such a value.
extern const zvClassEnum zvcdShapeDispatchTypeEnum;
extern const zvClassEnum zvcdShapeInfoCodecTypeEnum;
extern const zvClassEnum zvcdShapeTypeEnum;

/// The shape root's type info has its virtual table filled at start-up; the holders' are wholly constant.
extern zvTypeInfo zvcdShapeTypeInfo;
extern const zvTypeInfo zvcdShapeDispatchTypeTypeInfo;
extern const zvTypeInfo zvcdShapeInfoCodecTypeTypeInfo;
extern const zvTypeInfo zvcdShapeTypeTypeInfo;

/// Loader entry points of the shape root: finish an object loaded in place (only its table pointer is
/// rewritten), destroy one without freeing it, find the class's virtual table.
void zvcdShape_finishCtor(void* object, int finishFlag);
void zvcdShape_cleanup(void* object);
const void* zvcdShape_getVtable();

/// The packed colour the geometry collide tracker unit sets up at start-up: white with alpha 0x70.
extern zvUint32 zvcdCollideTrackerColor;

const zvClass* zvcdShape_staticClass();
const zvClass* zvcdShapeDispatchType_staticClass();
const zvClass* zvcdShapeInfoCodecType_staticClass();
const zvClass* zvcdShapeType_staticClass();
