/*
 * Keeps an array of structs as parallel column arrays, one per stored member, and an array of
 * non-real tuples as one flat inner array. A struct element is reached through a small row object
 * that holds only the array and a row number, and turns a member handle into a column and then
 * into that column's cell. Columns are built with the array, and a missing one is tried again when
 * a row touches its member. Tuple elements are reached through views that add a fixed offset to
 * the inner index. Rows and views hold no reference on their array, so whoever uses them must keep
 * the array alive.
 */
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>

#include <Common/Base/System/Error/zvError.h>

#include <type_traits>

typedef zvTypeManager::Type Type;
typedef zvDataObject::MemberHandle MemberHandle;

namespace
{
    // A member handle is the address of the member's declaration, so it stays usable only while
    // the class keeps that declaration. A null handle gives a null declaration, which the callers
    // here test for before use.
    ZV_FORCE_INLINE const zvDataMemberDeclDict* declOf(MemberHandle h)
    {
        return reinterpret_cast<const zvDataMemberDeclDict*>(h);
    }

    /// One row of an array of structs seen as an object. It holds no
    /// reference on the array, which must outlive it.
    class StructRow : public zvDataStructRowDict
    {
    public:
        StructRow(zvDataArrayDictStruct* owner, int row) : m_owner(owner), m_row(row) {}

        // The handle is the address of this row object, not of the array and row number. Two calls
        // to asObject for the same row therefore give different handles.
        zvDataObject::Handle getHandle() const override
        {
            zvDataObject::Handle h;
            h.p0 = const_cast<StructRow*>(this);
            h.p1 = ZV_NULL;
            return h;
        }
        const zvDataClassImpl* getClass() const override { return m_owner->m_class; }
        // Looks the name up in the class, not in the columns, so a declared member yields a value
        // even when it has no column yet. An undeclared name yields a null value, which setObject
        // on the array relies on to skip members.
        zvDataObject::Value accessByName(const char* name) override
        {
            const char* interned = m_owner->m_world->intern(name);
            const zvDataMemberDeclDict* decl = m_owner->m_class->findDeclaration(interned);
            if (!decl)
            {
                return zvDataObject::Value();
            }
            ZV_ASSERT(0x5D1C0501, interned == decl->m_name, "name.getString() == info->m_name.getString()");
            return zvDataObject::Value(this, reinterpret_cast<MemberHandle>(decl));
        }
        // Tests for a column rather than a declaration, so it can be false for a member that
        // accessByName finds, for instance one of void type.
        bool hasMember(const char* name) const override
        {
            return m_owner->findColumn(m_owner->m_world->intern(name)) >= 0;
        }
        // An iterator is a plain column index. Iteration therefore follows the order in which
        // columns were added and leaves out declared members that have no column.
        Iterator getMemberIterator() const override { return 0; }
        bool isValid(Iterator it) const override { return it < m_owner->m_columns.getSize(); }
        Iterator getNextMember(Iterator it) const override { return it + 1; }
        const char* getMemberName(Iterator it) const override
        {
            return m_owner->m_columns.isIndex(it) ? m_owner->m_columns[it].m_name : ZV_NULL;
        }
        zvDataObject::Value getMemberValue(Iterator it) override
        {
            if (!m_owner->m_columns.isIndex(it))
            {
                return zvDataObject::Value();
            }
            const zvDataMemberDeclDict* decl = m_owner->m_class->findDeclaration(m_owner->m_columns[it].m_name);
            return zvDataObject::Value(this, reinterpret_cast<MemberHandle>(decl));
        }

