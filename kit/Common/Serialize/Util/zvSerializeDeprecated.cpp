#include <Common/Serialize/Util/zvSerializeDeprecated.h>

#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Serialize/Util/Xml/zvXmlParser.h>

#include <cstring>

const char* const zvSerializeDeprecated::VERSIONING_NOT_LINKED_TEXT =
    "Packfile versioning support is not linked. Versioning packfiles at runtime was deprecated in Zentov-7.0.0.\n"
    "Loading packfiles that are not current needs the deprecated serialization code, which is excluded by\n"
    "ZV_EXCLUDE_FEATURE_SerializeDeprecatedPre700 in zvProductFeatures; linking it costs several hundred kilobytes.\n"
    "Alternatively convert the packfiles to the current version offline before loading them.";

const char* const zvSerializeDeprecated::XML_PACKFILE_NOT_LINKED_TEXT =
    "XML packfile support is not linked. Perhaps you have ZV_EXCLUDE_FEATURE_SerializeDeprecatedPre700 in "
    "zvProductFeatures";

namespace
{
    zvSingletonInitNode s_deprecatedNode("zvSerializeDeprecated", zvSerializeDeprecated::create,
                                         reinterpret_cast<void**>(&zvSingleton<zvSerializeDeprecated>::s_instance));

    zvSerializeDeprecated& stub()
    {
        static zvSerializeDeprecated s_stub;
        // Static storage: a last reference going must not free it.
        static const bool s_notOwned = (s_stub.setNotOwned(), true);
        (void)s_notOwned;
        return s_stub;
    }

    void raise(zvSerializeUtil::ErrorDetails* errors, const char* text)
    {
        if (errors != ZV_NULL)
        {
            errors->raiseError(zvSerializeUtil::ErrorDetails::ERROR_NOT_LINKED, text);
        }
    }
} // namespace

zvReferencedObject* zvSerializeDeprecated::create()
{
    zvSerializeDeprecated& instance = stub();
    instance.addReference();
    return &instance;
}

void zvSerializeDeprecated::registerSingleton()
{
    s_deprecatedNode.link();
}

zvSerializeDeprecated& zvSerializeDeprecated::get()
{
    zvSerializeDeprecated* instance = getInstancePtr();
    return instance != ZV_NULL ? *instance : stub();
}

bool zvSerializeDeprecated::isSupported() const
{
    return false;
}

zvResult zvSerializeDeprecated::saveXmlPackfile(const void*, const zvClass&, zvStreamWriter*,
                                                const zvPackfileWriter::Options&, zvPackfileWriter::AddObjectListener*,
                                                zvSerializeUtil::ErrorDetails* errors)
{
    raise(errors, XML_PACKFILE_NOT_LINKED_TEXT);
    return ZV_FAILURE;
}

bool zvSerializeDeprecated::isLoadable(const zvSerializeUtil::FormatDetails&) const
{
    return false;
}

zvResource* zvSerializeDeprecated::loadPackfile(zvStreamReader*, const zvSerializeUtil::FormatDetails&,
                                                zvSerializeUtil::ErrorDetails* errors)
{
    raise(errors, VERSIONING_NOT_LINKED_TEXT);
    return ZV_NULL;
}

zvObjectResource* zvSerializeDeprecated::loadPackfileOnHeap(zvStreamReader*, const zvSerializeUtil::FormatDetails&,
                                                            zvSerializeUtil::ErrorDetails* errors)
{
    raise(errors, VERSIONING_NOT_LINKED_TEXT);
    return ZV_NULL;
}

zvResult zvSerializeDeprecated::readXmlPackfileHeader(zvStreamReader* stream, XmlPackfileHeader&,
                                                      zvSerializeUtil::ErrorDetails* errors)
{
    if (errors != ZV_NULL && stream != ZV_NULL)
    {
        zvXmlParser parser;
        zvXmlParser::Node* node = ZV_NULL;
        if (parser.readNode(node, stream) == ZV_SUCCESS && node != ZV_NULL)
        {
            const zvXmlParser::StartElement* start = node->asStart();
            if (start != ZV_NULL && start->name == "zvpackfile")
            {
                raise(errors, VERSIONING_NOT_LINKED_TEXT);
            }
        }
        if (node != ZV_NULL)
        {
            node->removeReference();
        }
    }
    return ZV_FAILURE;
}
