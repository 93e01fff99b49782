#pragma once

// Class records and type infos of the reflection records themselves, and the
// older zvClass layout that the class update reads.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

extern zvClass zvClassClass;
extern zvClass zvClassMemberClass;
extern zvClass zvClassEnumClass;
extern zvClass zvClassEnumItemClass;
extern zvClass zvCustomAttributesClass;
extern zvClass zvCustomAttributesAttributeClass;
/// The version-0 layout: hasVtable sits in the word of the current m_defaults.
extern zvClass zvClassVersion0Class;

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
const zvClass* zvClassVersion0_staticClass();

/// Clean-up of plain records: nothing to release.
void zvReflectionRecords_cleanupNothing(void* object);
