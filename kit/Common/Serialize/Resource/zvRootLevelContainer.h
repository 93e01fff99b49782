#pragma once

// The contents of a file holding several unrelated objects: named entries,
// each with a counted object and the name of its class. Callers fetch the
// objects they expect by class name or by entry name.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Types/zvRefVariant.h>

class zvClass;

extern zvClass zvRootLevelContainerClass;
extern zvClass zvRootLevelContainerNamedVariantClass;

class zvRootLevelContainer
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvRootLevelContainer)

    class NamedVariant
    {
    public:
        ZV_DECLARE_CLASS_ALLOCATOR(zvRootLevelContainer::NamedVariant)

        NamedVariant() {}
        explicit NamedVariant(zvFinishFlag) {}
        /// The object must be counted and registered; the entry takes a reference.
        NamedVariant(const char* name, void* object, const zvClass* klass);
        /// Shares v's object.
        NamedVariant(const char* name, const zvRefVariant& v);
        NamedVariant(const NamedVariant&) = default;
        NamedVariant& operator=(const NamedVariant&) = default;
        /// Drops the object's reference, then the class name and the name.
        ~NamedVariant();

        /// Stores a copy of the name, the object and its registered class's name.
        void set(const char* name, void* object, const zvClass* klass);
        void set(const char* name, const zvRefVariant& v);

        ZV_FORCE_INLINE const char* getName() const { return m_name.cString(); }
        /// The class name the virtual-table registry gives the object, else the stored one.
        const char* getTypeName() const;
        ZV_FORCE_INLINE void* getObject() const { return const_cast<zvReferencedObject*>(m_variant.getObject()); }
        ZV_FORCE_INLINE const zvRefVariant& getVariant() const { return m_variant; }

        zvStringPtr m_name;
        zvStringPtr m_className;
        zvRefVariant m_variant;
    };

    zvRootLevelContainer() {}
    explicit zvRootLevelContainer(zvFinishFlag) {}
    /// Destroys the entries, last first.
    ~zvRootLevelContainer();

    /// The object of the first entry after previous (null: from the start)
    /// whose class is named typeName exactly; null when none, or when
    /// previous is not an entry's object.
    void* findObjectByType(const char* typeName, const void* previous = ZV_NULL) const;
    /// The same by entry name; unnamed entries never match.
    void* findObjectByName(const char* objectName, const void* previous = ZV_NULL) const;

    zvArray<NamedVariant> m_namedVariants;
};

/// The "hasRootLevelContainer" content predicate: the class is named
/// "zvRootLevelContainer"; the object is not looked at.
bool isRootLevelContainerPredicate(const void* object, const zvClass& klass);
