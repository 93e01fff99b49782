#pragma once

// The hook through which support for older packfiles and XML packfiles would
// be reached. This system links only the stub: every request is refused with
// a message that says the support is absent.

#include <Common/Base/Object/zvSingleton.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

class zvSerializeDeprecated : public zvReferencedObject, public zvSingleton<zvSerializeDeprecated>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSerializeDeprecated)

    struct XmlPackfileHeader
    {
        XmlPackfileHeader() : m_fileVersion(0), m_maxPredicate(0) {}
        zvInt32 m_fileVersion;
        zvStringPtr m_contentsVersion;
        zvStringPtr m_topLevelObject;
        zvUint16 m_maxPredicate;
        zvArray<zvUint16> m_truePredicates;
    };

    virtual bool isSupported() const;
    virtual zvResult saveXmlPackfile(const void* object, const zvClass& klass, zvStreamWriter* stream,
                                     const zvPackfileWriter::Options& options,
                                     zvPackfileWriter::AddObjectListener* listener,
                                     zvSerializeUtil::ErrorDetails* errors);
    virtual bool isLoadable(const zvSerializeUtil::FormatDetails& details) const;
    virtual zvResource* loadPackfile(zvStreamReader* stream, const zvSerializeUtil::FormatDetails& details,
                                     zvSerializeUtil::ErrorDetails* errors);
    virtual zvObjectResource* loadPackfileOnHeap(zvStreamReader* stream, const zvSerializeUtil::FormatDetails& details,
                                                 zvSerializeUtil::ErrorDetails* errors);
    /// The stub never succeeds; with an error record it reports a root "zvpackfile" as not linked.
    virtual zvResult readXmlPackfileHeader(zvStreamReader* stream, XmlPackfileHeader& headerOut,
                                           zvSerializeUtil::ErrorDetails* errors);

    /// The static instance with one reference added.
    static zvReferencedObject* create();
    /// Links the singleton's node on the module's singleton list (once).
    static void registerSingleton();
    /// The instance; the static stub while the singleton list has not made one.
    static zvSerializeDeprecated& get();

    static const char* const VERSIONING_NOT_LINKED_TEXT;
    static const char* const XML_PACKFILE_NOT_LINKED_TEXT;
};
