#pragma once

// The dictionary data world: a mutable store in which every class, object
// and array is a record of its own. Tagfiles are read into it, patched in
// it and converted from it. Names are interned per world and compared by
// pointer; class names sit in shared holders so a rename reaches every
// record at once.

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Util/zvSerializeMultiMap.h>

#include <cstring>

class zvDataWorldDict;
class zvDataClassDict;
class zvDataObjectDict;

/// Growable storage taken from a world's allocator: reserving n grows the
/// capacity to the larger of n and twice the old one, growing the size
/// fills the new elements with zero bits, shrinking keeps the capacity.
template <typename T> class zvDictStorage
{
public:
    zvDictStorage() : m_data(ZV_NULL), m_size(0), m_capacity(0) {}
    zvDictStorage(const zvDictStorage&) = delete;
    zvDictStorage& operator=(const zvDictStorage&) = delete;

    /// False when the block is refused: the storage keeps its old block and capacity.
    bool reserve(zvMemoryAllocator& alloc, int n)
    {
        if (n <= m_capacity)
        {
            return true;
        }
        const int cap = n > 2 * m_capacity ? n : 2 * m_capacity;
        T* data = static_cast<T*>(alloc.allocateBlock(int(sizeof(T)) * cap));
        if (!data)
        {
            return false;
        }
        if (m_size)
        {
            std::memcpy(static_cast<void*>(data), m_data, sizeof(T) * m_size);
        }
        if (m_data)
        {
            alloc.freeBlock(m_data, int(sizeof(T)) * m_capacity);
        }
        m_data = data;
        m_capacity = cap;
        return true;
    }
    /// False, the storage as it was, when growing it is refused.
    bool setSize(zvMemoryAllocator& alloc, int n)
    {
        if (n < 0)
        {
            n = 0;
        }
        if (!reserve(alloc, n))
        {
            return false;
        }
        if (n > m_size)
        {
            std::memset(static_cast<void*>(m_data + m_size), 0, sizeof(T) * (n - m_size));
        }
        m_size = n;
        return true;
    }
    /// The new zero-filled last element, or null when its room is refused.
    T* expandOne(zvMemoryAllocator& alloc) { return setSize(alloc, m_size + 1) ? &m_data[m_size - 1] : ZV_NULL; }
    /// Later elements move down one place, order kept.
    void removeAtAndCopy(int i)
    {
        std::memmove(static_cast<void*>(m_data + i), m_data + i + 1, sizeof(T) * (m_size - i - 1));
        m_size--;
    }
    void freeAll(zvMemoryAllocator& alloc)
    {
        if (m_data)
        {
            alloc.freeBlock(m_data, int(sizeof(T)) * m_capacity);
        }
        m_data = ZV_NULL;
        m_size = 0;
        m_capacity = 0;
    }
    ZV_FORCE_INLINE int getSize() const { return m_size; }
    ZV_FORCE_INLINE bool isIndex(int i) const { return i >= 0 && i < m_size; }
    ZV_FORCE_INLINE T& operator[](int i) { return m_data[i]; }
    ZV_FORCE_INLINE const T& operator[](int i) const { return m_data[i]; }

    T* m_data;
    int m_size;
    int m_capacity;
};

/// Index of the first record whose interned m_name is name, or -1.
template <typename T> int zvDictFindByName(const zvDictStorage<T>& records, const char* name)
{
    for (int i = 0; i < records.getSize(); i++)
    {
        if (records[i].m_name == name)
        {
            return i;
        }
    }
    return -1;
}

/// A T built in a heap block with room for n elements of E right after it: a
/// loader makes many small records and fills them at once, and a block of
/// their own cost each an allocation. The block's size goes in the size half
/// of the first word, so the last release frees the whole block. Built in a
/// block of its own, roomOut null, when n is 0, when the size does not fit
/// that half, or when the world takes its blocks from an allocator of its
/// own. Null when the block is refused.
template <typename T, typename E, typename... A>
T* zvDictNewWithRoom(zvMemoryAllocator& worldAllocator, int n, E*& roomOut, A... args)
{
    static_assert(sizeof(T) % alignof(E) == 0, "room placed right after the record");
    roomOut = ZV_NULL;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    const zvUint64 size = sizeof(T) + sizeof(E) * zvUint64(n > 0 ? n : 0);
    if (n <= 0 || size >= 0xFFFFu || &worldAllocator != &heap)
    {
        return new T(args...);
    }
    void* block = heap.allocateBlock(int(size));
    if (!block)
    {
        return ZV_NULL;
    }
    T* t = new (block) T(args...);
    t->m_memSizeAndExternalCount = (zvUint32(size) << 16) | (t->m_memSizeAndExternalCount & 0xFFFFu);
    roomOut = reinterpret_cast<E*>(t + 1);
    return t;
}

