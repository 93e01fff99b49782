#pragma once

// Class records and type infos of the reflection records themselves.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

extern zvClass zvClassClass;
extern zvClass zvClassMemberClass;
extern zvClass zvClassEnumClass;
extern zvClass zvClassEnumItemClass;
extern zvClass zvCustomAttributesClass;
extern zvClass zvCustomAttributesAttributeClass;

extern const zvTypeInfo zvClassTypeInfo;
extern const zvTypeInfo zvClassMemberTypeInfo;
extern const zvTypeInfo zvClassEnumTypeInfo;
extern const zvTypeInfo zvCustomAttributesTypeInfo;

const zvClass* zvClass_staticClass();
const zvClass* zvClassMember_staticClass();
const zvClass* zvClassEnum_staticClass();
const zvClass* zvClassEnumItem_staticClass();
const zvClass* zvCustomAttributes_staticClass();
const zvClass* zvCustomAttributesAttribute_staticClass();
/// The older class layout with hasVtable, through which the class update finds that flag.
const zvClass* zvClassVersion0_staticClass();

/// Clean-up of plain records: nothing to release.
void zvReflectionRecords_cleanupNothing(void* object);