        zvDataArrayImpl* asArray(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asArray(m_row) : ZV_NULL;
        }
        const char* asString(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asString(m_row) : ZV_NULL;
        }
        zvInt64 asInt(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asInt64(m_row) : 0;
        }
        zvDataObjectImpl* asObject(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asObject(m_row) : ZV_NULL;
        }
        // The count argument is ignored, here and in setVec: the column's own type fixes how many
        // reals a cell has.
        const zvReal* asVec(MemberHandle h, int) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asVec(m_row) : ZV_NULL;
        }
        zvReal asReal(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asReal(m_row) : 0.0f;
        }
        void setInt64(MemberHandle h, zvInt64 v) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setInt64(m_row, v);
        }
        void setInt(MemberHandle h, zvInt32 v) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setInt(m_row, v);
        }
        void setVec(MemberHandle h, const zvReal* v, int) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setVec(m_row, v);
        }
        void setHalf(MemberHandle h, zvHalf v) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setHalf(m_row, v);
        }
        void setReal(MemberHandle h, zvReal v) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setReal(m_row, v);
        }
        void setString(MemberHandle h, const char* s) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setString(m_row, s);
        }
        void setArray(MemberHandle h, zvDataArrayImpl* a) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setArray(m_row, a);
        }
        void setObject(MemberHandle h, zvDataObjectImpl* o) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setObject(m_row, o);
        }
        void assign(MemberHandle h, const zvDataObject::Value& v) override
        {
            if (zvDataArrayImpl* c = writeColumn(h))
                c->setFromValue(m_row, v);
        }
        // The output is reset first, so a null handle leaves a default-made info and no stale
        // data. The value pointer is the class's default for the member, not the value held in
        // this row.
        void getMemberInfo(MemberHandle h, zvDataClass::MemberInfo& infoOut) const override
        {
            infoOut = zvDataClass::MemberInfo();
            if (const zvDataMemberDeclDict* d = declOf(h))
            {
                infoOut.m_name = d->m_name;
                infoOut.m_type = d->m_type;
                infoOut.m_valuePtr = d->m_default;
            }
        }
        // A column spans all rows, so a member is set for every row or for none. For the same
        // reason clearMembers and removeMember do nothing: one row can't drop a member by itself.
        bool isSet(MemberHandle h) const override { return declOf(h) && m_owner->findColumn(declOf(h)->m_name) >= 0; }
        bool isCreatedImplicitly() const override { return false; }
        void clearMembers() override {}
        void removeMember(const char*) override {}
        void getAllMemberHandles(zvArrayBase<MemberHandle>& handlesOut) const override
        {
            m_owner->m_class->getAllMemberHandles(handlesOut);
        }

        const char* internName(const char* name) override { return m_owner->m_world->intern(name); }
        void noOperation() override {}
        zvHalf asHalf(MemberHandle h) override
        {
            zvDataArrayImpl* c = column(h);
            return c ? c->asHalf(m_row) : zvHalf();
        }
        // The narrow setters widen to 32 bits and share setInt, leaving the column to store the
        // value in its own width.
        void setInt16(MemberHandle h, zvInt16 v) override { setInt(h, zvInt32(v)); }
        void setInt8(MemberHandle h, zvInt8 v) override { setInt(h, zvInt32(v)); }

    private:
        // Even a read comes through here and may add the column, filled with the declared default
        // for the existing rows. The result is null for a null handle or when no column can be
        // made, and the accessors then return zero or null.
        zvDataArrayImpl* column(MemberHandle h) { return declOf(h) ? m_owner->findOrAddColumn(declOf(h)) : ZV_NULL; }
        zvDataArrayImpl* writeColumn(MemberHandle h)
        {
            zvDataArrayImpl* c = column(h);
            // Fires only for a write to a declared member of void type. With a null handle, or
            // another member whose column could not be made, the write is dropped without this
            // assert.
            ZV_ASSERT(0x5D1C0502, c || !declOf(h) || !declOf(h)->m_type->isVoid(), "memIdx != -1");
            return c;
        }

        zvDataArrayDictStruct* m_owner;
        int m_row;
    };
} // namespace

