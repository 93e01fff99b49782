#pragma once

// Class records and type infos of a stored CSG operand and its geometry
// sources. The regions are a cache and never stored.

#include <Common/Base/Reflection/Attributes/zvAttributes.h>

class zvClass;
class zvTypeInfo;

extern zvClass zvcdPlanarCsgOperandGeomSourceClass;
extern zvClass zvcdPlanarCsgOperandClass;

/// The source's type info is wholly constant; the operand's has its virtual table filled at start-up.
extern const zvTypeInfo zvcdPlanarCsgOperandGeomSourceTypeInfo;
extern zvTypeInfo zvcdPlanarCsgOperandTypeInfo;

void zvcdPlanarCsgOperandGeomSource_finishCtor(void* object, int finishFlag);
void zvcdPlanarCsgOperandGeomSource_cleanup(void* object);
void zvcdPlanarCsgOperand_finishCtor(void* object, int finishFlag);
void zvcdPlanarCsgOperand_cleanup(void* object);
/// The operand's "zv.PostFinish": the checks that need its members counted.
void zvcdPlanarCsgOperand_postFinish(void* object);
/// A function address is no constant, so the library's start-up fills it in.
extern zvPostFinishAttribute zvcdPlanarCsgOperand_postFinishAttribute;
const void* zvcdPlanarCsgOperand_getVtable();

const zvClass* zvcdPlanarCsgOperandGeomSource_staticClass();
const zvClass* zvcdPlanarCsgOperand_staticClass();
