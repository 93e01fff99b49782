/*
 * Declares class records, type records and the untyped finish, cleanup and vtable functions
 * through which they can be reached, needing only forward declarations of zvClass and zvTypeInfo.
 * The section type has records here but no such functions.
 */
#pragma once

// Class records of the overlap manager, its sections and their generator data.

class zvClass;
class zvTypeInfo;

extern zvClass zvaiOverlapManagerClass;
extern zvClass zvaiOverlapManagerSectionGeneratorDataClass;
extern zvClass zvaiOverlapManagerSectionClass;

extern zvTypeInfo zvaiOverlapManagerTypeInfo;
extern zvTypeInfo zvaiOverlapManagerSectionGeneratorDataTypeInfo;
extern const zvTypeInfo zvaiOverlapManagerSectionTypeInfo;

void zvaiOverlapManager_finishCtor(void* object, int finishFlag);
void zvaiOverlapManager_cleanup(void* object);
const void* zvaiOverlapManager_getVtable();
void zvaiOverlapManagerSectionGeneratorData_finishCtor(void* object, int finishFlag);
void zvaiOverlapManagerSectionGeneratorData_cleanup(void* object);
const void* zvaiOverlapManagerSectionGeneratorData_getVtable();
