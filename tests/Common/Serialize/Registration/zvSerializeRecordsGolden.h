#pragma once

// The serialisation library's registration table: its class records in link
// order with parents, versions, list membership, scoped names and the full
// rows of the resource, root-level container and packfile header classes, and
// its tracker layouts (the form of Support/zvRecordsGolden.h). Rows of types
// the kit does not have yet are listed too. Its statics follow, in link order.

inline const char zvSerializeRecordsGolden[] = R"golden(
zvMemoryResourceContainer : zvResourceContainer version 1
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  parent TYPE_POINTER TYPE_STRUCT zvMemoryResourceContainer 0 SERIALIZE_IGNORED
  resourceHandles TYPE_ARRAY TYPE_POINTER zvMemoryResourceHandle 0 0
  children TYPE_ARRAY TYPE_POINTER zvMemoryResourceContainer 0 0
zvMemoryResourceHandleExternalLink version 1 scoped !zvMemoryResourceHandle::ExternalLink
  memberName TYPE_STRINGPTR TYPE_VOID - 0 0
  externalId TYPE_STRINGPTR TYPE_VOID - 0 0
zvMemoryResourceHandle : zvResourceHandle version 3
  variant TYPE_POINTER TYPE_STRUCT zvReferencedObject 0 0
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  references TYPE_ARRAY TYPE_STRUCT zvMemoryResourceHandleExternalLink 0 0
zvResourceBase : zvReferencedObject no type info
  enum Type: TYPE_RESOURCE=0, TYPE_CONTAINER=1
zvResourceContainer : zvResourceBase no type info
zvResourceHandle : zvResourceBase no type info
zvRootLevelContainerNamedVariant version 1 scoped !zvRootLevelContainer::NamedVariant
  name TYPE_STRINGPTR TYPE_VOID - 0 0
  className TYPE_STRINGPTR TYPE_VOID - 0 0
  variant TYPE_POINTER TYPE_STRUCT zvReferencedObject 0 0
zvRootLevelContainer
  namedVariants TYPE_ARRAY TYPE_STRUCT zvRootLevelContainerNamedVariant 0 0
zvPackfileSectionHeader version 1
  sectionTag TYPE_CHAR TYPE_VOID - 19 0
  nullByte TYPE_CHAR TYPE_VOID - 0 0
  absoluteDataStart TYPE_INT32 TYPE_VOID - 0 0
  localFixupsOffset TYPE_INT32 TYPE_VOID - 0 0
  globalFixupsOffset TYPE_INT32 TYPE_VOID - 0 0
  virtualFixupsOffset TYPE_INT32 TYPE_VOID - 0 0
  exportsOffset TYPE_INT32 TYPE_VOID - 0 0
  importsOffset TYPE_INT32 TYPE_VOID - 0 0
  endOffset TYPE_INT32 TYPE_VOID - 0 0
  pad TYPE_INT32 TYPE_VOID - 4 0
zvPackfileHeader version 2
  magic TYPE_INT32 TYPE_VOID - 2 0
  userTag TYPE_INT32 TYPE_VOID - 0 0
  fileVersion TYPE_INT32 TYPE_VOID - 0 0
  layoutRules TYPE_UINT8 TYPE_VOID - 4 0
  numSections TYPE_INT32 TYPE_VOID - 0 0
  contentsSectionIndex TYPE_INT32 TYPE_VOID - 0 0
  contentsSectionOffset TYPE_INT32 TYPE_VOID - 0 0
  contentsClassNameSectionIndex TYPE_INT32 TYPE_VOID - 0 0
  contentsClassNameSectionOffset TYPE_INT32 TYPE_VOID - 0 0
  contentsVersion TYPE_CHAR TYPE_VOID - 16 0
  flags TYPE_INT32 TYPE_VOID - 0 0
  maxpredicate TYPE_UINT16 TYPE_VOID - 0 0
  predicateArraySizePlusPadding TYPE_UINT16 TYPE_VOID - 0 0
