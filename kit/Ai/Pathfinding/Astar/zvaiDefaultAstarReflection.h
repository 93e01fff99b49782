/*
 * Declares the reflection data of both default plug-ins, with untyped functions to finish, clean
 * up and identify their objects.
 */
#pragma once

// Class records of the default edge filter and cost modifier.

class zvClass;
class zvTypeInfo;

extern const zvClass zvaiDefaultAstarEdgeFilterClass;
extern const zvClass zvaiDefaultAstarCostModifierClass;
// Not const, unlike the class records, since start-up registration fills in the virtual tables.
extern zvTypeInfo zvaiDefaultAstarEdgeFilterTypeInfo;
extern zvTypeInfo zvaiDefaultAstarCostModifierTypeInfo;

void zvaiDefaultAstarEdgeFilter_finishCtor(void* object, int finishFlag);
void zvaiDefaultAstarEdgeFilter_cleanup(void* object);
const void* zvaiDefaultAstarEdgeFilter_getVtable();
void zvaiDefaultAstarCostModifier_finishCtor(void* object, int finishFlag);
void zvaiDefaultAstarCostModifier_cleanup(void* object);
const void* zvaiDefaultAstarCostModifier_getVtable();