namespace
{
    /// The classes whose struct arrays are being built on this thread, outermost first: a class held by
    /// value inside itself (which only a damaged file declares) would build columns without end.
    constexpr int MAX_STRUCT_NESTING = 64;
    // Each thread has its own stack, so arrays built at the same time on other threads don't count
    // as nesting.
    thread_local const zvDataClassDict* s_building[MAX_STRUCT_NESTING];
    thread_local int s_numBuilding = 0;

    bool isBeingBuilt(const zvDataClassDict* cls)
    {
        for (int i = 0; i < s_numBuilding; i++)
        {
            if (s_building[i] == cls)
            {
                return true;
            }
        }
        // A full stack also answers yes. The constructor then skips the push, which keeps its
        // index below MAX_STRUCT_NESTING: with 64 classes in progress the next array gets no
        // columns instead of writing s_building[64].
        return s_numBuilding >= MAX_STRUCT_NESTING;
    }
} // namespace

// Takes its class reference first, then builds the columns, then registers with the tracker.
// m_whole ends up true only if no column was refused and registration worked; a member that merely
// cannot have a column does not clear it. A negative n counts as zero rows.
zvDataArrayDictStruct::zvDataArrayDictStruct(zvDataWorldDict* world, Type* type, zvDataClassDict* cls, int n)
    : m_class(cls), m_type(type), m_size(n < 0 ? 0 : n), m_world(world), m_registered(false), m_whole(true)
{
    m_class->addReference();
    zvArray<MemberHandle> handles;
    handles.setSize(m_class->getNumMembers());
    // The handle list is checked after sizing because it may not have got its memory. Leaving here
    // means no columns and no registration, and the destructor copes because m_registered is still
    // false.
    if (handles.getSize() != m_class->getNumMembers())
    {
        m_whole = false;
        return;
    }
    m_class->getAllMemberHandles(handles);
    if (isBeingBuilt(m_class))
    {
        // Its rows stay without columns: reads give neutral results and writes store nothing.
        ZV_WARN(0x5D1C0510, "Class " << (m_class->getName() ? m_class->getName() : "")
                                     << " holds itself by value; an array of it nested in itself gets no columns.");
    }
    else
    {
        // Creating a column for a member held by value can construct another struct array, which
        // runs this constructor again. The class must be on the stack before the loop and come off
        // after it, so that such inner arrays can see it.
        s_building[s_numBuilding++] = m_class;
        for (MemberHandle h : handles)
        {
            // addColumn stands on the left of the && so that it runs for every member, even after
            // an earlier one was refused. Swapping the operands would stop adding columns at the
            // first refusal.
            m_whole = addColumn(declOf(h)) != COLUMN_REFUSED && m_whole;
        }
        --s_numBuilding;
    }
    m_registered = m_world->m_tracker->registerStructArray(m_class, this);
    m_whole = m_whole && m_registered;
}

// The class reference goes last because unregistering still needs the class. Dropping a column's
// reference frees it only if nobody else holds the column.
zvDataArrayDictStruct::~zvDataArrayDictStruct()
{
    for (int i = 0; i < m_columns.getSize(); i++)
    {
        m_columns[i].m_array->removeReference();
    }
    if (m_registered)
    {
        m_world->m_tracker->unregisterStructArray(m_class, this);
    }
    m_columns.freeAll(m_world->allocator());
    m_class->removeReference();
}

zvDataWorld* zvDataArrayDictStruct::getWorld() const
{
    return m_world;
}