/// A shared, reference-counted holder of one interned class name.
class InternedStringRefCounted : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(InternedStringRefCounted)

    explicit InternedStringRefCounted(const char* s) : m_string(s) {}
    ZV_FORCE_INLINE const char* getString() const { return m_string; }

    /// The process-wide holder of the null name.
    static InternedStringRefCounted& getEmpty();

    /// Interned text; the world's text table owns it.
    const char* m_string;

    struct EmptyTag
    {
    };
    explicit InternedStringRefCounted(EmptyTag);
};

/// Member declaration of a dictionary class; a pointer to it is the member
/// handle of dictionary objects.
struct zvDataMemberDeclDict
{
    /// Interned.
    const char* m_name;
    zvTypeManager::Type* m_type;
    /// Read in place; owned by whoever supplied it.
    const void* m_default;
};

class zvDataClassDict : public zvDataClassImpl
{
public:
    zvDataClassDict(zvDataWorldDict* world, const char* name, int version);
    ~zvDataClassDict() override;

    zvDataWorld* getWorld() const override;
    const char* getName() const override { return m_name->getString(); }
    int getVersion() const override { return m_version; }
    const zvDataClassImpl* getParent() const override { return m_parent; }
    bool isSuperClass(const zvDataClassImpl* other) const override;
    int getNumDeclaredMembers() const override { return m_decls.getSize(); }
    void getDeclaredMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const override;
    int getDeclaredMemberIndexByName(const char* name) const override;
    int getNumMembers() const override;
    void getMemberInfo(int index, zvDataClass::MemberInfo& infoOut) const override;
    int getMemberIndexByName(const char* name) const override;
    void getAllMemberInfo(zvArrayBase<zvDataClass::MemberInfo>& infoOut) const override;

    void setParent(zvDataClassDict* parent);
    /// False, the class as it was, for a null name (one the heap refused) or a refused declaration.
    bool addMember(const char* internedName, zvTypeManager::Type* type, const void* valuePtr);
    /// True when the class or an ancestor still has a member of the name.
    bool removeMember(const char* internedName);
    void renameMember(const char* oldName, const char* newName);
    void setMemberDefault(const char* internedName, const void* valuePtr);
    /// Nearest first; null when no class of the chain declares the name.
    const zvDataMemberDeclDict* findDeclaration(const char* internedName) const;
    const zvDataMemberDeclDict* getMemberHandle(int memberIndex) const;
    void getAllMemberHandles(zvArrayBase<zvDataObject::MemberHandle>& handles) const;
    /// Frees the declarations and gives the name holder back.
    void clear();

    ZV_FORCE_INLINE zvDataClassDict* getParentDict() const { return m_parent; }
    ZV_FORCE_INLINE InternedStringRefCounted* getNameHolder() const { return m_name; }

    zvDataWorldDict* m_world;
    InternedStringRefCounted* m_name;
    zvInt32 m_version;
    zvDataClassDict* m_parent;
    zvDictStorage<zvDataMemberDeclDict> m_decls;

private:
    int findDeclaredIndex(const char* internedName) const;
};

/// Storage of one member of a dictionary object.
union zvDataValueDict
{
    zvInt64 m_int;
    zvReal m_real;
    char* m_string;
    zvDataObjectImpl* m_object;
    zvDataArrayImpl* m_array;
};

class zvDataObjectDict : public zvDataObjectImpl
{
public:
    struct Entry
    {
        const char* m_name;
        zvDataValueDict m_value;
    };

    zvDataObjectDict(zvDataClassDict* cls, bool createdImplicitly);
    ~zvDataObjectDict() override;

    /// A new object of the class with room for an entry per member in the
    /// same block: a loader makes many small objects and fills most of their
    /// members, and a block of their own cost each an allocation. Null when
    /// the block is refused.
    static zvDataObjectDict* create(zvDataClassDict* cls, bool createdImplicitly);

