#pragma once

// Optional process-wide observer of every kit object allocation, and holder
// of the type-layout definitions that the memory scan follows pointers by.
//
// This header sits under zvReferencedObject.h: it must not include zvError.h.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;

class zvMemoryTracker
{
public:
    struct TypeDefinition
    {
        enum TypeEnum : zvUint8
        {
            /// Holds no pointers the tracker needs to follow.
            TYPE_BASIC = 0,
            /// The record is a ClassDefinition.
            TYPE_CLASS = 1,
            /// Every pointer-sized word may hold a pointer.
            TYPE_SCAN = 2
        };

        /// Scoped name, spelt the way member declarations spell it.
        const char* m_typeName;
        /// Registering library, possibly followed by a header group; informational.
        const char* m_scope;
        zvUint16 m_size;
        zvUint8 m_alignment;
        zvUint8 m_type;
    };

    struct Member
    {
        zvUint16 m_offset;
        zvUint16 m_size;
        /// Declared type as text.
        const char* m_typeName;
        const char* m_name;
        /// Bit 0 is carried into the computed layout.
        zvUint8 m_flags;
    };

    struct ClassDefinition : public TypeDefinition
    {
        const Member* m_members;
        /// Base class name, or null.
        const char* m_parentTypeName;
        zvUint16 m_numMembers;
        zvBool m_isVirtual;
        /// Offset of the base-class part inside the class.
        zvInt8 m_parentOffset;
    };

    /// One registered type; registration tables link these with registerType.
    struct zvTypeRegistrationNode
    {
        const TypeDefinition* m_definition;
        zvTypeRegistrationNode* m_next;
    };

    virtual void onNewReferencedObject(const char* typeName, int size, void* block) = 0;
    virtual void onDeleteReferencedObject(void* block) = 0;
    virtual void onNewObject(const char* typeName, int size, void* block) = 0;
    virtual void onDeleteObject(void* block) = 0;
    virtual void onNewRaw(const char* typeName, int size, void* block) = 0;
    virtual void onDeleteRaw(void* block) = 0;
    virtual void addTypeDefinition(const TypeDefinition& definition) = 0;
    virtual void clearTypeDefinitions() = 0;
    /// Definition registered under the zero-terminated name, or null.
    virtual const TypeDefinition* findTypeDefinition(const char* name) = 0;
    /// Lets callers recognise a tracker without run-time type information.
    virtual const zvClass* getReflectedClass() const;
    /// Writes the definitions to definitionsOut (when not null); returns their count.
    virtual int getTypeDefinitions(const TypeDefinition** definitionsOut) = 0;
    virtual ~zvMemoryTracker();

    /// Installs tracker (null uninstalls). The previous one is not destroyed.
    static void setInstance(zvMemoryTracker* tracker);
    /// The installed tracker, or the do-nothing tracker when none is installed.
    static zvMemoryTracker& getInstance();
    /// The installed tracker, null when none: allocation sites report only when set.
    static ZV_FORCE_INLINE zvMemoryTracker* getInstancePtr() { return s_instance; }

    /// Looks up the name span [start, end) through a NUL-terminated copy on the
    /// calling thread's stack allocator.
    static const TypeDefinition* findTypeDefinition(const char* start, const char* end);
    /// The definition of name when it is a class definition, else null.
    static const ClassDefinition* findClassDefinition(const char* name);
    static const ClassDefinition* findClassDefinition(const char* start, const char* end);
    /// True when the span names a registered TYPE_BASIC definition.
    static bool isBasicType(const char* start, const char* end);

    /// Pushes node on the process-wide registration list (newest first). A node
    /// already on the list is not linked again.
    static void registerType(zvTypeRegistrationNode& node);
    /// registerType for each of numNodes nodes, in order.
    static void registerTypes(zvTypeRegistrationNode* nodes, int numNodes);
    /// Head of the registration list (newest first), null when empty.
    static zvTypeRegistrationNode* getRegisteredTypes();
    /// addTypeDefinition on tracker for every registered node, from the head.
    static void addRegisteredTypes(zvMemoryTracker& tracker);

private:
    static inline zvMemoryTracker* s_instance = ZV_NULL;
};

static_assert(sizeof(zvMemoryTracker::TypeDefinition) == 24, "TypeDefinition layout (64-bit)");
static_assert(sizeof(zvMemoryTracker::Member) == 32, "Member layout (64-bit)");
static_assert(sizeof(zvMemoryTracker::ClassDefinition) == 48, "ClassDefinition layout (64-bit)");
static_assert(sizeof(zvMemoryTracker::zvTypeRegistrationNode) == 16, "registration node layout (64-bit)");
