// Memory-tracker layouts of the serialization library, in the library's scope
// and link order. Plain types are TYPE_BASIC; classes list their
// pointer-bearing members only.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Serialize/Data/Util/zvDataObjectToNative.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Packfile/zvPackfileHeader.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Packfile/zvPackfileWriter.h>
#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Serialize/Serialize/Platform/zvObjectWriter.h>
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

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;

    const char s_scope[] = "zvSerialize";

    constexpr ClassDef s_rows[] = {
        zvReflect::basicLayoutRow<zvDataObjectToNative::DummyRelArray>("zvDataObjectToNative::DummyRelArray", s_scope),
        zvReflect::classLayout<zvDataWorld>("zvDataWorld", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvDataWorld::DataWorldType>("zvDataWorld::DataWorldType", s_scope),
        zvReflect::basicLayoutRow<zvPackfileHeader>("zvPackfileHeader", s_scope),
        zvReflect::basicLayoutRow<zvPackfileSectionHeader>("zvPackfileSectionHeader", s_scope),
        zvReflect::classLayout<zvPackfileWriter::AddObjectListener>("zvPackfileWriter::AddObjectListener", s_scope,
                                                                    ZV_NULL, false),
        zvReflect::classLayout<zvResource>("zvResource", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResourceBase>("zvResourceBase", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvResourceBase::Type>("zvResourceBase::Type", s_scope),
        zvReflect::classLayout<zvResourceHandle>("zvResourceHandle", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResourceContainer>("zvResourceContainer", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvResourceMap>("zvResourceMap", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvContentPredicate::PredicateIdEnum>("zvContentPredicate::PredicateIdEnum", s_scope),
        zvReflect::classLayout<zvObjectWriter>("zvObjectWriter", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvRelocationInfo::Local>("zvRelocationInfo::Local", s_scope),
        zvReflect::basicLayoutRow<zvBinaryTagfile::TagType>("zvBinaryTagfile::TagType", s_scope),
        zvReflect::classLayout<zvBinaryTagfileReader>("zvBinaryTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvBinaryTagfileWriter>("zvBinaryTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvXmlTagfileReader>("zvXmlTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvXmlTagfileWriter>("zvXmlTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvTagfileReader>("zvTagfileReader", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvTagfileReader::FormatType>("zvTagfileReader::FormatType", s_scope),
        zvReflect::classLayout<zvTagfileWriter>("zvTagfileWriter", s_scope, ZV_NULL, false),
        zvReflect::classLayout<zvTagfileWriter::AddDataObjectListener>("zvTagfileWriter::AddDataObjectListener",
                                                                       s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvLegacyType>("zvLegacyType", s_scope),
        zvReflect::basicLayoutRow<zvTypeManager::SubType>("zvTypeManager::SubType", s_scope),
        zvReflect::basicLayoutRow<zvFloatParseUtil>("zvFloatParseUtil", s_scope),
        zvReflect::basicLayoutRow<zvXmlLexAnalyzer::Token>("zvXmlLexAnalyzer::Token", s_scope),
        zvReflect::basicLayoutRow<zvXmlParser::NodeType>("zvXmlParser::NodeType", s_scope),
        zvReflect::classLayout<zvXmlParser::Node>("zvXmlParser::Node", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvXmlStreamParser::Token>("zvXmlStreamParser::Token", s_scope),
        zvReflect::basicLayoutRow<zvXmlStreamParser::SubString>("zvXmlStreamParser::SubString", s_scope),
        zvReflect::classLayout<zvSerializeDeprecated>("zvSerializeDeprecated", s_scope, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvSerializeUtil::ErrorDetails::ErrorID>("zvSerializeUtil::ErrorDetails::ErrorID",
                                                                          s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::SaveOptions>("zvSerializeUtil::SaveOptions", s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::SaveOptionBits>("zvSerializeUtil::SaveOptionBits", s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::LoadOptionBits>("zvSerializeUtil::LoadOptionBits", s_scope),
        zvReflect::basicLayoutRow<zvSerializeUtil::FormatType>("zvSerializeUtil::FormatType", s_scope),
        zvReflect::basicLayoutRow<zvStructureLayout>("zvStructureLayout", s_scope),
        zvReflect::basicLayoutRow<zvStructureLayout::LayoutRules>("zvStructureLayout::LayoutRules", s_scope),
        zvReflect::basicLayoutRow<zvVersionPatchManager::PatchType>("zvVersionPatchManager::PatchType", s_scope),
        zvReflect::classLayout<zvVersionPatchManager::ClassWrapper>("zvVersionPatchManager::ClassWrapper", s_scope,
                                                                    ZV_NULL, false),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvSerializeTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
