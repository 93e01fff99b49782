#pragma once

// Class records and type infos of a stored CSG operand and its geometry
// sources. The regions are a cache and never stored.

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
const void* zvcdPlanarCsgOperand_getVtable();

const zvClass* zvcdPlanarCsgOperandGeomSource_staticClass();
const zvClass* zvcdPlanarCsgOperand_staticClass();
