#pragma once

// Interned member types of one data world. A type is a short chain read
// from the outside in (array of, pointer to, tuple of a count) ending in a
// terminal: void, byte, int, real, cstring or a class. Within one manager two
// equal types are one record, so type equality is pointer equality; isEqual
// compares types of different managers.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Container/StringMap/zvStorageStringMap.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Memory/Allocator/FreeList/zvFreeList.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvOstream;

/// Member type codes of the binary tagfile and of version patch records.
enum zvLegacyType
{
    LEGACY_TYPE_VOID = 0,
    LEGACY_TYPE_BYTE = 1,
    LEGACY_TYPE_INT = 2,
    LEGACY_TYPE_REAL = 3,
    LEGACY_TYPE_VEC_4 = 4,
    LEGACY_TYPE_VEC_8 = 5,
    LEGACY_TYPE_VEC_12 = 6,
    LEGACY_TYPE_VEC_16 = 7,
    /// Pointer to the named class, or to the generic class without a name.
    LEGACY_TYPE_OBJECT = 8,
    /// The named class held by value, or the generic class without a name.
    LEGACY_TYPE_STRUCT = 9,
    LEGACY_TYPE_CSTRING = 10,
    LEGACY_TYPE_MASK_BASIC = 0x0F,
    LEGACY_TYPE_ARRAY = 0x10,
    /// Tuple of the basic type; the count is stored separately.
    LEGACY_TYPE_TUPLE = 0x20
};

