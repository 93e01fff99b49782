#pragma once

// A resource handle that keeps its object, name and links in memory; a
// reflected class, so a container tree is saved and loaded with it.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Types/zvRefVariant.h>
#include <Common/Serialize/ResourceDatabase/zvResourceBase.h>

extern zvClass zvMemoryResourceHandleClass;
extern zvClass zvMemoryResourceHandleExternalLinkClass;

class zvMemoryResourceHandle : public zvResourceHandle
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryResourceHandle)

    /// A pointer member of the object (by its member path) and the name of
    /// the object that fills it.
    struct ExternalLink
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvMemoryResourceHandle::ExternalLink)
        ExternalLink() {}
        explicit ExternalLink(zvFinishFlag) {}

        zvStringPtr m_memberName;
        zvStringPtr m_externalId;
    };

    /// No object, no name, no links.
    zvMemoryResourceHandle() {}
    explicit zvMemoryResourceHandle(zvFinishFlag f) : zvResourceHandle(f) {}
    /// Releases the links' strings, last first, then the name and the object.
    ~zvMemoryResourceHandle() override;

    const zvClass* getReflectedClass() const override { return &zvMemoryResourceHandleClass; }

    /// The stored name, or "null" for an unnamed handle.
    const char* getName(zvStringBuf& buffer) const override;
    void setName(const char* name) override;
    void* getObject() const override;
    const zvClass* getClass() const override;
    void setObject(void* object, const zvClass* klass) override;
    void addExternalLink(const char* memberName, const char* externalId) override;
    void removeExternalLink(const char* memberName) override;
    void getExternalLinks(zvArray<Link>& linksOut) override;
    void clearExternalLinks() override;

    zvRefVariant m_variant;
    zvStringPtr m_name;
    zvArray<ExternalLink> m_references;
};