// Makes the column for one member, sized to the current row count and filled with defaults.
// Returns its index, or a negative value in two flavours: -1 when the member can't have a column,
// COLUMN_REFUSED when storage was not granted. Only the second makes the constructor mark the
// array as not whole.
int zvDataArrayDictStruct::addColumn(const zvDataMemberDeclDict* decl)
{
    Type* type = decl->m_type;
    if (!m_world->m_typeManager.isOwned(type))
    {
        ZV_ASSERT(0x5D1C0503, false, "m_world->m_typeManager.isOwned(mi.m_type)");
        return -1;
    }
    if (type->isVoid())
    {
        return -1;
    }
    zvDataClassDict* memberClass = ZV_NULL;
    if (type->isClass() && type->getTypeName())
    {
        memberClass = m_world->m_tracker->findTrackedClass(type->getTypeName());
        if (!memberClass)
        {
            // Without its class the member has no column: reads give
            // neutral results and writes store nothing.
            ZV_ASSERT(0x5D1C0504, false, "dc");
            return -1;
        }
    }
    // Created empty and sized afterwards, so a refused size shows up as a row count that differs
    // from m_size.
    zvDataArrayImpl* a = zvDataArrayDictCreate(m_world, type, 0);
    if (!a)
    {
        // Elements of a class the world lacks have no column (reported there); else the heap refused it.
        const Type* terminal = type->findTerminal();
        // Tells the two failures apart by looking at the type at the end of the chain. If that is
        // a named class the tracker doesn't know, the member simply has no column.
        const bool missing = terminal && terminal->isClass() && terminal->getTypeName() &&
                             !m_world->m_tracker->findTrackedClass(terminal->getTypeName());
        return missing ? -1 : COLUMN_REFUSED;
    }
    a->addReference();
    a->setSize(m_size);
    const int index = m_columns.getSize();
    // The column's rows are had before the column is listed: a listed column always holds its array.
    Column* c = a->getSize() == m_size ? m_columns.expandOne(m_world->allocator()) : ZV_NULL;
    if (!c)
    {
        a->removeReference();
        return COLUMN_REFUSED;
    }
    c->m_name = decl->m_name;
    c->m_array = a;

    // Without a declared default the cells keep what setSize gave them. Class members go on
    // regardless, since each of their rows is given an object. Only rows that exist now are
    // filled: with m_size 0 the loop does nothing, and later growth does not come back here.
    if (!decl->m_default && !type->isClass())
    {
        return index;
    }
    for (int row = 0; row < m_size; row++)
    {
        switch (type->getSubType())
        {
        case zvTypeManager::SUB_TYPE_BYTE:
        case zvTypeManager::SUB_TYPE_INT:
            // Byte and int defaults are both read as a 64-bit integer, whatever width the column
            // stores. A declaration must therefore keep its integer default in that form.
            a->setInt64(row, *static_cast<const zvInt64*>(decl->m_default));
            break;
        case zvTypeManager::SUB_TYPE_REAL:
            a->setReal(row, *static_cast<const zvReal*>(decl->m_default));
            break;
        case zvTypeManager::SUB_TYPE_CSTRING:
            // For strings the default pointer is the text itself, not a pointer to a string
            // pointer as the pattern of the number cases might suggest.
            a->setString(row, static_cast<const char*>(decl->m_default));
            break;
        case zvTypeManager::SUB_TYPE_CLASS:
            if (memberClass)
            {
                a->setObject(row, m_world->newObject(zvDataClass(memberClass), false));
            }
            else
            {
                ZV_ASSERT(0x5D1C0504, false, "dc");
            }
            break;
        case zvTypeManager::SUB_TYPE_TUPLE:
            if (type->getParent()->isReal())
            {
                a->setVec(row, static_cast<const zvReal*>(decl->m_default));
            }
            else
            {
                ZV_ASSERT(0x5D1C0505, false, "!\"Not sure how to set\"");
            }
            break;
        default:
            ZV_ASSERT(0x5D1C0506, false, "Unsupported default value in dataobject");
            break;
        }
    }
    return index;
}

// The name must already be interned by this world; callers holding an ordinary string intern it
// first, as getMemberColumn does. The result is negative when there is no such column.
int zvDataArrayDictStruct::findColumn(const char* internedName) const
{
    return zvDictFindByName(m_columns, internedName);
}

