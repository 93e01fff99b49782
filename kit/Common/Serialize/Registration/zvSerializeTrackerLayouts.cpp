// Memory-tracker layouts of the serialization library, in the library's scope
// and link order. Plain types are TYPE_BASIC; classes list their
// pointer-bearing members only.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Serialize/Data/Util/zvDataObjectToNative.h>
#include <Common/Serialize/Copier/zvObjectCopier.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/zvDataObject.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Resource/zvRootLevelContainer.h>
#include <Common/Serialize/ResourceDatabase/zvContainerResourceMap.h>
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceContainer.h>
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceHandle.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfile.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfile.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Packfile/zvPackfileWriter.h>
#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Serialize/Serialize/Platform/zvObjectWriter.h>
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>
#include <Common/Serialize/Util/Xml/zvParserBuffer.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>
#include <Common/Serialize/Tagfile/zvTagfileReader.h>
#include <Common/Serialize/Tagfile/zvTagfileWriter.h>
#include <Common/Serialize/TypeManager/zvTypeManager.h>
#include <Common/Serialize/Util/Xml/zvFloatParseUtil.h>
#include <Common/Serialize/Util/Xml/zvXmlLexAnalyzer.h>
#include <Common/Serialize/Util/Xml/zvXmlParser.h>
#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>
#include <Common/Serialize/Util/zvSerializeDeprecated.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionPatchManager.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The member tables of classes whose members are not public; the classes name it a friend.
struct zvSerializeTrackerLayouts
{
    // The class's own member needs the friend access of this struct. The nested Alloc, DummyArray
    // and CopyInfoOut can be named from outside and have their tables in the unnamed namespace
    // below. Like each table here, this one ends with END_OF_MEMBERS, so a new entry has to go
    // before it.
    static constexpr zvMemoryTracker::Member s_dataObjectToNativeMembers[] = {
        ZV_TRACKED(zvDataObjectToNative, m_classReg, const zvClassNameRegistry*), zvReflect::END_OF_MEMBERS};
    // An entry names the member's full type, container and allocator included. A container is
    // entered once as a whole; what its elements hold is described by the element type's own row,
    // as with Chunk, Export and Import.
    static constexpr zvMemoryTracker::Member s_packfileDataMembers[] = {
        ZV_TRACKED(zvPackfileData, m_topLevelObject, void*),
        ZV_TRACKED(zvPackfileData, m_name, char*),
        ZV_TRACKED(zvPackfileData, m_trackedObjects, zvPointerMap<void*, const char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_trackedOrder, zvArray<void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_trackedTypes, zvStringMap<const zvTypeInfo*>),
        ZV_TRACKED(zvPackfileData, m_packfileClassRegistry, const zvClassNameRegistry*),
        ZV_TRACKED(zvPackfileData, m_memory, zvArray<void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_chunks, zvArray<zvPackfileData::Chunk, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_exports, zvArray<zvResource::Export, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_imports, zvArray<zvResource::Import, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileData, m_postFinishObjects, zvArray<zvVariant, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The top-level object is a zvVariant held by value here, where zvPackfileData above has a
    // plain void*. The class registry and the type registry are of different types, so each entry
    // has to name its own.
    static constexpr zvMemoryTracker::Member s_objectResourceMembers[] = {
        ZV_TRACKED(zvObjectResource, m_topLevelObject, zvVariant),
        ZV_TRACKED(zvObjectResource, m_classRegistry, const zvClassNameRegistry*),
        ZV_TRACKED(zvObjectResource, m_typeRegistry, const zvTypeInfoRegistry*),
        ZV_TRACKED(zvObjectResource, m_uncounted, zvArray<zvObjectResource::UncountedObject, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The cache is reached through a pointer, so its contents are not part of this layout: the
    // table that follows describes them, and the Cache type has its own row.
    static constexpr zvMemoryTracker::Member s_platformObjectWriterMembers[] = {
        ZV_TRACKED(zvPlatformObjectWriter, m_copier, zvObjectCopier*),
        ZV_TRACKED(zvPlatformObjectWriter, m_cache, zvPlatformObjectWriter::Cache*), zvReflect::END_OF_MEMBERS};
    // Two maps and an array, all held by value, so their storage pointers lie inside the Cache
    // object. The first map goes from void pointers to void pointers, the second from zvClass
    // pointers to int; a wrong key or value type in an entry would describe a different map.
    static constexpr zvMemoryTracker::Member s_platformObjectWriterCacheMembers[] = {
        ZV_TRACKED(zvPlatformObjectWriter::Cache, m_platformClassFromHostClass,
                   zvPointerMap<const void*, void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPlatformObjectWriter::Cache, m_platformClassComputed,
                   zvPointerMap<const zvClass*, int, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPlatformObjectWriter::Cache, m_copies, zvArray<void*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_buffer is listed although its elements are plain chars: an array counts as pointer-bearing
    // for the storage it holds, whatever the element type. The same goes for the zvUint16
    // predicate arrays further down. m_pos is a bare char* and has its own entry.
    static constexpr zvMemoryTracker::Member s_parserBufferMembers[] = {
        ZV_TRACKED(zvParserBuffer, m_pos, char*),
        ZV_TRACKED(zvParserBuffer, m_buffer, zvArray<char, zvContainerHeapAllocator>),
        ZV_TRACKED(zvParserBuffer, m_reader, zvStreamReader*), zvReflect::END_OF_MEMBERS};
    // The parser buffer is a member by value, so its pointers lie inside the lexer. One entry of
    // type zvParserBuffer covers them; a pointer added to zvParserBuffer belongs in that class's
    // table, not in this one.
    static constexpr zvMemoryTracker::Member s_xmlLexAnalyzerMembers[] = {
        ZV_TRACKED(zvXmlLexAnalyzer, m_buffer, zvParserBuffer), zvReflect::END_OF_MEMBERS};
    // m_pendingNodes holds addresses, so the nodes are separate objects; StartElement, EndElement
    // and Characters have their own tables below. m_lastError is listed because a zvStringPtr
    // counts as pointer-bearing.
    static constexpr zvMemoryTracker::Member s_xmlParserMembers[] = {
        ZV_TRACKED(zvXmlParser, m_pendingNodes, zvArray<zvXmlParser::Node*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvXmlParser, m_lastError, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // m_lex nests two levels by value: the stream parser holds a lexer, which holds a parser
    // buffer, each with a table of its own. SubString, the element of m_lexemes, is registered as
    // a basic type and has no table, though the array of them has an entry.
    static constexpr zvMemoryTracker::Member s_xmlStreamParserMembers[] = {
        ZV_TRACKED(zvXmlStreamParser, m_keys, zvArray<const char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvXmlStreamParser, m_keyStorage, zvArray<char, zvContainerHeapAllocator>),
        ZV_TRACKED(zvXmlStreamParser, m_lex, zvXmlLexAnalyzer),
        ZV_TRACKED(zvXmlStreamParser, m_lexemes, zvArray<zvXmlStreamParser::SubString, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // m_classes points to a list of class pointers, hence the two stars. Both consts are part of
    // the type and have to stay in the entry.
    static constexpr zvMemoryTracker::Member s_staticClassNameRegistryMembers[] = {
        ZV_TRACKED(zvStaticClassNameRegistry, m_name, const char*),
        ZV_TRACKED(zvStaticClassNameRegistry, m_classes, const zvClass* const*), zvReflect::END_OF_MEMBERS};
    // m_patchInfos holds addresses of PatchInfo records, not the records. m_patchIndexFromUid maps
    // 64-bit keys to 32-bit numbers and is entered for the map's own storage. m_criticalSection is
    // entered by its own type, although that is neither a plain pointer nor a container.
    static constexpr zvMemoryTracker::Member s_versionPatchManagerMembers[] = {
        ZV_TRACKED(zvVersionPatchManager, m_uidFromClassVersion, zvVersionPatchManager::UidFromClassVersion*),
        ZV_TRACKED(zvVersionPatchManager, m_patchInfos,
                   zvArray<const zvVersionPatchManager::PatchInfo*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVersionPatchManager, m_patchIndexFromUid,
                   zvPointerMap<zvUint64, zvInt32, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVersionPatchManager, m_criticalSection, zvCriticalSection), zvReflect::END_OF_MEMBERS};
};

namespace
{
    // Short names for the tracker's records: a ClassDef is one row of s_rows, a Member one entry
    // of a member table. The struct above stands outside this namespace and spells the type out.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    // Passed to every row below, which files all these types under one library. With static
    // storage it can be used in the constexpr rows, and its address stays valid as long as they
    // do.
    const char s_scope[] = "zvSerialize";

    // The binary packfile writer adds no storage to the writer it specializes.
    static_assert(sizeof(zvBinaryPackfileWriter) == sizeof(zvPackfileWriter));
    // The built-in type registry is an interface over its referenced-object base.
    static_assert(sizeof(zvBuiltinTypeRegistry) == sizeof(zvReferencedObject));

    // m_typeManager is held by value, as it is in zvDataWorldNative, so its pointers lie inside
    // the world object. The tracker and the allocator are reached through pointers and are
    // separate objects.
    constexpr Member s_ZvdataworlddictMembers[] = {
        ZV_TRACKED(zvDataWorldDict, m_tracker, zvDataWorldDict::ObjectTracker*),
        ZV_TRACKED(zvDataWorldDict, m_allocator, zvMemoryAllocator*),
        ZV_TRACKED(zvDataWorldDict, m_typeManager, zvTypeManager), zvReflect::END_OF_MEMBERS};
    // Three registries, each with its own type and each entered as a pointer to const. m_classes
    // maps names to zvDataClassNative pointers, m_contents is a variant by value, and m_buffer is
    // entered for its storage though it holds chars.
    constexpr Member s_ZvdataworldnativeMembers[] = {
        ZV_TRACKED(zvDataWorldNative, m_reg, const zvClassNameRegistry*),
        ZV_TRACKED(zvDataWorldNative, m_vtable, const zvVtableClassRegistry*),
        ZV_TRACKED(zvDataWorldNative, m_infoReg, const zvTypeInfoRegistry*),
        ZV_TRACKED(zvDataWorldNative, m_classes, zvStringMap<zvDataClassNative*>),
        ZV_TRACKED(zvDataWorldNative, m_contents, zvVariant),
        ZV_TRACKED(zvDataWorldNative, m_typeManager, zvTypeManager),
        ZV_TRACKED(zvDataWorldNative, m_buffer, zvArray<char, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Describes one element of CopyInfoOut::allocs, which stores these records by value. Only the
    // address is entered; anything else such a record may hold is plain data.
    constexpr Member s_ZvdataobjecttonativeAllocMembers[] = {ZV_TRACKED(zvDataObjectToNative::Alloc, m_addr, void*),
                                                             zvReflect::END_OF_MEMBERS};
    // The member is called data, without the m_ prefix seen above: entries use the name as it is
    // declared. DummyRelArray, its neighbour in s_rows, is registered as a basic type and so has
    // no table.
    constexpr Member s_ZvdataobjecttonativeDummyarrayMembers[] = {
        ZV_TRACKED(zvDataObjectToNative::DummyArray, data, void*), zvReflect::END_OF_MEMBERS};
    // These two arrays use zvContainerTempAllocator, where the other arrays in these tables use
    // zvContainerHeapAllocator. The allocator is part of the type, so an entry copied from another
    // table has to be changed to match.
    constexpr Member s_ZvdataobjecttonativeCopyinfooutMembers[] = {
        ZV_TRACKED(zvDataObjectToNative::CopyInfoOut, pointersOut,
                   zvArray<zvDataObjectToNative::PointerInfo, zvContainerTempAllocator>),
        ZV_TRACKED(zvDataObjectToNative::CopyInfoOut, allocs,
                   zvArray<zvDataObjectToNative::Alloc, zvContainerTempAllocator>),
        zvReflect::END_OF_MEMBERS};
    // One pointer to the implementation object. zvDataArray and zvDataClass below have the same
    // shape, but each points to an implementation type of its own, so the three cannot share a
    // table.
    constexpr Member s_ZvdataobjectMembers[] = {ZV_TRACKED(zvDataObject, m_impl, zvDataObjectImpl*),
                                                zvReflect::END_OF_MEMBERS};
    // The member has the same name as in zvDataObject. An entry names the class as well as the
    // member, so m_impl is looked up in zvDataArray here.
    constexpr Member s_ZvdataarrayMembers[] = {ZV_TRACKED(zvDataArray, m_impl, zvDataArrayImpl*),
                                               zvReflect::END_OF_MEMBERS};
    // Covers zvDataClass itself. The nested Cinfo and Cinfo::Member are separate types with a
    // table and a row each, and nothing of theirs is entered here.
    constexpr Member s_ZvdataclassMembers[] = {ZV_TRACKED(zvDataClass, m_impl, zvDataClassImpl*),
                                               zvReflect::END_OF_MEMBERS};
    // The parent is given by a const char*, not by a pointer to another Cinfo. The members array
    // stores its records by value, so the pointers of the next table occur once in each element.
    constexpr Member s_ZvdataclassCinfoMembers[] = {
        ZV_TRACKED(zvDataClass::Cinfo, name, const char*), ZV_TRACKED(zvDataClass::Cinfo, parent, const char*),
        ZV_TRACKED(zvDataClass::Cinfo, members, zvArray<zvDataClass::Cinfo::Member, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // These records are the elements of Cinfo::members. valuePtr is an untyped const void*, so the
    // entry gives an address but not the kind of value that lies there.
    constexpr Member s_ZvdataclassCinfoMemberMembers[] = {
        ZV_TRACKED(zvDataClass::Cinfo::Member, name, const char*),
        ZV_TRACKED(zvDataClass::Cinfo::Member, type, zvTypeManager::Type*),
        ZV_TRACKED(zvDataClass::Cinfo::Member, valuePtr, const void*), zvReflect::END_OF_MEMBERS};
    // Describes one element of zvPackfileData::m_chunks. Unlike that class's own members, the
    // Chunk type can be named from here, so its table needs no friend access.
    constexpr Member s_ZvpackfiledataChunkMembers[] = {ZV_TRACKED(zvPackfileData::Chunk, pointer, void*),
                                                       zvReflect::END_OF_MEMBERS};
    // Lists the pointer-bearing members in the order the class declares them; the two contents
    // indices and m_gatheringRefused are left out as plain values. The header declares the arrays
    // and pointer maps without an allocator argument while the entries spell out
    // zvContainerHeapAllocator, so the two have to stay in step. m_startOptions is held by value
    // and described by the next table. The row of zvBinaryPackfileWriter has no table, which rests
    // on the size check above: a member that enlarges that class stops the build.
    constexpr Member s_ZvpackfilewriterMembers[] = {
        ZV_TRACKED(zvPackfileWriter, m_pendingWrites,
                   zvArray<zvPackfileWriter::PendingWrite, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_knownObjects, zvPointerMap<const void*, int, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_imports, zvPointerMap<const void*, const char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_exports, zvPointerMap<const void*, const char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_exportOrder, zvArray<const void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_knownClasses, zvStringMap<const zvClass*>),
        ZV_TRACKED(zvPackfileWriter, m_replacements, zvPointerMap<const void*, const void*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_knownSections, zvArray<char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_sectionTagToIndex, zvStringMap<int>),
        ZV_TRACKED(zvPackfileWriter, m_objectsWithUnregisteredClass,
                   zvArray<zvPackfileWriter::UnregisteredObject, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_sectionOverrideByPointer,
                   zvPointerMap<const void*, int, zvContainerHeapAllocator>),
        ZV_TRACKED(zvPackfileWriter, m_sectionOverrideByType, zvStringMap<int>),
        ZV_TRACKED(zvPackfileWriter, m_pwIndexesFromReferencedPointer, zvSerializeMultiMap<const void*, int>),
        ZV_TRACKED(zvPackfileWriter, m_startOptions, zvPackfileWriter::Options),
        zvReflect::END_OF_MEMBERS};
    // m_userTag, m_layout and the two write flags hold no address and are left out.
    // m_contentsVersion is text that the options only point to, while m_truePredicates is an array
    // of their own, copied element by element on assignment.
    constexpr Member s_ZvpackfilewriterOptionsMembers[] = {
        ZV_TRACKED(zvPackfileWriter::Options, m_contentsVersion, const char*),
        ZV_TRACKED(zvPackfileWriter::Options, m_truePredicates, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The first pair is the object and class to write, the second pair what the scan was given.
    // Without a listener the two pointers are equal, but the classes can still differ when the
    // registry finds a derived class. m_sectionIndex and m_dataSize are plain numbers and are left
    // out.
    constexpr Member s_ZvpackfilewriterPendingwriteMembers[] = {
        ZV_TRACKED(zvPackfileWriter::PendingWrite, m_pointer, const void*),
        ZV_TRACKED(zvPackfileWriter::PendingWrite, m_klass, const zvClass*),
        ZV_TRACKED(zvPackfileWriter::PendingWrite, m_origPointer, const void*),
        ZV_TRACKED(zvPackfileWriter::PendingWrite, m_origClass, const zvClass*), zvReflect::END_OF_MEMBERS};
    // zvPackfileSectionHeader::getExports appends such records, with data set to the section's
    // contents plus the entry's offset: contents at 0x1000 and an offset of 0x20 give 0x1020.
    constexpr Member s_ZvresourceExportMembers[] = {ZV_TRACKED(zvResource::Export, name, const char*),
                                                    ZV_TRACKED(zvResource::Export, data, void*),
                                                    zvReflect::END_OF_MEMBERS};
    // location is a void**, the address of a pointer slot and not of the imported object itself.
    // That is one level of indirection more than data in Export.
    constexpr Member s_ZvresourceImportMembers[] = {ZV_TRACKED(zvResource::Import, name, const char*),
                                                    ZV_TRACKED(zvResource::Import, location, void**),
                                                    zvReflect::END_OF_MEMBERS};
    // The name and the identifier are raw const char pointers here, while
    // zvMemoryResourceHandle::ExternalLink below has zvStringPtr members for the same two.
    // m_memberAccessor is held by value and entered as one member.
    constexpr Member s_ZvresourcehandleLinkMembers[] = {
        ZV_TRACKED(zvResourceHandle::Link, m_memberName, const char*),
        ZV_TRACKED(zvResourceHandle::Link, m_externalId, const char*),
        ZV_TRACKED(zvResourceHandle::Link, m_memberAccessor, zvClassMemberAccessor), zvReflect::END_OF_MEMBERS};
    // m_variant is a zvRefVariant, not the zvVariant that zvObjectResource and zvDataWorldNative
    // hold, and the entry has to name the right one. m_references stores ExternalLink records by
    // value, so each element carries the two strings of the next table.
    constexpr Member s_ZvmemoryresourcehandleMembers[] = {
        ZV_TRACKED(zvMemoryResourceHandle, m_variant, zvRefVariant),
        ZV_TRACKED(zvMemoryResourceHandle, m_name, zvStringPtr),
        ZV_TRACKED(zvMemoryResourceHandle, m_references,
                   zvArray<zvMemoryResourceHandle::ExternalLink, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both strings need an entry: the tables list a zvStringPtr as pointer-bearing just as they do
    // a raw char pointer.
    constexpr Member s_ZvmemoryresourcehandleExternallinkMembers[] = {
        ZV_TRACKED(zvMemoryResourceHandle::ExternalLink, m_memberName, zvStringPtr),
        ZV_TRACKED(zvMemoryResourceHandle::ExternalLink, m_externalId, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // Containers are linked both ways: m_parent goes up and m_children goes down, both by
    // zvMemoryResourceContainer pointers. The table describes a single container, so its parent
    // and children are separate objects with this same layout.
    constexpr Member s_ZvmemoryresourcecontainerMembers[] = {
        ZV_TRACKED(zvMemoryResourceContainer, m_name, zvStringPtr),
        ZV_TRACKED(zvMemoryResourceContainer, m_parent, zvMemoryResourceContainer*),
        ZV_TRACKED(zvMemoryResourceContainer, m_resourceHandles,
                   zvArray<zvMemoryResourceHandle*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvMemoryResourceContainer, m_children,
                   zvArray<zvMemoryResourceContainer*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The values are zvResourceHandle pointers, not the zvMemoryResourceHandle pointers that the
    // container above stores. A zvStringMap is written with its value type alone; no table here
    // names an allocator for one.
    constexpr Member s_ZvcontainerresourcemapMembers[] = {
        ZV_TRACKED(zvContainerResourceMap, m_resources, zvStringMap<zvResourceHandle*>), zvReflect::END_OF_MEMBERS};
    // m_next points to the record's own type, so predicates chain without a separate list: a chain
    // of three is three objects, each with this layout.
    constexpr Member s_ZvcontentpredicateMembers[] = {ZV_TRACKED(zvContentPredicate, m_predicateName, const char*),
                                                      ZV_TRACKED(zvContentPredicate, m_next, zvContentPredicate*),
                                                      zvReflect::END_OF_MEMBERS};
    // Local is registered as a basic type and has no table, while Global, Finish and Import have
    // theirs below; the array of Local records is still entered for its storage.
    // zvPackfileWriter::enterObject makes one zvRelocationInfo for each object it goes on to scan,
    // and addObject follows the entries of its m_global.
    constexpr Member s_ZvrelocationinfoMembers[] = {
        ZV_TRACKED(zvRelocationInfo, m_local, zvArray<zvRelocationInfo::Local, zvContainerHeapAllocator>),
        ZV_TRACKED(zvRelocationInfo, m_global, zvArray<zvRelocationInfo::Global, zvContainerHeapAllocator>),
        ZV_TRACKED(zvRelocationInfo, m_finish, zvArray<zvRelocationInfo::Finish, zvContainerHeapAllocator>),
        ZV_TRACKED(zvRelocationInfo, m_imports, zvArray<zvRelocationInfo::Import, zvContainerHeapAllocator>),
        ZV_TRACKED(zvRelocationInfo, m_pool, zvRelocationInfo::Pool*),
        zvReflect::END_OF_MEMBERS};
    // The two fields that zvPackfileWriter::addObject tests for null before it follows a
    // reference. The m_isArrayClass mark it reads beside them holds no address and is left out.
    constexpr Member s_ZvrelocationinfoGlobalMembers[] = {
        ZV_TRACKED(zvRelocationInfo::Global, m_toAddress, void*),
        ZV_TRACKED(zvRelocationInfo::Global, m_toClass, const zvClass*), zvReflect::END_OF_MEMBERS};
    // The class is given as text here, not by a zvClass pointer as in Global, so the entry's type
    // is const char*.
    constexpr Member s_ZvrelocationinfoFinishMembers[] = {
        ZV_TRACKED(zvRelocationInfo::Finish, m_className, const char*), zvReflect::END_OF_MEMBERS};
    // A different type from zvResource::Import, despite the shared last name: this table has an
    // identifier and no slot address. The rows keep the two apart by their full scoped names.
    constexpr Member s_ZvrelocationinfoImportMembers[] = {
        ZV_TRACKED(zvRelocationInfo::Import, m_identifier, const char*), zvReflect::END_OF_MEMBERS};
    // The string is m_sdk here and m_sdkVersion in the XML header below, so the two tables are
    // alike in shape but cannot be exchanged. The predicate ids are plain numbers; the array is
    // entered for its storage.
    constexpr Member s_ZvbinarytagfileHeaderMembers[] = {
        ZV_TRACKED(zvBinaryTagfile::Header, m_sdk, zvStringPtr),
        ZV_TRACKED(zvBinaryTagfile::Header, m_truePredicates, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The same pair of types as in the binary header. The XML tagfile reader and writer have rows
    // without a member table, so a pointer-bearing member added to either of them would need a new
    // table and a changed row.
    constexpr Member s_ZvxmltagfileHeaderMembers[] = {
        ZV_TRACKED(zvXmlTagfile::Header, m_sdkVersion, zvStringPtr),
        ZV_TRACKED(zvXmlTagfile::Header, m_truePredicates, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // One entry, where zvPackfileWriter::Options has two: this table has no contents version. Both
    // types are called Options, so entry and row need the outer class in front.
    constexpr Member s_ZvtagfilewriterOptionsMembers[] = {
        ZV_TRACKED(zvTagfileWriter::Options, m_truePredicates, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // Both strings are held by value, so the attribute array of a StartElement holds them in its
    // own storage, one pair for each attribute.
    constexpr Member s_ZvxmlparserAttributeMembers[] = {ZV_TRACKED(zvXmlParser::Attribute, name, zvStringPtr),
                                                        ZV_TRACKED(zvXmlParser::Attribute, value, zvStringPtr),
                                                        zvReflect::END_OF_MEMBERS};
    // The array object is part of the node, so an element without attributes has the same layout
    // as one with many. What a single attribute holds is left to the table above.
    constexpr Member s_ZvxmlparserStartelementMembers[] = {
        ZV_TRACKED(zvXmlParser::StartElement, name, zvStringPtr),
        ZV_TRACKED(zvXmlParser::StartElement, attributes, zvArray<zvXmlParser::Attribute, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // StartElement also has a member called name, but this entry has to say EndElement: the
    // position is that of the member within the class named.
    constexpr Member s_ZvxmlparserEndelementMembers[] = {ZV_TRACKED(zvXmlParser::EndElement, name, zvStringPtr),
                                                         zvReflect::END_OF_MEMBERS};
    // The string is called text here, not name as in the two element types. Node has a row without
    // a table, so the strings are listed with the kind of node that holds them.
    constexpr Member s_ZvxmlparserCharactersMembers[] = {ZV_TRACKED(zvXmlParser::Characters, text, zvStringPtr),
                                                         zvReflect::END_OF_MEMBERS};
    // The named variants are stored by value in one array: this entry covers the array, and the
    // next table covers the members inside each element.
    constexpr Member s_ZvrootlevelcontainerMembers[] = {
        ZV_TRACKED(zvRootLevelContainer, m_namedVariants,
                   zvArray<zvRootLevelContainer::NamedVariant, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The class name is kept as a string beside the variant, which is a zvRefVariant as in
    // zvMemoryResourceHandle. Each of the three is pointer-bearing on its own and needs its own
    // entry.
    constexpr Member s_ZvrootlevelcontainerNamedvariantMembers[] = {
        ZV_TRACKED(zvRootLevelContainer::NamedVariant, m_name, zvStringPtr),
        ZV_TRACKED(zvRootLevelContainer::NamedVariant, m_className, zvStringPtr),
        ZV_TRACKED(zvRootLevelContainer::NamedVariant, m_variant, zvRefVariant), zvReflect::END_OF_MEMBERS};
    // m_topLevelObject is a string here, although zvPackfileData and zvObjectResource use the same
    // name for a void* and a zvVariant. The type in an entry has to follow the class, not the
    // member's name.
    constexpr Member s_ZvserializedeprecatedXmlpackfileheaderMembers[] = {
        ZV_TRACKED(zvSerializeDeprecated::XmlPackfileHeader, m_contentsVersion, zvStringPtr),
        ZV_TRACKED(zvSerializeDeprecated::XmlPackfileHeader, m_topLevelObject, zvStringPtr),
        ZV_TRACKED(zvSerializeDeprecated::XmlPackfileHeader, m_truePredicates,
                   zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The message is the one member entered. The nested ErrorID is registered as a basic type and
    // needs no table.
    constexpr Member s_ZvserializeutilErrordetailsMembers[] = {
        ZV_TRACKED(zvSerializeUtil::ErrorDetails, defaultMessage, zvStringPtr), zvReflect::END_OF_MEMBERS};
    // Two pointers to const, one to a class name registry and one to a type info registry.
    // SaveOptions is registered as a basic type, so the load and save options are not treated
    // alike: a pointer added to SaveOptions would call for a table and a classLayout row.
    constexpr Member s_ZvserializeutilLoadoptionsMembers[] = {
        ZV_TRACKED(zvSerializeUtil::LoadOptions, m_classNameReg, const zvClassNameRegistry*),
        ZV_TRACKED(zvSerializeUtil::LoadOptions, m_typeInfoReg, const zvTypeInfoRegistry*), zvReflect::END_OF_MEMBERS};
    // A string and a predicate array again, as in both tagfile headers, but the string is called
    // m_version here.
    constexpr Member s_ZvserializeutilFormatdetailsMembers[] = {
        ZV_TRACKED(zvSerializeUtil::FormatDetails, m_version, zvStringPtr),
        ZV_TRACKED(zvSerializeUtil::FormatDetails, m_truePredicates, zvArray<zvUint16, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // The names are raw const char pointers, as in the patch records below, and not zvStringPtr.
    // components is a bare pointer to Component records rather than an array object, so the entry
    // does not tell how many there are.
    constexpr Member s_ZvversionpatchmanagerPatchinfoMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::PatchInfo, oldName, const char*),
        ZV_TRACKED(zvVersionPatchManager::PatchInfo, newName, const char*),
        ZV_TRACKED(zvVersionPatchManager::PatchInfo, components, const zvVersionPatchManager::PatchInfo::Component*),
        zvReflect::END_OF_MEMBERS};
    // patch is a const void*, so the entry does not tell which kind of patch record it leads to.
    // The patch types that follow are laid out one by one, each with its own table and row.
    constexpr Member s_ZvversionpatchmanagerPatchinfoComponentMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::PatchInfo::Component, patch, const void*), zvReflect::END_OF_MEMBERS};
    // The same shape as FunctionPatch and CastPatch below, yet each has its own table because an
    // entry names the class it belongs to.
    constexpr Member s_ZvversionpatchmanagerDependspatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::DependsPatch, name, const char*), zvReflect::END_OF_MEMBERS};
    // PatchInfo above has members with these same two names, so the class in the entry is what
    // tells the tables apart.
    constexpr Member s_ZvversionpatchmanagerMemberrenamedpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::MemberRenamedPatch, oldName, const char*),
        ZV_TRACKED(zvVersionPatchManager::MemberRenamedPatch, newName, const char*), zvReflect::END_OF_MEMBERS};
    // defaultPtr is untyped. typeName beside it is text and is entered only as a char pointer, so
    // the table draws no link between the two.
    constexpr Member s_ZvversionpatchmanagerMemberaddedpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::MemberAddedPatch, name, const char*),
        ZV_TRACKED(zvVersionPatchManager::MemberAddedPatch, typeName, const char*),
        ZV_TRACKED(zvVersionPatchManager::MemberAddedPatch, defaultPtr, const void*), zvReflect::END_OF_MEMBERS};
    // MemberAddedPatch without the default: two texts, each entered by its address.
    constexpr Member s_ZvversionpatchmanagerMemberremovedpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::MemberRemovedPatch, name, const char*),
        ZV_TRACKED(zvVersionPatchManager::MemberRemovedPatch, typeName, const char*), zvReflect::END_OF_MEMBERS};
    // Both parents are given by const char pointers, not by zvClass pointers, so no class record
    // is reached from this table.
    constexpr Member s_ZvversionpatchmanagerSetparentpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::SetParentPatch, oldParent, const char*),
        ZV_TRACKED(zvVersionPatchManager::SetParentPatch, newParent, const char*), zvReflect::END_OF_MEMBERS};
    // One text is entered. Another pointer member in this record would need its own entry before
    // END_OF_MEMBERS.
    constexpr Member s_ZvversionpatchmanagerFunctionpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::FunctionPatch, name, const char*), zvReflect::END_OF_MEMBERS};
    // Differs from the FunctionPatch table only in the class named. Swapping the two in s_rows
    // would describe one type by the other's members.
    constexpr Member s_ZvversionpatchmanagerCastpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::CastPatch, name, const char*), zvReflect::END_OF_MEMBERS};
    // Like MemberAddedPatch, it has a name and an untyped default, but no typeName entry between
    // them.
    constexpr Member s_ZvversionpatchmanagerDefaultchangedpatchMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::DefaultChangedPatch, name, const char*),
        ZV_TRACKED(zvVersionPatchManager::DefaultChangedPatch, defaultPtr, const void*), zvReflect::END_OF_MEMBERS};
    // Reached from zvVersionPatchManager through its m_uidFromClassVersion pointer.
    // m_indexFromName has plain zvInt32 values and is entered for the map's storage. m_names holds
    // const char pointers, while m_cachedNames maps to char pointers without const, so the two
    // entries must not borrow each other's type.
    constexpr Member s_ZvversionpatchmanagerUidfromclassversionMembers[] = {
        ZV_TRACKED(zvVersionPatchManager::UidFromClassVersion, m_indexFromName, zvStringMap<zvInt32>),
        ZV_TRACKED(zvVersionPatchManager::UidFromClassVersion, m_names, zvArray<const char*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvVersionPatchManager::UidFromClassVersion, m_cachedNames, zvStringMap<char*>),
        ZV_TRACKED(zvVersionPatchManager::UidFromClassVersion, m_allocator, zvMemoryAllocator*),
        zvReflect::END_OF_MEMBERS};
    // The registry pointer is not to const, unlike the zvClassNameRegistry pointers in the other
    // tables, so an entry copied from one of them would have the wrong type.
    constexpr Member s_ZvdefaultclasswrapperMembers[] = {
        ZV_TRACKED(zvDefaultClassWrapper, m_nameReg, zvClassNameRegistry*), zvReflect::END_OF_MEMBERS};

    // One row for each registered type. classLayout is given a member table, or ZV_NULL in its
    // place for a class with no entries of its own; basicLayoutRow takes plain types such as
    // zvPackfileHeader, whose fields are numbers and text inside the record. The template
    // argument, the name string and the table all stand for the same type and have to be changed
    // together. A plain type that gains a pointer moves from basicLayoutRow to classLayout and
    // needs a table above. Being constexpr, the rows need no start-up code to fill them.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvObjectCopier>("zvObjectCopier", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvDataWorldDict>("zvDataWorldDict", s_scope, s_ZvdataworlddictMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataWorldNative>("zvDataWorldNative", s_scope, s_ZvdataworldnativeMembers, ZV_NULL,
                                                  false),
        zvReflect::classLayout<zvDataObjectToNative>(
            "zvDataObjectToNative", s_scope, zvSerializeTrackerLayouts::s_dataObjectToNativeMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataObjectToNative::Alloc>("zvDataObjectToNative::Alloc", s_scope,
                                                            s_ZvdataobjecttonativeAllocMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataObjectToNative::DummyArray>(
            "zvDataObjectToNative::DummyArray", s_scope, s_ZvdataobjecttonativeDummyarrayMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvDataObjectToNative::DummyRelArray>("zvDataObjectToNative::DummyRelArray", s_scope),
        zvReflect::classLayout<zvDataObjectToNative::CopyInfoOut>(
            "zvDataObjectToNative::CopyInfoOut", s_scope, s_ZvdataobjecttonativeCopyinfooutMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataObject>("zvDataObject", s_scope, s_ZvdataobjectMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataArray>("zvDataArray", s_scope, s_ZvdataarrayMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataClass>("zvDataClass", s_scope, s_ZvdataclassMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataClass::Cinfo>("zvDataClass::Cinfo", s_scope, s_ZvdataclassCinfoMembers, ZV_NULL,
                                                   false),
        zvReflect::classLayout<zvDataClass::Cinfo::Member>("zvDataClass::Cinfo::Member", s_scope,
                                                           s_ZvdataclassCinfoMemberMembers, ZV_NULL, false),
        zvReflect::classLayout<zvDataWorld>("zvDataWorld", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvDataWorld::DataWorldType>("zvDataWorld::DataWorldType", s_scope),
        zvReflect::classLayout<zvDataRefCounted>("zvDataRefCounted", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvBinaryPackfileWriter>("zvBinaryPackfileWriter", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvPackfileHeader>("zvPackfileHeader", s_scope),
        zvReflect::basicLayoutRow<zvPackfileSectionHeader>("zvPackfileSectionHeader", s_scope),
        zvReflect::classLayout<zvPackfileData>("zvPackfileData", s_scope,
                                               zvSerializeTrackerLayouts::s_packfileDataMembers, ZV_NULL, false),
        zvReflect::classLayout<zvPackfileData::Chunk>("zvPackfileData::Chunk", s_scope, s_ZvpackfiledataChunkMembers,
                                                      ZV_NULL, false),
        zvReflect::classLayout<zvPackfileWriter>("zvPackfileWriter", s_scope, s_ZvpackfilewriterMembers, ZV_NULL,
                                                 false),
        zvReflect::classLayout<zvPackfileWriter::AddObjectListener>("zvPackfileWriter::AddObjectListener", s_scope,
                                                                    ZV_NULL, false),
        zvReflect::classLayout<zvPackfileWriter::Options>("zvPackfileWriter::Options", s_scope,
                                                          s_ZvpackfilewriterOptionsMembers, ZV_NULL, false),
        zvReflect::classLayout<zvPackfileWriter::PendingWrite>("zvPackfileWriter::PendingWrite", s_scope,
                                                               s_ZvpackfilewriterPendingwriteMembers, ZV_NULL, false),
        zvReflect::classLayout<zvObjectResource>("zvObjectResource", s_scope,
                                                 zvSerializeTrackerLayouts::s_objectResourceMembers, ZV_NULL, false),
        zvReflect::classLayout<zvResource>("zvResource", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResource::Export>("zvResource::Export", s_scope, s_ZvresourceExportMembers, ZV_NULL,
                                                   false),
        zvReflect::classLayout<zvResource::Import>("zvResource::Import", s_scope, s_ZvresourceImportMembers, ZV_NULL,
                                                   false),
        zvReflect::classLayout<zvResourceBase>("zvResourceBase", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvResourceBase::Type>("zvResourceBase::Type", s_scope),
        zvReflect::classLayout<zvResourceHandle>("zvResourceHandle", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResourceHandle::Link>("zvResourceHandle::Link", s_scope, s_ZvresourcehandleLinkMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvResourceContainer>("zvResourceContainer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResourceMap>("zvResourceMap", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvMemoryResourceHandle>("zvMemoryResourceHandle", s_scope,
                                                       s_ZvmemoryresourcehandleMembers, ZV_NULL, false),
        zvReflect::classLayout<zvMemoryResourceHandle::ExternalLink>("zvMemoryResourceHandle::ExternalLink", s_scope,
                                                                     s_ZvmemoryresourcehandleExternallinkMembers,
                                                                     ZV_NULL, false),
        zvReflect::classLayout<zvMemoryResourceContainer>("zvMemoryResourceContainer", s_scope,
                                                          s_ZvmemoryresourcecontainerMembers, ZV_NULL, false),
        zvReflect::classLayout<zvContainerResourceMap>("zvContainerResourceMap", s_scope,
                                                       s_ZvcontainerresourcemapMembers, ZV_NULL, false),
        zvReflect::classLayout<zvPlatformObjectWriter>("zvPlatformObjectWriter", s_scope,
                                                       zvSerializeTrackerLayouts::s_platformObjectWriterMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvPlatformObjectWriter::Cache>(
            "zvPlatformObjectWriter::Cache", s_scope, zvSerializeTrackerLayouts::s_platformObjectWriterCacheMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvContentPredicate>("zvContentPredicate", s_scope, s_ZvcontentpredicateMembers, ZV_NULL,
                                                   false),
        zvReflect::basicLayoutRow<zvContentPredicate::PredicateIdEnum>("zvContentPredicate::PredicateIdEnum", s_scope),
        zvReflect::classLayout<zvObjectWriter>("zvObjectWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvRelocationInfo>("zvRelocationInfo", s_scope, s_ZvrelocationinfoMembers, ZV_NULL,
                                                 false),
        zvReflect::basicLayoutRow<zvRelocationInfo::Local>("zvRelocationInfo::Local", s_scope),
        zvReflect::classLayout<zvRelocationInfo::Global>("zvRelocationInfo::Global", s_scope,
                                                         s_ZvrelocationinfoGlobalMembers, ZV_NULL, false),
        zvReflect::classLayout<zvRelocationInfo::Finish>("zvRelocationInfo::Finish", s_scope,
                                                         s_ZvrelocationinfoFinishMembers, ZV_NULL, false),
        zvReflect::classLayout<zvRelocationInfo::Import>("zvRelocationInfo::Import", s_scope,
                                                         s_ZvrelocationinfoImportMembers, ZV_NULL, false),
        zvReflect::classLayout<zvBinaryTagfile::Header>("zvBinaryTagfile::Header", s_scope,
                                                        s_ZvbinarytagfileHeaderMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvBinaryTagfile::TagType>("zvBinaryTagfile::TagType", s_scope),
        zvReflect::classLayout<zvBinaryTagfileReader>("zvBinaryTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvBinaryTagfileWriter>("zvBinaryTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvXmlTagfile::Header>("zvXmlTagfile::Header", s_scope, s_ZvxmltagfileHeaderMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvXmlTagfileReader>("zvXmlTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvXmlTagfileWriter>("zvXmlTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvTagfileReader>("zvTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvTagfileReader::FormatType>("zvTagfileReader::FormatType", s_scope),
        zvReflect::classLayout<zvTagfileWriter>("zvTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvTagfileWriter::AddDataObjectListener>("zvTagfileWriter::AddDataObjectListener",
                                                                       s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvTagfileWriter::Options>("zvTagfileWriter::Options", s_scope,
                                                         s_ZvtagfilewriterOptionsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvLegacyType>("zvLegacyType", s_scope),
        zvReflect::basicLayoutRow<zvTypeManager::SubType>("zvTypeManager::SubType", s_scope),
        zvReflect::basicLayoutRow<zvFloatParseUtil>("zvFloatParseUtil", s_scope),
        zvReflect::classLayout<zvParserBuffer>("zvParserBuffer", s_scope,
                                               zvSerializeTrackerLayouts::s_parserBufferMembers, ZV_NULL, false),
        zvReflect::classLayout<zvXmlLexAnalyzer>("zvXmlLexAnalyzer", s_scope,
                                                 zvSerializeTrackerLayouts::s_xmlLexAnalyzerMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvXmlLexAnalyzer::Token>("zvXmlLexAnalyzer::Token", s_scope),
        zvReflect::classLayout<zvXmlParser>("zvXmlParser", s_scope, zvSerializeTrackerLayouts::s_xmlParserMembers,
                                            ZV_NULL, false),
        zvReflect::basicLayoutRow<zvXmlParser::NodeType>("zvXmlParser::NodeType", s_scope),
        zvReflect::classLayout<zvXmlParser::Attribute>("zvXmlParser::Attribute", s_scope, s_ZvxmlparserAttributeMembers,
                                                       ZV_NULL, false),
        zvReflect::classLayout<zvXmlParser::Node>("zvXmlParser::Node", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvXmlParser::StartElement>("zvXmlParser::StartElement", s_scope,
                                                          s_ZvxmlparserStartelementMembers, ZV_NULL, false),
        zvReflect::classLayout<zvXmlParser::EndElement>("zvXmlParser::EndElement", s_scope,
                                                        s_ZvxmlparserEndelementMembers, ZV_NULL, false),
        zvReflect::classLayout<zvXmlParser::Characters>("zvXmlParser::Characters", s_scope,
                                                        s_ZvxmlparserCharactersMembers, ZV_NULL, false),
        zvReflect::classLayout<zvXmlStreamParser>("zvXmlStreamParser", s_scope,
                                                  zvSerializeTrackerLayouts::s_xmlStreamParserMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvXmlStreamParser::Token>("zvXmlStreamParser::Token", s_scope),
        zvReflect::basicLayoutRow<zvXmlStreamParser::SubString>("zvXmlStreamParser::SubString", s_scope),
        zvReflect::classLayout<zvBuiltinTypeRegistry>("zvBuiltinTypeRegistry", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvRootLevelContainer>("zvRootLevelContainer", s_scope, s_ZvrootlevelcontainerMembers,
                                                     ZV_NULL, false),
        zvReflect::classLayout<zvRootLevelContainer::NamedVariant>(
            "zvRootLevelContainer::NamedVariant", s_scope, s_ZvrootlevelcontainerNamedvariantMembers, ZV_NULL, false),
        zvReflect::classLayout<zvSerializeDeprecated>("zvSerializeDeprecated", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvSerializeDeprecated::XmlPackfileHeader>(
            "zvSerializeDeprecated::XmlPackfileHeader", s_scope, s_ZvserializedeprecatedXmlpackfileheaderMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvSerializeUtil::ErrorDetails>("zvSerializeUtil::ErrorDetails", s_scope,
                                                              s_ZvserializeutilErrordetailsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvSerializeUtil::ErrorDetails::ErrorID>("zvSerializeUtil::ErrorDetails::ErrorID",
                                                                          s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::SaveOptions>("zvSerializeUtil::SaveOptions", s_scope),
        zvReflect::classLayout<zvSerializeUtil::LoadOptions>("zvSerializeUtil::LoadOptions", s_scope,
                                                             s_ZvserializeutilLoadoptionsMembers, ZV_NULL, false),
        zvReflect::classLayout<zvSerializeUtil::FormatDetails>("zvSerializeUtil::FormatDetails", s_scope,
                                                               s_ZvserializeutilFormatdetailsMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvSerializeUtil::SaveOptionBits>("zvSerializeUtil::SaveOptionBits", s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::LoadOptionBits>("zvSerializeUtil::LoadOptionBits", s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::FormatType>("zvSerializeUtil::FormatType", s_scope),
        zvReflect::classLayout<zvStaticClassNameRegistry>("zvStaticClassNameRegistry", s_scope,
                                                          zvSerializeTrackerLayouts::s_staticClassNameRegistryMembers,
                                                          ZV_NULL, false),
        zvReflect::basicLayoutRow<zvStructureLayout>("zvStructureLayout", s_scope),
        zvReflect::basicLayoutRow<zvStructureLayout::LayoutRules>("zvStructureLayout::LayoutRules", s_scope),
        zvReflect::classLayout<zvVersionPatchManager>(
            "zvVersionPatchManager", s_scope, zvSerializeTrackerLayouts::s_versionPatchManagerMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvVersionPatchManager::PatchType>("zvVersionPatchManager::PatchType", s_scope),
        zvReflect::classLayout<zvVersionPatchManager::PatchInfo>(
            "zvVersionPatchManager::PatchInfo", s_scope, s_ZvversionpatchmanagerPatchinfoMembers, ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::PatchInfo::Component>(
            "zvVersionPatchManager::PatchInfo::Component", s_scope, s_ZvversionpatchmanagerPatchinfoComponentMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::DependsPatch>(
            "zvVersionPatchManager::DependsPatch", s_scope, s_ZvversionpatchmanagerDependspatchMembers, ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::MemberRenamedPatch>(
            "zvVersionPatchManager::MemberRenamedPatch", s_scope, s_ZvversionpatchmanagerMemberrenamedpatchMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::MemberAddedPatch>(
            "zvVersionPatchManager::MemberAddedPatch", s_scope, s_ZvversionpatchmanagerMemberaddedpatchMembers, ZV_NULL,
            false),
        zvReflect::classLayout<zvVersionPatchManager::MemberRemovedPatch>(
            "zvVersionPatchManager::MemberRemovedPatch", s_scope, s_ZvversionpatchmanagerMemberremovedpatchMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::SetParentPatch>("zvVersionPatchManager::SetParentPatch", s_scope,
                                                                      s_ZvversionpatchmanagerSetparentpatchMembers,
                                                                      ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::FunctionPatch>("zvVersionPatchManager::FunctionPatch", s_scope,
                                                                     s_ZvversionpatchmanagerFunctionpatchMembers,
                                                                     ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::CastPatch>(
            "zvVersionPatchManager::CastPatch", s_scope, s_ZvversionpatchmanagerCastpatchMembers, ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::DefaultChangedPatch>(
            "zvVersionPatchManager::DefaultChangedPatch", s_scope, s_ZvversionpatchmanagerDefaultchangedpatchMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::ClassWrapper>("zvVersionPatchManager::ClassWrapper", s_scope,
                                                                    ZV_NULL, false),
        zvReflect::classLayout<zvVersionPatchManager::UidFromClassVersion>(
            "zvVersionPatchManager::UidFromClassVersion", s_scope, s_ZvversionpatchmanagerUidfromclassversionMembers,
            ZV_NULL, false),
        zvReflect::classLayout<zvDefaultClassWrapper>("zvDefaultClassWrapper", s_scope, s_ZvdefaultclasswrapperMembers,
                                                      ZV_NULL, false),
    };
    // One node for each row, counted from s_rows, so a new row needs no change here. Unlike the
    // rows, the nodes are not constant. Their static storage keeps them in place after the
    // registration call returns.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The unit bears the name of the friend struct above. Its body is the only code that runs here;
// the tables and rows it hands over are constant data.
ZV_REGISTRATION_UNIT(zvSerializeTrackerLayouts, 200)
{
    // The two arrays have equal length because s_nodes takes its size from s_rows, so there is a
    // node for each row passed.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