class zvTypeManager : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvTypeManager)

    enum SubType
    {
        /// No type; also the mark of a removed type.
        SUB_TYPE_INVALID = 0,
        SUB_TYPE_VOID = 1,
        SUB_TYPE_BYTE = 2,
        SUB_TYPE_REAL = 3,
        SUB_TYPE_INT = 4,
        SUB_TYPE_CSTRING = 5,
        SUB_TYPE_CLASS = 6,
        SUB_TYPE_POINTER = 7,
        SUB_TYPE_ARRAY = 8,
        SUB_TYPE_TUPLE = 9,
        SUB_TYPE_COUNT = 10
    };

    /// Expressions nested deeper than this are refused with a report: the parse recurses
    /// once per level and the text may come from a file.
    static constexpr int MAX_EXPRESSION_DEPTH = 64;

    class Type
    {
    public:
        ZV_FORCE_INLINE SubType getSubType() const { return SubType(m_subType); }
        ZV_FORCE_INLINE Type* getParent() const { return m_parent; }

        ZV_FORCE_INLINE bool isValid() const { return m_subType != SUB_TYPE_INVALID; }
        ZV_FORCE_INLINE bool isVoid() const { return m_subType == SUB_TYPE_VOID; }
        ZV_FORCE_INLINE bool isByte() const { return m_subType == SUB_TYPE_BYTE; }
        ZV_FORCE_INLINE bool isReal() const { return m_subType == SUB_TYPE_REAL; }
        ZV_FORCE_INLINE bool isInt() const { return m_subType == SUB_TYPE_INT; }
        ZV_FORCE_INLINE bool isCstring() const { return m_subType == SUB_TYPE_CSTRING; }
        ZV_FORCE_INLINE bool isClass() const { return m_subType == SUB_TYPE_CLASS; }
        ZV_FORCE_INLINE bool isPointer() const { return m_subType == SUB_TYPE_POINTER; }
        ZV_FORCE_INLINE bool isArray() const { return m_subType == SUB_TYPE_ARRAY; }
        ZV_FORCE_INLINE bool isTuple() const { return m_subType == SUB_TYPE_TUPLE; }
        /// A tuple of 4, 8, 12 or 16 reals.
        bool isVec() const;

        /// -1 for anything but a tuple.
        ZV_FORCE_INLINE int getTupleSize() const { return isTuple() ? m_extra.m_size : -1; }
        /// The class name; null for other sub types and for the generic class.
        ZV_FORCE_INLINE const char* getTypeName() const { return isClass() ? m_extra.m_name : ZV_NULL; }
        /// The record without a parent at the end of the chain.
        Type* findTerminal() const;

        /// Structural equality, for types of different managers: the generic
        /// class matches any class.
        bool isEqual(const Type* other) const;

        /// The readable form, e.g. "[]*class zvxMesh".
        void writeDescription(zvOstream& os) const;
        zvStringPtr asString() const;
        /// The compact form getTypeFromExpression reads, e.g. "[]*CzvxMesh;".
        void writeTypeExpression(zvOstream& os) const;

        zvInt32 m_subType;
        Type* m_parent;
        union Extra
        {
            /// Tuple element count (at least 1).
            zvInt32 m_size;
            /// Class name: the class map's copy; null for the generic class.
            const char* m_name;
            /// The whole word, 0 for every other sub type.
            zvUlong m_word;
        } m_extra;
    };
    static_assert(sizeof(Type) == 24, "type record: sub type, parent, extra (64-bit)");

    zvTypeManager();
    ~zvTypeManager() override;

    /// The built-in terminal of a sub type; null for invalid, class and composites.
    Type* getTerminalType(SubType subType) const;
    ZV_FORCE_INLINE Type* getHomogenousClass() const { return m_homogenousClass; }
    /// False when the heap refused a built-in record: the manager then makes no types.
    bool isOk() const;

    // Each returns the manager's one record of the type, made on first request;
    // null after a reported misuse (an invalid parent, a count below 1, a bad name).
    Type* makePointer(Type* parent);
    Type* makeArray(Type* parent);
    Type* makeTuple(Type* parent, int tupleSize);
    Type* getClassType(const char* className);
    Type* makeClassPointer(const char* className);
    Type* makeTerminalArray(SubType subType);

    /// The type of a zvLegacyType code; the count is read only with the tuple flag.
    Type* getTypeFromLegacyCode(int code, const char* className, int tupleCount = 0);
    /// Parses a type expression; null on a syntax error ("!" gives null unreported).
    Type* getTypeFromExpression(const char* typeExpression);

    /// The type of the same outer kind over newParent.
    Type* replaceParent(Type* type, Type* newParent);
    /// The same chain of outer kinds rebuilt over newTerminal.
    Type* replaceTerminal(Type* type, Type* newTerminal);
    /// This manager's record equal to a type of any manager. A chain ending
    /// in the generic class ends in this manager's generic class.
    Type* copyType(const Type* type);

    /// True when the record is one of this manager's interned records.
    bool isOwned(const Type* type) const;

    /// The legacy code of a type with its class name (or null) and tuple count
    /// (or 0); what the codes cannot hold comes back as void.
    static int getLegacyTypeCode(const Type* type, const char*& classNameOut, int& tupleCountOut);

    /// Clears typesOut and appends every interned record whose terminal is
    /// clsType, the class record included, in slot order; ZV_FAILURE, typesOut empty, when the heap refused
    /// the list its room.
    zvResult findTypesWithTerminal(const Type* clsType, zvArray<Type*>& typesOut) const;

    /// The class record keeps its identity and hash under the new name; ZV_FAILURE, under the old name
    /// still, when the heap refused the new name's copy.
    zvResult renameClass(const char* oldName, const char* newName);
    /// Marks the class and every type built on it invalid; no lookup finds them. ZV_FAILURE, with nothing
    /// changed, when the heap refused the lists of them.
    zvResult removeClass(Type* clsType);
    /// The records a class removal marks invalid, with their hashes, gathered before anything changes.
    struct ClassRemoval
    {
        Type* m_class = ZV_NULL;
        zvArray<Type*> m_types;
        zvArray<zvUint32> m_hashes;
    };
    /// The first half of removeClass: gathers its lists and changes nothing; ZV_FAILURE when the heap refused
    /// them. For a caller that must know the removal will go through before it changes its own records.
    zvResult prepareRemoveClass(Type* clsType, ClassRemoval& removalOut) const;
    /// The second half, which takes no block: marks what the removal gathered invalid.
    void removeClass(ClassRemoval& removal);
    /// Gives the records of removed types back to the free list, then the
    /// completely free blocks to their allocator.
    void garbageCollect();
    /// How many records the free list was refused so far: its blocks come from the heap it was made on, past
    /// any stand-in a caller puts in the thread's heap slot to see refusals.
    int getNumRefusedRecords() const { return m_numRefusedRecords; }

    /// Letter or "_" first, then letters, digits, "_" and ":".
    static bool isValidClassName(const char* name);
    /// The key of m_typeMultiMap.
    static zvUint32 calcTypeHash(const Type* type);

    typedef zvMultiMap<zvUint32, Type*, zvMultiMapIntegralOperations> TypeMultiMap;

    Type* m_homogenousClass;
    Type* m_builtInTypes[SUB_TYPE_COUNT];
    zvStorageStringMap<Type*> m_classMap;
    TypeMultiMap m_typeMultiMap;
    zvFreeList m_typeFreeList;

private:
    int m_numRefusedRecords = 0;

    Type* internType(const Type& typeIn);
    Type* makeComposite(SubType subType, Type* parent, int tupleSize);
    Type* newRecord(SubType subType, Type* parent, zvUlong extra);
    /// A record from the free list, null (counted) when the heap refused its block.
    Type* allocRecord();
    Type* parseExpression(const char*& text, int depth);
};