// The array is fetched from m_columns only after addColumn has returned, because adding may move
// the column list. Both negative results of addColumn become null here.
zvDataArrayImpl* zvDataArrayDictStruct::findOrAddColumn(const zvDataMemberDeclDict* decl)
{
    int i = findColumn(decl->m_name);
    if (i < 0)
    {
        i = addColumn(decl);
    }
    return i >= 0 ? m_columns[i].m_array : ZV_NULL;
}

// Neither name is interned here, and newName is stored as given. It must be the world's interned
// string, or later lookups by interned name may not find the column.
void zvDataArrayDictStruct::renameColumn(const char* oldName, const char* newName)
{
    const int i = findColumn(oldName);
    if (i >= 0)
    {
        m_columns[i].m_name = newName;
    }
}

void zvDataArrayDictStruct::removeColumn(const char* internedName)
{
    const int i = findColumn(internedName);
    if (i >= 0)
    {
        m_columns[i].m_array->removeReference();
        m_columns.removeAtAndCopy(i);
    }
}

// The columns themselves stay, emptied, so the array can be filled again without rebuilding them.
void zvDataArrayDictStruct::clear()
{
    for (int i = 0; i < m_columns.getSize(); i++)
    {
        m_columns[i].m_array->clear();
    }
    m_size = 0;
}

void zvDataArrayDictStruct::reserve(int n)
{
    for (int i = 0; i < m_columns.getSize(); i++)
    {
        m_columns[i].m_array->reserve(n);
    }
}

// Resizes all columns or none, and changes m_size only once every column has the new count.
// Growing from 4 to 8 rows with column 2 refused sets columns 0 to 2 back to 4; later columns were
// never touched.
void zvDataArrayDictStruct::setSize(int n)
{
    const int size = n < 0 ? 0 : n;
    for (int i = 0; i < m_columns.getSize(); i++)
    {
        m_columns[i].m_array->setSize(size);
        if (m_columns[i].m_array->getSize() != size)
        {
            // A refused column: the rows stay as they were, every column at the old count.
            for (int j = 0; j <= i; j++)
            {
                m_columns[j].m_array->setSize(m_size);
            }
            return;
        }
    }
    m_size = size;
}

// The answer is always m_size; the loop only checks that columns agree with it. A column of size
// zero is let through, but two non-empty columns of different sizes trip the assert.
int zvDataArrayDictStruct::getSize() const
{
    int s = 0;
    for (int i = 0; i < m_columns.getSize(); i++)
    {
        const int size = m_columns[i].m_array->getSize();
        ZV_ASSERT(0x5D1C0507, size == 0 || s == 0 || size == s, "size == 0 || size == s");
        if (size)
        {
            s = size;
            ZV_ASSERT(0x5D1C0508, size == m_size, "size == m_size");
        }
    }
    return m_size;
}

// Unlike row access, this never adds a column: an unknown or columnless member gives null. No
// reference is added for the caller, so one who keeps the column must take their own.
zvDataArrayImpl* zvDataArrayDictStruct::getMemberColumn(const char* memberName)
{
    const int i = findColumn(m_world->intern(memberName));
    if (i < 0)
    {
        ZV_ASSERT(0x5D1C0509, false, "i >= 0 && i < m_size");
        return ZV_NULL;
    }
    return m_columns[i].m_array;
}

// Makes a new row object on each call and takes no reference on it, so the caller has to put it in
// a handle. The index is passed on to the columns as it is and must name an existing row.
zvDataObjectImpl* zvDataArrayDictStruct::asObject(int i) const
{
    return new StructRow(const_cast<zvDataArrayDictStruct*>(this), i);
}

