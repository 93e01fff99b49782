/*
 * Lets other code refer to these types by address without their full definitions. Each type has a
 * class record that describes its members and a type info through which it is finished and cleaned
 * up in place. The types with virtual functions also have free finish, cleanup and table
 * functions, which the plain records do without.
 */
#pragma once

// Class records of the obstacle generators, their obstacles and the
// avoidance pair properties.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiAvoidancePairPropertiesPairDataClass;
extern zvClass zvaiAvoidancePairPropertiesClass;
extern zvClass zvaiAvoidanceSolverSphereObstacleClass;
extern zvClass zvaiAvoidanceSolverBoundaryObstacleClass;
extern zvClass zvaiSimpleObstacleGeneratorClass;
extern zvClass zvaiObstacleGeneratorClass;

// Const for the plain records, which have no virtual table to be filled in at start-up; the others
// stay writable for that.
extern const zvTypeInfo zvaiAvoidancePairPropertiesPairDataTypeInfo;
extern zvTypeInfo zvaiAvoidancePairPropertiesTypeInfo;
extern const zvTypeInfo zvaiAvoidanceSolverSphereObstacleTypeInfo;
extern const zvTypeInfo zvaiAvoidanceSolverBoundaryObstacleTypeInfo;
extern zvTypeInfo zvaiSimpleObstacleGeneratorTypeInfo;
extern zvTypeInfo zvaiObstacleGeneratorTypeInfo;

void zvaiAvoidancePairProperties_finishCtor(void* object, int finishFlag);
void zvaiAvoidancePairProperties_cleanup(void* object);
const void* zvaiAvoidancePairProperties_getVtable();
void zvaiSimpleObstacleGenerator_finishCtor(void* object, int finishFlag);
void zvaiSimpleObstacleGenerator_cleanup(void* object);
const void* zvaiSimpleObstacleGenerator_getVtable();
void zvaiObstacleGenerator_finishCtor(void* object, int finishFlag);
void zvaiObstacleGenerator_cleanup(void* object);
const void* zvaiObstacleGenerator_getVtable();