    zvDataObject::Handle getHandle() const override;
    const zvDataClassImpl* getClass() const override { return m_class; }
    zvDataObject::Value accessByName(const char* name) override;
    bool hasMember(const char* name) const override;
    Iterator getMemberIterator() const override { return 0; }
    bool isValid(Iterator it) const override { return it < m_entries.getSize(); }
    Iterator getNextMember(Iterator it) const override { return it + 1; }
    const char* getMemberName(Iterator it) const override;
    zvDataObject::Value getMemberValue(Iterator it) override;
    zvDataArrayImpl* asArray(MemberHandle h) override;
    const char* asString(MemberHandle h) override;
    zvInt64 asInt(MemberHandle h) override;
    zvDataObjectImpl* asObject(MemberHandle h) override;
    const zvReal* asVec(MemberHandle h, int n) override;
    zvReal asReal(MemberHandle h) override;
    void setInt64(MemberHandle h, zvInt64 v) override;
    void setInt(MemberHandle h, zvInt32 v) override;
    void setVec(MemberHandle h, const zvReal* v, int n) override;
    void setHalf(MemberHandle h, zvHalf v) override;
    void setReal(MemberHandle h, zvReal v) override;
    void setString(MemberHandle h, const char* s) override;
    void setArray(MemberHandle h, zvDataArrayImpl* a) override;
    void setObject(MemberHandle h, zvDataObjectImpl* o) override;
    void assign(MemberHandle h, const zvDataObject::Value& v) override;
    void getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const override;
    bool isSet(MemberHandle h) const override;
    bool isCreatedImplicitly() const override { return m_createdImplicitly != 0; }
    void clearMembers() override;
    void removeMember(const char* name) override;
    void getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const override;
    zvDataObjectDict* asDictionaryObject() override { return this; }

    /// The zero value of a new last entry for the member of handle h, in room
    /// the object already has; null when it has none left. For a loader
    /// filling a new object, which stores each member once: the object must
    /// hold no entry of the member's name yet.
    ZV_FORCE_INLINE zvDataValueDict* appendEntryInRoom(MemberHandle h)
    {
        if (m_entries.m_size >= m_entries.m_capacity)
        {
            return ZV_NULL;
        }
        Entry& e = m_entries.m_data[m_entries.m_size++];
        e.m_name = reinterpret_cast<const zvDataMemberDeclDict*>(h)->m_name;
        e.m_value.m_int = 0;
        return &e.m_value;
    }

    /// The first entry of the old name takes the new one.
    void renameEntry(const char* oldName, const char* newName);
    /// Drops the value of a member without clearing embedded objects.
    void removeEntry(const char* internedName);
    /// Releases every value (embedded objects not cleared) and frees the list.
    void releaseMembers();

    zvDataClassDict* m_class;
    zvDictStorage<Entry> m_entries;
    zvUint8 m_createdImplicitly;
    /// Set while the entries are the room in the object's own block: it goes with the object, never on its own.
    zvUint8 m_entriesInline;

private:
    zvDataWorldDict* world() const { return m_class->m_world; }
    int findEntry(const char* internedName) const;
    /// False when room for n entries cannot be had; the entries stay as they were.
    bool reserveEntries(int n);
    /// Empties the list; a block of its own is freed.
    void freeEntries();
    Entry* entryForRead(const zvDataMemberDeclDict* decl, zvTypeManager::SubType expected);
    Entry* entryForWrite(const zvDataMemberDeclDict* decl, zvTypeManager::SubType expected);
    /// Takes out the entry a write prepared but could not fill, so the member reads as unset.
    void dropEntry(const char* internedName);
    void releaseValue(zvTypeManager::Type* type, zvDataValueDict& value, bool recursive);
};

/// Makes the dictionary array of an element type (n: the element count of
/// arrays of arrays and of structs, and the tuple size of arrays of tuples).
/// Null, with a report, for a type no array can hold.
zvDataArrayImpl* zvDataArrayDictCreate(zvDataWorldDict* world, zvTypeManager::Type* elementType, int n);
/// An array of tuples of a non-real type.
zvDataArrayImpl* zvDataArrayDictCreateTuples(zvDataWorldDict* world, zvTypeManager::Type* tupleType);

/// One row of an array of structs seen as an object, with the row's
/// operations after those of every object.
class zvDataStructRowDict : public zvDataObjectImpl
{
public:
    /// The world's interned copy of the text.
    virtual const char* internName(const char* name) = 0;
    /// Does nothing; it keeps the place of the operations after it.
    virtual void noOperation() = 0;
    /// The member's column read as a half at the row.
    virtual zvHalf asHalf(zvDataObject::MemberHandle h) = 0;
    /// The value sign-extended into the member's column at the row.
    virtual void setInt16(zvDataObject::MemberHandle h, zvInt16 v) = 0;
    virtual void setInt8(zvDataObject::MemberHandle h, zvInt8 v) = 0;
};