void zvDataArrayDictStruct::setObject(int i, zvDataObjectImpl* o)
{
    if (!(0 <= i && i < m_size))
    {
        ZV_ASSERT(0x5D1C050A, false, "0 <= index && index < m_size");
        return;
    }
    // Classes are compared by address, so an object of another class is turned away even if its
    // members have the same names and types.
    if (!o || o->getClass() != m_class)
    {
        ZV_ASSERT(0x5D1C050B, false, "val->getClass() == m_class");
        return;
    }
    // Keeps the object alive while values made from it come and go. An object that arrived without
    // references, such as a fresh struct row, is freed by the matching release at the end.
    o->addReference();
    for (int c = 0; c < m_columns.getSize(); c++)
    {
        const zvDataObject::Value v = o->accessByName(m_columns[c].m_name);
        // A member the object can't supply leaves the cell in this row as it was.
        if (!v.isNull())
        {
            m_columns[c].m_array->setFromValue(i, v);
        }
    }
    o->removeReference();
}

// Arrays of tuples

namespace
{
    class TupleArray;

    /// One tuple of an array of tuples; holds no reference on its owner.
    class TupleView : public zvDataArrayImpl
    {
    public:
        TupleView(TupleArray* owner, int baseIndex);

        Type* getType() const override;
        void clear() override;
        void reserve(int n) override { ZV_ASSERT(0x5D1C0601, n < getSize(), "n < getSize()"); }
        // A tuple's length belongs to its type, so nothing is resized; the call only checks that
        // the caller asks for the length it already has.
        void setSize(int n) override { ZV_ASSERT(0x5D1C0602, n == getSize(), "n == getSize()"); }
        int getSize() const override;
        const zvDataClassImpl* getClass() const override;
        zvDataWorld* getWorld() const override;
        zvResult asStridedBasicArray(zvStridedBasicArray&) const override { return ZV_FAILURE; }
        zvDataArrayImpl* getMemberColumn(const char* memberName) override;

        // The element accessors all add the base index and go to the inner array. With tuples of
        // 3, the view of tuple 2 has base 6, so its element 1 is inner element 7.
        const zvReal* asVec(int i) const override { return inner()->asVec(i + m_baseIndex); }
        void setVec(int i, const zvReal* v) override { inner()->setVec(i + m_baseIndex, v); }
        const char* asString(int i) const override { return inner()->asString(i + m_baseIndex); }
        void setString(int i, const char* s) override { inner()->setString(i + m_baseIndex, s); }
        zvReal asReal(int i) const override { return inner()->asReal(i + m_baseIndex); }
        void setReal(int i, zvReal v) override { inner()->setReal(i + m_baseIndex, v); }
        zvInt32 asInt(int i) const override { return inner()->asInt(i + m_baseIndex); }
        void setInt(int i, zvInt32 v) override { inner()->setInt(i + m_baseIndex, v); }
        zvInt64 asInt64(int i) const override { return inner()->asInt64(i + m_baseIndex); }
        void setInt64(int i, zvInt64 v) override { inner()->setInt64(i + m_baseIndex, v); }
        zvDataObjectImpl* asObject(int i) const override { return inner()->asObject(i + m_baseIndex); }
        void setObject(int i, zvDataObjectImpl* o) override { inner()->setObject(i + m_baseIndex, o); }
        zvDataArrayImpl* asArray(int i) const override { return inner()->asArray(i + m_baseIndex); }
        void setArray(int i, zvDataArrayImpl* a) override { inner()->setArray(i + m_baseIndex, a); }
        // Overriding some setAll overloads would hide the base class's others, which the using
        // declaration makes visible again.
        void setAll(const zvReal* v, int n) override { setEach(v, n); }
        void setAll(const zvInt32* v, int n) override { setEach(v, n); }
        void setAll(const zvUint8* v, int n) override { setEach(v, n); }
        using zvDataArrayImpl::setAll;