layouts zvSerialize
  zvObjectCopier
  zvObjectCopier::ObjectCopierFlagBits plain
  zvDataWorldDict
  zvDataWorldNative
  zvDataObjectToNative
  zvDataObjectToNative::PointerInfo
  zvDataObjectToNative::Alloc
  zvDataObjectToNative::DummyArray
  zvDataObjectToNative::DummyRelArray plain
  zvDataObjectToNative::CopyInfoOut
  zvDataWorldCloner
  zvDataObject_Value
  zvDataObject
  zvDataArray_Value
  zvDataArray
  zvDataClass
  zvDataClass::Cinfo
  zvDataClass::Cinfo::Member
  zvDataWorld
  zvDataWorld::DataWorldType plain
  zvDataClass_MemberInfo
  zvDataObject_Handle
  zvDataRefCounted
  zvBinaryPackfileWriter
  zvPackfileHeader plain
  zvPackfileSectionHeader plain
  zvPackfileData
  zvPackfileData::Chunk
  zvPackfileWriter
  zvPackfileWriter::AddObjectListener
  zvPackfileWriter::Options
  zvPackfileWriter::PendingWrite
  zvObjectResource
  zvResource
  zvResource::Export
  zvResource::Import
  zvResourceBase
  zvResourceBase::Type plain
  zvResourceHandle
  zvResourceHandle::Link
  zvResourceContainer
  zvResourceMap
  zvMemoryResourceHandle
  zvMemoryResourceHandle::ExternalLink
  zvMemoryResourceContainer
  zvContainerResourceMap
  zvPlatformObjectWriter
  zvPlatformObjectWriter::Cache
  zvXmlObjectReader
  zvXmlObjectWriter
  zvXmlObjectWriter::NameFromAddress
  zvXmlObjectWriter::SequentialNameFromAddress
  zvContentPredicate
  zvContentPredicate::PredicateIdEnum plain
  zvObjectReader
  zvObjectWriter
  zvRelocationInfo
  zvRelocationInfo::Local plain
  zvRelocationInfo::Global
  zvRelocationInfo::Finish
  zvRelocationInfo::Import
  zvBinaryTagfile::Header
  zvBinaryTagfile::TagType plain
  zvBinaryTagfileReader
  zvBinaryTagfileWriter
  zvTextTagfileWriter
  zvXmlTagfile::Header
  zvXmlTagfileReader
  zvXmlTagfileWriter
  zvTagfileReader
  zvTagfileReader::FormatType plain
  zvTagfileWriter
  zvTagfileWriter::AddDataObjectListener
  zvTagfileWriter::Options
  zvLegacyType plain
  zvTypeManager
  zvTypeManager::SubType plain
  zvTypeManager::Type
  zvFloatParseUtil plain
  zvParserBuffer
  zvXmlLexAnalyzer
  zvXmlLexAnalyzer::Token plain
  zvXmlParser
  zvXmlParser::NodeType plain
  zvXmlParser::Attribute
  zvXmlParser::Node
  zvXmlParser::StartElement
  zvXmlParser::EndElement
  zvXmlParser::Characters
  zvXmlStreamParser
  zvXmlStreamParser::Token plain
  zvXmlStreamParser::SubString plain
  zvBuiltinTypeRegistry
  zvChainedClassNameRegistry
  zvClassPointerVtable::TypeInfoRegistry
  zvClassPointerVtable::VtableRegistry
  zvLoader
  zvObjectInspector::Pointer
  zvObjectInspector::ObjectListener
  zvRootLevelContainer
  zvRootLevelContainer::NamedVariant
  zvSerializationCheckingUtils::DeferredErrorStream
  zvSerializeDeprecated
  zvSerializeDeprecated::XmlPackfileHeader
  zvSerializeUtil::ErrorDetails
  zvSerializeUtil::ErrorDetails::ErrorID plain
  zvSerializeUtil::SaveOptions plain
  zvSerializeUtil::LoadOptions
  zvSerializeUtil::FormatDetails
  zvSerializeUtil::SaveOptionBits plain
  zvSerializeUtil::LoadOptionBits plain
  zvSerializeUtil::FormatType plain
  zvStaticClassNameRegistry
  zvStructureLayout plain
  zvStructureLayout::LayoutRules plain
  zvVersionCheckingUtils::Flags plain
  zvVersionPatchManager
  zvVersionPatchManager::PatchType plain
  zvVersionPatchManager::PatchInfo
  zvVersionPatchManager::PatchInfo::Component
  zvVersionPatchManager::DependsPatch
  zvVersionPatchManager::MemberRenamedPatch
  zvVersionPatchManager::MemberAddedPatch
  zvVersionPatchManager::MemberRemovedPatch
  zvVersionPatchManager::SetParentPatch
  zvVersionPatchManager::FunctionPatch
  zvVersionPatchManager::CastPatch
  zvVersionPatchManager::DefaultChangedPatch
  zvVersionPatchManager::ClassWrapper
  zvVersionPatchManager::UidFromClassVersion
  zvDefaultClassWrapper
)golden";

// The library's statics in link order: kind, then what it registers.
inline const char* const zvSerializeStaticsGolden[] = {
    "singleton zvVersionPatchManager",
    "predicate 20 hasRootLevelContainer",
    "static class-name registry zv_2014.1.0-r1",
    "singleton zvBuiltinTypeRegistry",
    "static interned strings",
    "constant host layout rules",
};
