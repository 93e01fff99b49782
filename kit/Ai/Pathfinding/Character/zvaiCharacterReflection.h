/*
 * Declares the run-time records of seven classes, with one zvClass and one zvTypeInfo for each.
 * The character, its avoidance properties and the path also have a finishing and a cleanup
 * function, both working on an untyped object pointer, and a getter for the vtable. These same
 * three are the ones whose type info is declared without const.
 */
#pragma once

// Class records of the character, its range factor, its avoidance and
// movement properties, the per-step steering input and the path.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiAdaptiveRangerClass;
extern zvClass zvaiCharacterClass;
extern zvClass zvaiMovementPropertiesClass;
extern zvClass zvaiAvoidancePropertiesClass;
extern zvClass zvaiLocalSteeringInputClass;
extern zvClass zvaiPathPathPointClass;
extern zvClass zvaiPathClass;

extern const zvTypeInfo zvaiAdaptiveRangerTypeInfo;
extern zvTypeInfo zvaiCharacterTypeInfo;
extern const zvTypeInfo zvaiMovementPropertiesTypeInfo;
extern zvTypeInfo zvaiAvoidancePropertiesTypeInfo;
extern const zvTypeInfo zvaiLocalSteeringInputTypeInfo;
extern const zvTypeInfo zvaiPathPathPointTypeInfo;
extern zvTypeInfo zvaiPathTypeInfo;

void zvaiCharacter_finishCtor(void* object, int finishFlag);
void zvaiCharacter_cleanup(void* object);
const void* zvaiCharacter_getVtable();
void zvaiAvoidanceProperties_finishCtor(void* object, int finishFlag);
void zvaiAvoidanceProperties_cleanup(void* object);
const void* zvaiAvoidanceProperties_getVtable();
void zvaiPath_finishCtor(void* object, int finishFlag);
void zvaiPath_cleanup(void* object);
const void* zvaiPath_getVtable();