    private:
        zvDataArrayImpl* inner() const;
        template <typename T> void setEach(const T* v, int n)
        {
            // The whole range is checked before the first write, so a refused call changes
            // nothing. A view with base 6 given 3 values needs at least 9 inner elements.
            if (inner()->getSize() < m_baseIndex + n)
            {
                // Writing on would reach past the owner's storage.
                ZV_ASSERT(0x5D1C0603, false, "m_owner->m_impl->getSize() >= (m_baseIndex + n)");
                return;
            }
            for (int i = 0; i < n; i++)
            {
                // Chosen at compile time: reals keep their type, while bytes and 32-bit integers
                // both go through setInt.
                if constexpr (std::is_same_v<T, zvReal>)
                    inner()->setReal(m_baseIndex + i, v[i]);
                else
                    inner()->setInt(m_baseIndex + i, zvInt32(v[i]));
            }
        }

        TupleArray* m_owner;
        int m_baseIndex;
    };

    /// Tuples of a non-real type, t elements per tuple in one inner array.
    class TupleArray : public zvDataArrayImpl
    {
    public:
        TupleArray(zvDataWorldDict* world, zvDataArrayImpl* inner, int t)
            : m_world(world), m_impl(inner), m_tupleSize(t), m_column(ZV_NULL)
        {
            ZV_ASSERT(0x5D1C0604, t > 0, "tc > 0");
            if (m_tupleSize < 1)
            {
                // getSize divides by the tuple size, so it must not stay at zero.
                m_tupleSize = 1;
            }
            if (m_impl)
            {
                m_impl->addReference();
            }
        }
        ~TupleArray() override
        {
            if (m_column)
            {
                m_column->removeReference();
            }
            if (m_impl)
            {
                m_impl->removeReference();
            }
        }

        Type* getType() const override { return m_world->m_typeManager.makeTuple(m_impl->getType(), m_tupleSize); }
        void clear() override { m_impl->clear(); }
        void reserve(int n) override { m_impl->reserve(n * m_tupleSize); }
        // Sizes are counted in tuples outside and in elements inside: 4 tuples of 3 make 12 inner
        // elements, and getSize divides back to 4.
        void setSize(int n) override { m_impl->setSize(n * m_tupleSize); }
        int getSize() const override { return m_impl->getSize() / m_tupleSize; }
        const zvDataClassImpl* getClass() const override
        {
            const Type* e = m_impl->getType();
            if (!e->isClass())
            {
                return ZV_NULL;
            }
            const zvDataClassImpl* cls = m_world->findClass(e->getTypeName());
            ZV_ASSERT(0x5D1C0605, cls, "cls");
            return cls;
        }
        zvDataWorld* getWorld() const override { return m_world; }
        zvResult asStridedBasicArray(zvStridedBasicArray&) const override { return ZV_FAILURE; }
        zvDataArrayImpl* asArray(int i) const override
        {
            return new TupleView(const_cast<TupleArray*>(this), i * m_tupleSize);
        }
        // Copies element by element into the existing tuple and keeps no hold on the source array.
        // The inner array is not grown, so the tuple must already exist.
        void setArray(int i, zvDataArrayImpl* a) override
        {
            if (!a)
            {
                ZV_ASSERT(0x5D1C0606, false, "value");
                return;
            }
            const int base = i * m_tupleSize;
            // Copies no more than one tuple. With tuples of 3, a source of 2 leaves the third
            // element unchanged, and a source of 5 has its last two ignored.
            const int n = a->getSize() < m_tupleSize ? a->getSize() : m_tupleSize;
            for (int k = 0; k < n; k++)
            {
                switch (a->getType()->getSubType())
                {
                case zvTypeManager::SUB_TYPE_BYTE:
                    m_impl->setInt(base + k, a->asInt(k));
                    break;
                case zvTypeManager::SUB_TYPE_REAL:
                    m_impl->setReal(base + k, a->asReal(k));
                    break;
                case zvTypeManager::SUB_TYPE_INT:
                    // Integers stored in 8 bytes take the 64-bit path, because going through asInt
                    // would cut off their upper half.
                    if (a->getStoredIntegerSize() == 8)
                        m_impl->setInt64(base + k, a->asInt64(k));
                    else
                        m_impl->setInt(base + k, a->asInt(k));
                    break;
                case zvTypeManager::SUB_TYPE_CSTRING:
                    m_impl->setString(base + k, a->asString(k));
                    break;
                case zvTypeManager::SUB_TYPE_CLASS:
                case zvTypeManager::SUB_TYPE_POINTER:
                {
                    // A struct row comes back unreferenced; the handle frees it.
                    const zvDataObject o(a->asObject(k));
                    m_impl->setObject(base + k, o.m_impl);
                    break;
                }
                default:
                    ZV_ASSERT(0x5D1C0607, false, "0");
                    return;
                }
            }
        }
        // A member column of the inner struct array has one entry per struct, in the same order,
        // so wrapping it with the same tuple size keeps the tuples aligned. This array owns the
        // one wrapper and reuses it: asking for another member points the earlier result at the
        // new column.
        zvDataArrayImpl* getMemberColumn(const char* memberName) override
        {
            zvDataArrayImpl* column = m_impl->getMemberColumn(memberName);
            if (!column)
            {
                return ZV_NULL;
            }
            if (!m_column)
            {
                m_column = new TupleArray(m_world, column, m_tupleSize);
                m_column->addReference();
            }
            else
            {
                // The new column is referenced before the old one is released, since both may be
                // the same array when a member is asked for twice.
                column->addReference();
                m_column->m_impl->removeReference();
                m_column->m_impl = column;
            }
            return m_column;
        }