/// Class-typed elements stored column by column, one array per member.
class zvDataArrayDictStruct : public zvDataArrayImpl
{
public:
    struct Column
    {
        /// Interned.
        const char* m_name;
        zvDataArrayImpl* m_array;
    };

    zvDataArrayDictStruct(zvDataWorldDict* world, zvTypeManager::Type* type, zvDataClassDict* cls, int n);
    ~zvDataArrayDictStruct() override;

    zvTypeManager::Type* getType() const override { return m_type; }
    void clear() override;
    void reserve(int n) override;
    void setSize(int n) override;
    int getSize() const override;
    const zvDataClassImpl* getClass() const override { return m_class; }
    zvDataWorld* getWorld() const override;
    zvResult asStridedBasicArray(zvStridedBasicArray&) const override { return ZV_FAILURE; }
    zvDataArrayImpl* getMemberColumn(const char* memberName) override;
    zvDataObjectImpl* asObject(int i) const override;
    void setObject(int i, zvDataObjectImpl* o) override;

    /// The column of a member, added on first touch; null when the member
    /// can have none (void, or a class the world lacks).
    zvDataArrayImpl* findOrAddColumn(const zvDataMemberDeclDict* decl);
    int findColumn(const char* internedName) const;
    void renameColumn(const char* oldName, const char* newName);
    void removeColumn(const char* internedName);

    zvDictStorage<Column> m_columns;
    zvDataClassDict* m_class;
    zvTypeManager::Type* m_type;
    zvInt32 m_size;
    zvDataWorldDict* m_world;
    /// Clear when the world could not file the array under its class.
    bool m_registered;
    /// Clear when the heap refused a part of the array as it was made: then not every column holds its rows.
    bool m_whole;

private:
    /// addColumn's result when the heap refused the column or its rows.
    static const int COLUMN_REFUSED = -2;
    int addColumn(const zvDataMemberDeclDict* decl);
};

