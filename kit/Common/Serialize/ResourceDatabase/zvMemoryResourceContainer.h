#pragma once

// A resource container that keeps its handles and child containers in
// memory; a reflected class, so a whole tree is saved and loaded as one
// object. The parent pointer is not saved: finishing a loaded container
// points its children back to it.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Serialize/ResourceDatabase/zvMemoryResourceHandle.h>

extern zvClass zvMemoryResourceContainerClass;

class zvMemoryResourceContainer : public zvResourceContainer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryResourceContainer)

    /// No parent, handles or children.
    explicit zvMemoryResourceContainer(const char* name = ZV_NULL);
    explicit zvMemoryResourceContainer(zvFinishFlag f) : zvResourceContainer(f) {}
    /// Releases the children, then the handles (each last first), then the name.
    ~zvMemoryResourceContainer() override;

    const zvClass* getReflectedClass() const override { return &zvMemoryResourceContainerClass; }

    /// The stored name, null for an unnamed container.
    const char* getName(zvStringBuf& buffer) const override;
    zvResourceHandle* createResource(const char* name, void* object, const zvClass* klass) override;
    void destroyResource(zvResourceHandle* handle) override;
    int getNumResources() const override { return m_resourceHandles.getSize(); }
    zvResourceHandle* findResourceByName(const char* name, const zvClass* klass,
                                         const zvResourceHandle* previous) const override;
    zvResourceContainer* getParent() const override { return m_parent; }
    zvResourceContainer* createContainer(const char* name) override;
    void destroyContainer(zvResourceContainer* container) override;
    int getNumContainers() const override { return m_children.getSize(); }
    zvResourceContainer* findContainerByName(const char* name, const zvResourceContainer* previous) const override;
    /// newParent must be a memory container too. A container without parent
    /// is appended to newParent.
    zvResult parentTo(zvResourceContainer* newParent) override;

    /// The loaded children's parent pointers, rebuilt when a loaded container is finished.
    void adoptChildren();

    zvStringPtr m_name;
    /// Not counted, not saved.
    zvMemoryResourceContainer* m_parent = ZV_NULL;
    /// One reference per entry.
    zvArray<zvMemoryResourceHandle*> m_resourceHandles;
    /// One reference per entry.
    zvArray<zvMemoryResourceContainer*> m_children;
};