        zvDataWorldDict* m_world;
        zvDataArrayImpl* m_impl;
        int m_tupleSize;
        TupleArray* m_column;
    };

    TupleView::TupleView(TupleArray* owner, int baseIndex) : m_owner(owner), m_baseIndex(baseIndex) {}
    // Fetched through the owner on every access and not stored, because getMemberColumn can
    // replace the inner array of a wrapper.
    zvDataArrayImpl* TupleView::inner() const
    {
        return m_owner->m_impl;
    }
    Type* TupleView::getType() const
    {
        return m_owner->m_impl->getType();
    }
    void TupleView::clear()
    {
        m_owner->m_impl->clear();
    }
    int TupleView::getSize() const
    {
        return m_owner->m_tupleSize;
    }
    const zvDataClassImpl* TupleView::getClass() const
    {
        const Type* e = m_owner->m_impl->getType();
        if (!e->isClass())
        {
            return ZV_NULL;
        }
        const zvDataClassImpl* cls = m_owner->m_world->findClass(e->getTypeName());
        if (!cls)
        {
            ZV_WARN(0x5D1C0608, "Couldn't find class '" << (e->getTypeName() ? e->getTypeName() : "") << "'");
        }
        return cls;
    }
    zvDataWorld* TupleView::getWorld() const
    {
        return m_owner->m_world;
    }
    zvDataArrayImpl* TupleView::getMemberColumn(const char* memberName)
    {
        zvDataArrayImpl* column = m_owner->getMemberColumn(memberName);
        // The cast holds because TupleArray returns its own wrapper, which is also a TupleArray.
        // The base index carries over unchanged, as both arrays have the same tuple layout.
        return column ? new TupleView(static_cast<TupleArray*>(column), m_baseIndex) : ZV_NULL;
    }
} // namespace

// Builds the inner array from the tuple's element type, with no elements, and wraps it. Gives null
// if either step fails. The result carries no reference yet, so the caller must take one.
zvDataArrayImpl* zvDataArrayDictCreateTuples(zvDataWorldDict* world, Type* tupleType)
{
    zvDataArrayImpl* inner = zvDataArrayDictCreate(world, tupleType->getParent(), 0);
    if (!inner)
    {
        return ZV_NULL;
    }
    zvDataArrayImpl* tuples = new TupleArray(world, inner, tupleType->getTupleSize());
    if (!tuples)
    {
        // Refused: the inner array goes too.
        inner->addReference();
        inner->removeReference();
    }
    return tuples;
}
