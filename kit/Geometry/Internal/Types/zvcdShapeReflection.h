#pragma once

// Class records of the geometry-side shape root and of the three holders
// that publish its type, dispatch-type and codec enums. Every shape record
// of the collide library descends from zvcdShapeClass.

class zvClass;
class zvClassEnum;

extern const zvClass zvcdShapeClass;
extern const zvClass zvcdShapeDispatchTypeClass;
extern const zvClass zvcdShapeInfoCodecTypeClass;
extern const zvClass zvcdShapeTypeClass;

/// The one enum of each holder, for members that store such a value.
extern const zvClassEnum zvcdShapeDispatchTypeEnum;
extern const zvClassEnum zvcdShapeInfoCodecTypeEnum;
extern const zvClassEnum zvcdShapeTypeEnum;

const zvClass* zvcdShape_staticClass();
const zvClass* zvcdShapeDispatchType_staticClass();
const zvClass* zvcdShapeInfoCodecType_staticClass();
const zvClass* zvcdShapeType_staticClass();