class zvDataWorldDict : public zvDataWorld
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDataWorldDict)

    class ObjectTracker
    {
    public:
        explicit ObjectTracker(zvMemoryAllocator* allocator);
        ~ObjectTracker();

        zvDataClassDict* findTrackedClass(const char* name) const;
        /// False, with nothing filed, when the heap refused the filing.
        bool trackClass(zvDataClassDict* cls);
        /// False, with nothing filed, when the heap refused the filing.
        bool trackObject(zvDataObjectDict* obj);
        void findObjects(const char* className, bool withSubclasses, bool withStructRows,
                         zvArray<zvDataObjectImpl*>& objectsOut) const;
        void findStructArrays(const zvDataClassDict* cls, bool withSubclasses, zvArray<zvDataArrayImpl*>& out) const;
        /// False when the filing's block is refused: the array is then not filed.
        bool registerStructArray(const zvDataClassDict* cls, zvDataArrayImpl* a);
        void unregisterStructArray(const zvDataClassDict* cls, zvDataArrayImpl* a);
        void getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const;
        /// Moves an object's filing from its current class to another.
        void refileObject(zvDataObjectDict* obj, const zvDataClassDict* from, const zvDataClassDict* to);

        /// Null for null; equal texts give one pointer.
        const char* intern(const char* text);
        /// A referenced holder of the name (the empty holder for null, and when the heap refused the
        /// name or its holder); release it when done.
        InternedStringRefCounted* getClassNameHolder(const char* name);
        /// False, the holder as it was, when the name is in use or its filing is refused.
        bool renameClassName(const char* oldName, const char* newName);
        /// A tracked class with its subclasses, each after its parent, and all their objects, subclasses'
        /// first: what removeClass takes out.
        struct ClassRemoval
        {
            zvArray<zvDataClassDict*> m_classes;
            zvArray<zvDataObjectDict*> m_objects;
        };
        /// Gathers the removal of a tracked class and changes nothing; false when the heap refused the lists.
        bool prepareRemoveClass(zvDataClassDict* klass, ClassRemoval& removalOut) const;
        /// Removes what prepareRemoveClass gathered, taking no block; drops the world's references to the
        /// subclasses removed (the class's own is the caller's).
        void removeClass(const ClassRemoval& removal);
        /// Refiles a class from its old parent's subclass list under its new parent.
        void refileClass(zvDataClassDict* cls, const zvDataClassDict* oldParent);

        /// Empties every object before any is released, so cycles are freed.
        void teardown();
        /// Empties the objects, then drops the world's reference to each; an
        /// object still held from outside is reported and kept, emptied,
        /// until its last release.
        void releaseObjects(const zvArray<zvDataObjectDict*>& objects);
        /// The first and second halves of releasing one object.
        void emptyObject(zvDataObjectDict* obj);
        void releaseObject(zvDataObjectDict* obj);

        zvMemoryAllocator* m_allocator;
        zvStringMap<zvDataClassDict*> m_classes;
        zvSerializeMultiMap<const zvDataClassDict*, zvDataClassDict*> m_derivedFromParent;
        zvDataObjectDict* m_topLevelObject;
        zvSerializeMultiMap<const zvDataClassDict*, zvDataObjectDict*> m_objectsFromClass;
        zvStringMap<char*> m_interned;
        zvStringMap<InternedStringRefCounted*> m_internedClassNames;
        zvPointerMap<const zvDataClassDict*, zvPointerMap<zvDataArrayImpl*, int>*> m_structArraysFromClass;
        /// The class trackObject last found tracked: a loader makes runs of
        /// objects of one class, and looking its name up for each cost a
        /// hash of the name per object. Cleared whenever a class is untracked.
        const zvDataClassDict* m_lastTrackedClass;
    };

    zvDataWorldDict();
    explicit zvDataWorldDict(zvMemoryAllocator& allocator);
    ~zvDataWorldDict() override;

    zvDataClassImpl* newClass(const zvDataClass::Cinfo& cinfo) override;
    zvDataObjectImpl* newObject(const zvDataClass& cls, bool createdImplicitly) override;
    zvDataArrayImpl* newArray(zvDataObject& obj, zvDataObject::MemberHandle handle,
                              const zvDataClass::MemberInfo& info) override;
    DataWorldType getType() const override { return TYPE_DICTIONARY; }
    zvDataObject getContents() const override;
    void getAllClasses(zvArray<zvDataClassImpl*>& classesOut) const override;
    zvDataClassImpl* findClass(const char* name) const override;
    zvDataObject findObject(const zvDataObject::Handle& handle) const override;
    zvTypeManager& getTypeManager() override { return m_typeManager; }
    void findObjectsByBaseClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut) override;
    void findObjectsByExactClass(const char* className, zvArray<zvDataObjectImpl*>& objectsOut) override;
    void castObject(zvDataObject& obj, const zvDataClass& newClass) override;

    void renameClass(zvDataClass& cls, const char* newName) override;
    /// Also removes the subclasses and every object of them; the handle is cleared. ZV_FAILURE when the heap
    /// refused the type manager the lists of the class's types: the class is gone, its types are left valid.
    zvResult removeClass(zvDataClass& cls) override;
    void setClassVersion(zvDataClass& cls, int newVersion) override;
    /// A null parent handle makes the class a root class.
    void setClassParent(zvDataClass& cls, zvDataClass& parent) override;
    /// Replaces the class's own member of the name; objects take the default when read.
    void addClassMember(zvDataClass& cls, const char* name, zvTypeManager::Type* type, const void* valuePtr) override;
    void setClassMemberDefault(zvDataClass& cls, const char* name, const void* valuePtr) override;
    /// Renames the stored values and struct-array columns of the class and its subclasses.
    void renameClassMember(zvDataClass& cls, const char* oldName, const char* newName) override;
    void removeClassMember(zvDataClass& cls, const char* name) override;
    /// Copies the class with its missing ancestors and by-value member classes.
    zvDataClassImpl* copyClassFromWorld(const char* className, const zvDataWorld& other) override;

    /// Adds a reflected class the file does not carry (the version patches
    /// need it), wrapping missing reflected ancestors first.
    zvDataClassImpl* wrapClass(const zvClass& klass);

    /// False when the heap refused the world's own records: nothing can be read into it.
    ZV_FORCE_INLINE bool isOk() const { return m_tracker != ZV_NULL && m_typeManager.isOk(); }

    ZV_FORCE_INLINE const char* intern(const char* text) { return m_tracker->intern(text); }
    ZV_FORCE_INLINE zvMemoryAllocator& allocator() { return *m_allocator; }

    ObjectTracker* m_tracker;
    zvMemoryAllocator* m_allocator;
    zvTypeManager m_typeManager;
};
