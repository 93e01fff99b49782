#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileReader.h>

#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/StringMap/zvCachedHashMap.h>
#include <Common/Base/Container/StringMap/zvStorageStringMap.h>
#include <Common/Base/Container/SubString/zvSubString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Util/Xml/zvXmlStreamParser.h>

#include <cstdio>
#include <cstring>

typedef zvTypeManager::Type Type;
typedef zvXmlStreamParser P;

namespace
{
    /// A tuple of 4, 8, 12 or 16 reals is read into a buffer of this many.
    constexpr int MAX_VEC_REALS = 16;
    /// Arrays grow in steps while their items are read, never to a size the
    /// document claims before backing it.
    constexpr int FIRST_ARRAY_STEP = 16;

    /// Slots that name an id, bound once every object has been read.
    struct ReferenceInfo
    {
        zvDataObjectImpl* m_object = ZV_NULL;
        /// Head of this id's chain in the slot list, -1 when none.
        int m_firstSlot = -1;
    };

    /// The members of a class read so far, in index order, so that a member
    /// element is matched to its member without a lookup by name in the world.
    struct ClassMembers
    {
        const zvDataClassImpl* m_class;
        int m_first;
        int m_count;
        /// The member after the last one matched: members come in the writer's order.
        int m_next;
    };

    struct MemberRecord
    {
        zvDataClass::MemberInfo m_info;
        /// -1 for a member a later one of the same name hides.
        int m_length;
    };

    struct Slot
    {
        /// An array element when m_array is set, else a member of m_owner.
        zvDataArrayImpl* m_array;
        int m_index;
        zvDataObjectImpl* m_owner;
        zvDataObject::MemberHandle m_member;
        int m_next;
    };

    /// The id a null reference is written with.
    const char NULL_ID[] = "#0000";

    /// Names and ids are a few bytes long: a loop beats a call to the C library.
    ZV_FORCE_INLINE bool sameBytes(const char* a, const char* b, int n)
    {
        for (int i = 0; i < n; i++)
        {
            if (a[i] != b[i])
            {
                return false;
            }
        }
        return true;
    }

    ZV_FORCE_INLINE bool spanIs(const zvSubString& s, const char* text)
    {
        const int n = int(std::strlen(text));
        return s.getLength() == n && sameBytes(s.m_start, text, n);
    }

    class ReadContext
    {
    public:
        ReadContext(zvStreamReader* stream, zvDataWorld* world) : m_parser(stream), m_world(world) {}
        ~ReadContext() { m_pool.clear(); }

        bool readFile(zvDataObjectImpl*& resultOut);
        bool readHeader(zvXmlTagfile::Header& header);

    private:
        // Tokens.
        ZV_FORCE_INLINE P::Token advance() { return m_parser.advance(); }
        ZV_FORCE_INLINE P::Token skipWhitespace()
        {
            while (m_parser.getToken() == P::TOKEN_SPACE)
            {
                m_parser.advance();
            }
            return m_parser.getToken();
        }
        bool isTag(P::Token token, const char* name) const
        {
            return m_parser.getToken() == token && spanIs(m_parser.getBlockName(), name);
        }
        bool isStart(const char* name) const { return isTag(P::TOKEN_BLOCK_START, name); }
        bool isObjectStart() const { return isStart("object") || isStart("struct"); }
        /// The open element names lie end to end in m_stackText; m_stack holds where each starts.
        void pushBlock()
        {
            const zvSubString name = m_parser.getBlockName();
            m_stack.pushBack(m_stackText.getSize());
            m_stackText.append(name.m_start, name.getLength());
        }
        bool popBlock();
        /// The end of an element of that name holding only text: it needs no
        /// entry on the stack of open elements.
        bool popLeaf(const char* name)
        {
            skipWhitespace();
            if (!isTag(P::TOKEN_BLOCK_END, name))
            {
                return false;
            }
            advance();
            return true;
        }

        const char* intern(const zvSubString& s);
        const char* intern(const char* s)
        {
            zvSubString sub;
            sub.setFromCString(s);
            return intern(sub);
        }
        /// Null when absent or not quoted; pooled, so it stays valid.
        const char* getQuotedAttribute(const char* name);
        /// The same in a scratch copy, valid until the next call.
        const char* getQuotedAttributeScratch(const char* name);
        /// The text between the quotes, valid until the parser advances.
        ZV_FORCE_INLINE bool getQuotedValue(const char* name, zvSubString& out) const
        {
            zvSubString value;
            if (m_parser.getAttribute(name, value).isFailure() || value.getLength() < 2 || value.m_start[0] != '"' ||
                value.m_end[-1] != '"')
            {
                return false;
            }
            out.m_start = value.m_start + 1;
            out.m_end = value.m_end - 1;
            return true;
        }
        const char* terminate(const zvSubString& s);
        bool getBoolAttribute(const char* name, bool def);
        bool readPredicateList(zvArray<zvUint16>& out);

        bool readClass();
        Type* parseTypeName(const char* type, const char* cls);
        zvDataObjectImpl* readObject(const zvDataClassImpl* cls, int depth);
        bool readObjectMembers(zvDataObjectImpl* obj, int depth);
        /// The index in m_classMembers of the class, added when new; -1 for none.
        int getClassMembers(const zvDataClassImpl* cls);
        /// The index of the member with that name, or -1.
        int findMember(ClassMembers& members, const zvSubString& name);
        bool readMember(zvDataObjectImpl* obj, const zvDataClass::MemberInfo& info, zvDataObject::MemberHandle h,
                        int depth);
        bool readArrayItems(zvDataArrayImpl* a, int n, bool grow, int depth);
        /// Sizes a growing array so that index i exists; false when refused a block.
        bool ensureIndex(zvDataArrayImpl* a, int i, bool grow);
        /// A start tag with exactly that name around one word.
        template <typename T>
        bool readNumberElement(const char* tag, zvResult (*parse)(const zvSubString&, T&), T& out);
        bool readIntElement(const char* tag, zvInt64& out) { return readNumberElement(tag, &P::parseInt, out); }
        bool readRealElement(const char* tag, float& out) { return readNumberElement(tag, &P::parseReal, out); }
        bool readRealTuple(float* out, int n);
        /// A pooled text or null in out.
        bool readString(const char*& out);
        bool readReference(zvDataArrayImpl* arr, int index, zvDataObjectImpl* owner, zvDataObject::MemberHandle h);
        bool registerId(int info, zvDataObjectImpl* obj);
        /// The index in m_infos of that id, added when new; -1 when refused a block.
        int getReferenceInfo(const zvSubString& id);
        int addReferenceInfo();
        /// For reports only: a walk over the id table.
        const char* getIdName(int info);
        bool resolveReferences();
        bool tooDeep(int depth)
        {
            if (depth <= zvXmlTagfileReader::MAX_NESTING_DEPTH)
            {
                return false;
            }
            ZV_WARN(0x5A3C7F01, "Struct elements of the xml tagfile nest too deeply");
            return true;
        }

        /// Appends, or fails the load when refused a block; false then.
        template <typename T> bool keep(zvArray<T>& holders, const T& view)
        {
            const int n = holders.getSize();
            holders.pushBack(view);
            return holders.getSize() == n + 1 || outOfMemory();
        }
        /// Marks the load failed for a refused block; false, for the caller to give up.
        bool outOfMemory()
        {
            if (!m_outOfMemory)
            {
                ZV_WARN(0x5A3C7F22, "Out of memory reading the xml tagfile");
            }
            m_outOfMemory = true;
            return false;
        }

        zvXmlStreamParser m_parser;
        zvDataWorld* m_world;
        /// Set by a refused block: the load fails even where reading went on.
        bool m_outOfMemory = false;
        zvStorageStringMap<int> m_pool;
        zvArray<char> m_scratch;
        zvArray<int> m_stack;
        zvArray<char> m_stackText;
        /// Id text to its index in m_infos.
        zvStorageStringMap<int> m_idTable;
        /// The same for ids of the written form, "#" and decimal digits, keyed
        /// by their value and digit count without copying their text.
        zvPointerMap<zvUint64, int> m_numberedIds;
        /// By value, the index in m_infos of ids in the writer's "#%04d" form; -1 for none yet.
        zvArray<int> m_denseIds;
        zvArray<ClassMembers> m_classMembers;
        zvArray<MemberRecord> m_memberRecords;
        /// The member handles of the objects being read, innermost last.
        zvArray<zvDataObject::MemberHandle> m_handles;
        zvArray<ReferenceInfo> m_infos;
        zvArray<Slot> m_slots;
        zvArray<zvDataObject> m_structHolders;
        /// Tuple views read so far: their reference elements are bound after the document is read.
        zvArray<zvDataArray> m_tupleHolders;
        zvStringBuf m_decoded;
    };
} // namespace

const char* ReadContext::terminate(const zvSubString& s)
{
    const int n = s.getLength();
    m_scratch.setSize(n + 1);
    if (m_scratch.getSize() != n + 1)
    {
        outOfMemory();
        return "";
    }
    if (n > 0)
    {
        std::memcpy(m_scratch.begin(), s.m_start, size_t(n));
    }
    m_scratch[n] = 0;
    return m_scratch.begin();
}

const char* ReadContext::intern(const zvSubString& s)
{
    const char* const key = terminate(s);
    zvStorageStringMap<int>::Iterator it = m_pool.findKey(key);
    if (!m_pool.isValid(it))
    {
        m_pool.insert(key, 0);
        it = m_pool.findKey(key);
        if (!m_pool.isValid(it))
        {
            outOfMemory();
            return "";
        }
    }
    return m_pool.getKey(it);
}

bool ReadContext::popBlock()
{
    skipWhitespace();
    if (m_parser.getToken() != P::TOKEN_BLOCK_END)
    {
        return false;
    }
    if (m_stack.isEmpty())
    {
        return false;
    }
    const zvSubString name = m_parser.getBlockName();
    const int start = m_stack.back();
    const int len = m_stackText.getSize() - start;
    if (len != name.getLength() || !sameBytes(m_stackText.begin() + start, name.m_start, len))
    {
        return false;
    }
    advance();
    m_stack.popBack();
    m_stackText.setSize(start);
    return true;
}

const char* ReadContext::getQuotedAttribute(const char* name)
{
    // The lexer only hands out quoted values; the check keeps the reader
    // independent of that.
    zvSubString value;
    return getQuotedValue(name, value) ? intern(value) : ZV_NULL;
}

const char* ReadContext::getQuotedAttributeScratch(const char* name)
{
    zvSubString value;
    return getQuotedValue(name, value) ? terminate(value) : ZV_NULL;
}

bool ReadContext::getBoolAttribute(const char* name, bool def)
{
    zvSubString value;
    if (m_parser.getAttribute(name, value).isFailure())
    {
        return def;
    }
    if (value.equalsCString("\"true\""))
    {
        return true;
    }
    if (value.equalsCString("\"false\""))
    {
        return false;
    }
    zvStringBuf raw(value.m_start, value.getLength());
    ZV_WARN(0x24234AA3, "Invalid bool value " << name << "='" << raw.cString() << "'");
    return def;
}

bool ReadContext::readPredicateList(zvArray<zvUint16>& out)
{
    zvSubString value;
    if (m_parser.getAttribute("predicates", value).isFailure() || value.getLength() < 2 || value.m_start[0] != '"' ||
        value.m_end[-1] != '"')
    {
        return false;
    }
    const char* p = value.m_start + 1;
    const char* e = value.m_end - 1;
    if (p == e)
    {
        return true;
    }
    for (;;)
    {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(e - p)));
        const char* end = comma ? comma : e;
        zvInt64 v = 0;
        if (P::parseInt(zvSubString(p, int(end - p)), v).isFailure())
        {
            return false;
        }
        out.pushBack(zvUint16(v));
        if (!comma)
        {
            return true;
        }
        p = comma + 1;
    }
}

bool ReadContext::readHeader(zvXmlTagfile::Header& header)
{
    advance();
    if (skipWhitespace() == P::TOKEN_DECLARATION)
    {
        advance();
    }
    skipWhitespace();
    zvInt32 version = 0;
    if (!isStart("zvtagfile") || m_parser.getIntAttribute("version", version).isFailure())
    {
        return false;
    }
    header.m_version = version;
    if (version != 1 && version != zvXmlTagfile::CURRENT_VERSION)
    {
        ZV_WARN(0x23C6037F, "Unrecognised tagfile version " << version);
        return false;
    }
    zvSubString sdk;
    if (m_parser.getAttribute("sdkversion", sdk).isSuccess() && sdk.getLength() >= 2)
    {
        header.m_sdkVersion = zvStringBuf(sdk.m_start + 1, sdk.getLength() - 2).cString();
    }
    if (version == 1)
    {
        return true;
    }
    return m_parser.getIntAttribute("maxpredicate", header.m_maxPredicate).isSuccess() &&
           readPredicateList(header.m_truePredicates);
}

Type* ReadContext::parseTypeName(const char* type, const char* cls)
{
    zvTypeManager& types = m_world->getTypeManager();
    static const struct
    {
        const char* m_name;
        zvTypeManager::SubType m_subType;
    } s_terminals[] = {{"byte", zvTypeManager::SUB_TYPE_BYTE},
                       {"int", zvTypeManager::SUB_TYPE_INT},
                       {"real", zvTypeManager::SUB_TYPE_REAL},
                       {"string", zvTypeManager::SUB_TYPE_CSTRING},
                       {"void", zvTypeManager::SUB_TYPE_VOID}};
    for (const auto& t : s_terminals)
    {
        if (std::strcmp(type, t.m_name) == 0)
        {
            return types.getTerminalType(t.m_subType);
        }
    }
    const bool isStruct = std::strcmp(type, "struct") == 0;
    if (isStruct || std::strcmp(type, "ref") == 0)
    {
        // Without a valid class name the type manager would refuse; asking it
        // would only add a report of its own.
        if (!cls || !zvTypeManager::isValidClassName(cls))
        {
            return ZV_NULL;
        }
        Type* c = types.getClassType(cls);
        return (c && !isStruct) ? types.makePointer(c) : c;
    }
    if (std::strncmp(type, "vec", 3) == 0)
    {
        const char* digits = type + 3;
        zvInt64 n = 0;
        zvSubString s;
        s.setFromCString(digits);
        if (*digits == '-' || P::parseInt(s, n).isFailure() || n < 1 || n > 0x7FFFFFFF)
        {
            return ZV_NULL;
        }
        return types.makeTuple(types.getTerminalType(zvTypeManager::SUB_TYPE_REAL), int(n));
    }
    return ZV_NULL;
}

bool ReadContext::readClass()
{
    pushBlock();
    // A name the heap refused to keep reads as empty: the class is not made of it.
    const char* name = getQuotedAttribute("name");
    if (!name || m_outOfMemory)
    {
        return false;
    }
    zvInt32 version = 0;
    m_parser.getIntAttribute("version", version);
    zvDataClass::Cinfo cinfo;
    cinfo.name = name;
    cinfo.version = version;
    cinfo.parent = getQuotedAttribute("parent");
    if (m_outOfMemory)
    {
        return false;
    }
    advance();
    while (skipWhitespace() == P::TOKEN_BLOCK_EMPTY && m_parser.getBlockName().equalsCString("member"))
    {
        const char* memberName = getQuotedAttribute("name");
        const char* typeName = getQuotedAttribute("type");
        const char* className = getQuotedAttribute("class");
        if (!memberName || !typeName)
        {
            ZV_WARN(0x234243A2, "Member needs to have a name and a type");
            return false;
        }
        Type* type = parseTypeName(typeName, className);
        if (!type)
        {
            ZV_WARN(0x2342A3A4, "Unknown type '" << typeName << "'");
            return false;
        }
        zvTypeManager& types = m_world->getTypeManager();
        if (getBoolAttribute("array", false))
        {
            type = types.makeArray(type);
        }
        zvInt32 count = 0;
        m_parser.getIntAttribute("count", count);
        if (count > 0 && type)
        {
            type = types.makeTuple(type, count);
        }
        if (!type)
        {
            ZV_WARN(0x2342A3A4, "Unknown type '" << typeName << "'");
            return false;
        }
        // A class short of a member would read as another class.
        if (!keep(cinfo.members, zvDataClass::Cinfo::Member{memberName, type, ZV_NULL}))
        {
            return false;
        }
        if (className && !m_world->findClass(className) && m_world->getType() == zvDataWorld::TYPE_NATIVE)
        {
            ZV_ASSERT(0x3F64FD57, false,
                      "m_world->getType() != zvDataWorld::TYPE_NATIVE"
                          << "\n"
                          << "A native world knows every class it can hold; " << className << " is not one of them");
        }
        advance();
    }
    if (!popBlock())
    {
        return false;
    }
    // The white space after a class end tag.
    advance();
    return m_world->newClass(cinfo) != ZV_NULL;
}

zvDataObjectImpl* ReadContext::readObject(const zvDataClassImpl* cls, int depth)
{
    if (!isObjectStart() || tooDeep(depth))
    {
        return ZV_NULL;
    }
    if (!cls)
    {
        const char* type = getQuotedAttributeScratch("type");
        if (!type)
        {
            return ZV_NULL;
        }
        cls = m_world->findClass(type);
        if (!cls)
        {
            ZV_WARN(0x03243243, "Couldn't find the class definition for '" << type << "'");
            return ZV_NULL;
        }
    }
    // The id's text lies in the parser's window only until the members are read.
    zvSubString id;
    const int info = getQuotedValue("id", id) ? getReferenceInfo(id) : -1;
    zvDataObjectImpl* obj = m_world->newObject(zvDataClass(const_cast<zvDataClassImpl*>(cls)), false);
    if (!obj || !readObjectMembers(obj, depth))
    {
        return ZV_NULL;
    }
    if (info >= 0 && !registerId(info, obj))
    {
        return ZV_NULL;
    }
    return obj;
}

bool ReadContext::readObjectMembers(zvDataObjectImpl* obj, int depth)
{
    if (!isObjectStart() || tooDeep(depth))
    {
        return false;
    }
    const int members = getClassMembers(obj->getClass());
    if (members < 0)
    {
        return false;
    }
    const int count = m_classMembers[members].m_count;
    pushBlock();
    // Handles by member index, root class first, as the class numbers its members.
    const int handles = m_handles.getSize();
    m_handles.setSize(handles + count);
    if (m_handles.getSize() != handles + count)
    {
        return outOfMemory();
    }
    zvArrayBase<zvDataObject::MemberHandle> own(m_handles.begin() + handles, count, count);
    obj->getAllMemberHandles(own);
    advance();
    bool ok = true;
    while (ok && skipWhitespace() == P::TOKEN_BLOCK_START)
    {
        zvSubString name;
        if (!getQuotedValue("name", name))
        {
            ZV_WARN(0x3424A324, "Expecting members blocks to have associated 'name' fields");
            ok = false;
            break;
        }
        const int index = findMember(m_classMembers[members], name);
        if (index < 0)
        {
            ZV_WARN(0x02343232, "The member '" << terminate(name) << "' is not defined in the class definition");
            ok = false;
            break;
        }
        const zvDataClass::MemberInfo info = m_memberRecords[m_classMembers[members].m_first + index].m_info;
        const zvDataObject::MemberHandle h = m_handles[handles + index];
        ok = h && info.m_type && readMember(obj, info, h, depth);
    }
    m_handles.setSize(handles);
    return ok && popBlock();
}

int ReadContext::getClassMembers(const zvDataClassImpl* cls)
{
    if (!cls)
    {
        return -1;
    }
    for (int i = m_classMembers.getSize() - 1; i >= 0; i--)
    {
        if (m_classMembers[i].m_class == cls)
        {
            return i;
        }
    }
    const ClassMembers added = {cls, m_memberRecords.getSize(), cls->getNumMembers(), 0};
    // Short of a record, every later member of the table would read another member's type.
    if (m_memberRecords.reserve(added.m_first + added.m_count) != ZV_SUCCESS ||
        m_classMembers.reserve(m_classMembers.getSize() + 1) != ZV_SUCCESS)
    {
        outOfMemory();
        return -1;
    }
    for (int i = 0; i < added.m_count; i++)
    {
        MemberRecord r;
        cls->getMemberInfo(i, r.m_info);
        r.m_length = r.m_info.m_name ? int(std::strlen(r.m_info.m_name)) : -1;
        // A member declared again further down hides the one above, as a lookup by name finds it.
        for (int j = added.m_first; j < m_memberRecords.getSize(); j++)
        {
            if (m_memberRecords[j].m_length == r.m_length && r.m_length >= 0 &&
                std::strcmp(m_memberRecords[j].m_info.m_name, r.m_info.m_name) == 0)
            {
                m_memberRecords[j].m_length = -1;
            }
        }
        m_memberRecords.pushBack(r);
    }
    m_classMembers.pushBack(added);
    return m_classMembers.getSize() - 1;
}

int ReadContext::findMember(ClassMembers& members, const zvSubString& name)
{
    const int len = name.getLength();
    for (int k = 0; k < members.m_count; k++)
    {
        const int i = (members.m_next + k) % members.m_count;
        const MemberRecord& r = m_memberRecords[members.m_first + i];
        if (r.m_length == len && sameBytes(r.m_info.m_name, name.m_start, len))
        {
            members.m_next = i + 1 == members.m_count ? 0 : i + 1;
            return i;
        }
    }
    return -1;
}

bool ReadContext::readMember(zvDataObjectImpl* obj, const zvDataClass::MemberInfo& info, zvDataObject::MemberHandle h,
                             int depth)
{
    const Type* t = info.m_type;
    if (t->isArray())
    {
        zvInt32 size = 0;
        if (m_parser.getIntAttribute("size", size).isFailure() || size < 0 ||
            m_parser.getToken() != P::TOKEN_BLOCK_START)
        {
            return false;
        }
        zvDataObject owner(obj);
        const zvDataArray a(m_world->newArray(owner, h, info));
        if (a.isNull())
        {
            return false;
        }
        pushBlock();
        advance();
        return readArrayItems(a.getImplementation(), size, true, depth) && popBlock();
    }
    if (t->isVec())
    {
        float r[MAX_VEC_REALS];
        const int n = t->getTupleSize();
        if (!readRealTuple(r, n))
        {
            return false;
        }
        obj->setVec(h, r, n);
        return true;
    }
    if (t->isTuple())
    {
        const int n = t->getTupleSize();
        zvInt32 size = 0;
        if (m_parser.hasAttribute("size"))
        {
            if (m_parser.getIntAttribute("size", size).isFailure())
            {
                return false;
            }
            if (size != n)
            {
                ZV_WARN(0x43243A2A, "Tuple count of member is different from the data definition");
                return false;
            }
        }
        const zvDataArray a(obj->asArray(h));
        if (a.isNull())
        {
            return false;
        }
        if (a.getSize() != n)
        {
            // The view of a tuple of the member's type is short only when the heap refused its storage.
            return outOfMemory();
        }
        if (!isStart("tuple"))
        {
            ZV_WARN(0x2342A34A, "Expecting <tuple> block start");
            return false;
        }
        // A tuple of a row of a struct array is a view made for this read; a reference slot
        // in it is filled later, so the view must outlive the read.
        if (!keep(m_tupleHolders, a))
        {
            return false;
        }
        pushBlock();
        advance();
        return readArrayItems(a.getImplementation(), n, false, depth) && popBlock();
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
    {
        zvInt64 v = 0;
        if (!readIntElement(t->isByte() ? "byte" : "int", v))
        {
            return false;
        }
        obj->setInt64(h, v);
        return true;
    }
    case zvTypeManager::SUB_TYPE_REAL:
    {
        float v = 0;
        if (!readRealElement("real", v))
        {
            return false;
        }
        obj->setReal(h, v);
        return true;
    }
    case zvTypeManager::SUB_TYPE_CSTRING:
    {
        const char* s = ZV_NULL;
        if (!readString(s))
        {
            return false;
        }
        obj->setString(h, s);
        // The world copies the text and may be refused the block: a string read back
        // null would be a loss the load does not see otherwise.
        return !s || obj->asString(h) || outOfMemory();
    }
    case zvTypeManager::SUB_TYPE_CLASS:
    {
        const zvDataClassImpl* cls = t->getTypeName() ? m_world->findClass(t->getTypeName()) : ZV_NULL;
        if (!cls)
        {
            // The class was named by a declaration but never declared itself.
            return false;
        }
        zvDataObjectImpl* s = readObject(cls, depth + 1);
        if (!s)
        {
            return false;
        }
        obj->setObject(h, s);
        return true;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
        return readReference(ZV_NULL, 0, obj, h);
    default:
        return false;
    }
}

bool ReadContext::ensureIndex(zvDataArrayImpl* a, int i, bool grow)
{
    if (!grow || i < a->getSize())
    {
        return true;
    }
    const int step = zvMax2(FIRST_ARRAY_STEP, a->getSize());
    a->setSize(i + step < i ? i + 1 : i + step);
    return i < a->getSize() || outOfMemory();
}

bool ReadContext::readArrayItems(zvDataArrayImpl* a, int n, bool grow, int depth)
{
    const Type* e = a->getType();
    if (!e)
    {
        return false;
    }
    int read = 0;
    if (e->isByte() || e->isInt() || e->isReal())
    {
        const char* tag = e->isByte() ? "byte" : (e->isInt() ? "int" : "real");
        for (; read < n; read++)
        {
            const P::Token token = skipWhitespace();
            zvInt64 iv = 0;
            float rv = 0;
            bool ok;
            if (token == P::TOKEN_BLOCK_START)
            {
                ok = e->isReal() ? readRealElement(tag, rv) : readIntElement(tag, iv);
            }
            else if (token == P::TOKEN_TEXT)
            {
                ok = e->isReal() ? P::parseReal(m_parser.getText(), rv).isSuccess()
                                 : P::parseInt(m_parser.getText(), iv).isSuccess();
                advance();
            }
            else
            {
                ok = false;
            }
            if (!ok)
            {
                break;
            }
            if (!ensureIndex(a, read, grow))
            {
                break;
            }
            if (e->isReal())
            {
                a->setReal(read, rv);
            }
            else if (iv == zvInt64(zvInt32(iv)))
            {
                // The text carries no width: an array widens to 64 bits
                // only for a value that needs them.
                a->setInt(read, zvInt32(iv));
            }
            else
            {
                a->setInt64(read, iv);
            }
        }
    }
    else if (e->isCstring())
    {
        for (; read < n; read++)
        {
            skipWhitespace();
            const char* s = ZV_NULL;
            if (!readString(s))
            {
                break;
            }
            if (!ensureIndex(a, read, grow))
            {
                break;
            }
            a->setString(read, s);
            if (s && !a->asString(read))
            {
                return outOfMemory();
            }
        }
    }
    else if (e->isClass())
    {
        for (; read < n; read++)
        {
            skipWhitespace();
            if (!isObjectStart())
            {
                break;
            }
            if (!ensureIndex(a, read, grow))
            {
                break;
            }
            const zvDataObject row(a->asObject(read));
            if (row.isNull())
            {
                break;
            }
            if (!keep(m_structHolders, row))
            {
                return false;
            }
            if (!readObjectMembers(row.getImplementation(), depth + 1))
            {
                return false;
            }
        }
    }
    else if (e->isPointer())
    {
        for (; read < n; read++)
        {
            skipWhitespace();
            if (!ensureIndex(a, read, grow))
            {
                break;
            }
            if (!readReference(a, read, ZV_NULL, ZV_NULL))
            {
                break;
            }
        }
    }
    else if (e->isVec())
    {
        float r[MAX_VEC_REALS];
        for (; read < n; read++)
        {
            skipWhitespace();
            if (!readRealTuple(r, e->getTupleSize()))
            {
                break;
            }
            if (!ensureIndex(a, read, grow))
            {
                break;
            }
            a->setVec(read, r);
        }
    }
    if (read != n)
    {
        return false;
    }
    if (grow && a->getSize() != n)
    {
        a->setSize(n);
        if (a->getSize() != n)
        {
            return outOfMemory();
        }
    }
    skipWhitespace();
    return true;
}

template <typename T>
bool ReadContext::readNumberElement(const char* tag, zvResult (*parse)(const zvSubString&, T&), T& out)
{
    if (!isStart(tag))
    {
        return false;
    }
    advance();
    if (skipWhitespace() != P::TOKEN_TEXT || parse(m_parser.getText(), out).isFailure())
    {
        return false;
    }
    advance();
    return popLeaf(tag);
}

bool ReadContext::readRealTuple(float* out, int n)
{
    if (m_parser.getToken() != P::TOKEN_BLOCK_START || n > MAX_VEC_REALS)
    {
        return false;
    }
    pushBlock();
    for (int i = 0; i < n; i++)
    {
        advance();
        if (skipWhitespace() != P::TOKEN_TEXT || P::parseReal(m_parser.getText(), out[i]).isFailure())
        {
            return false;
        }
    }
    advance();
    return popBlock();
}

bool ReadContext::readString(const char*& out)
{
    out = ZV_NULL;
    if (isTag(P::TOKEN_BLOCK_EMPTY, "null"))
    {
        advance();
        return true;
    }
    if (isTag(P::TOKEN_BLOCK_EMPTY, "string"))
    {
        advance();
        out = "";
        return true;
    }
    if (!isStart("string"))
    {
        return false;
    }
    advance();
    m_decoded.clear();
    bool hasAmpersand = false;
    while (m_parser.getToken() == P::TOKEN_TEXT || m_parser.getToken() == P::TOKEN_SPACE)
    {
        const zvSubString text = m_parser.getText();
        hasAmpersand = hasAmpersand || P::hasEntities(text);
        const int before = m_decoded.getLength();
        m_decoded.appendCount(text.m_start, text.getLength());
        if (m_decoded.getLength() != before + text.getLength())
        {
            return outOfMemory();
        }
        advance();
    }
    if (hasAmpersand)
    {
        const zvStringBuf raw(m_decoded);
        if (raw.getLength() != m_decoded.getLength())
        {
            return outOfMemory();
        }
        zvSubString span;
        span.setFromCString(raw.cString());
        if (P::decodeString(span, m_decoded).isFailure())
        {
            ZV_WARN(0x5A3C7F03, "A string of the xml tagfile holds a malformed character reference");
            return false;
        }
    }
    // Strings are copied by the world; the pool keeps the reader's compares cheap.
    // The world copies the text before the next string is read.
    out = m_decoded.cString();
    return popLeaf("string");
}

namespace
{
    /// Digits a numbered id's key holds: 10^12 < 2^40 leaves 5 bits for the count.
    constexpr int MAX_ID_DIGITS = 12;

    /// "#0012" and "#012" are different ids: the key keeps the digit count.
    bool numberedIdKey(const zvSubString& id, zvUint64& key)
    {
        const int digits = id.getLength() - 1;
        if (digits < 1 || digits > MAX_ID_DIGITS || id.m_start[0] != '#')
        {
            return false;
        }
        zvUint64 v = 0;
        for (const char* p = id.m_start + 1; p < id.m_end; ++p)
        {
            if (*p < '0' || *p > '9')
            {
                return false;
            }
            v = v * 10 + zvUint64(*p - '0');
        }
        key = (v << 5) | zvUint64(digits);
        return true;
    }
} // namespace

int ReadContext::addReferenceInfo()
{
    // An index kept with no entry behind it would be read past the end.
    const int index = m_infos.getSize();
    return keep(m_infos, ReferenceInfo()) ? index : -1;
}

int ReadContext::getReferenceInfo(const zvSubString& id)
{
    zvUint64 number = 0;
    if (numberedIdKey(id, number))
    {
        // Ids as the writer numbers them, "#%04d" from 1 on, index a table;
        // others, and numbers far beyond the ids seen, go to the map.
        const zvUint64 value = number >> 5;
        const int digits = int(number & 31);
        const bool written = digits == 4 || (digits > 4 && id.m_start[1] != '0');
        if (written && value < zvUint64(m_denseIds.getSize()) && m_denseIds[int(value)] >= 0)
        {
            return m_denseIds[int(value)];
        }
        int index = m_numberedIds.getSize() == 0 ? -1 : m_numberedIds.getWithDefault(number, -1);
        if (index >= 0)
        {
            return index;
        }
        index = addReferenceInfo();
        if (index < 0)
        {
            return -1;
        }
        if (written && value < zvUint64(0x40000000) && value < 2 * (zvUint64(m_infos.getSize()) + 1024))
        {
            const int old = m_denseIds.getSize();
            if (int(value) >= old)
            {
                m_denseIds.setSize(zvMax2(int(value) + 1, 2 * old));
                for (int i = old; i < m_denseIds.getSize(); i++)
                {
                    m_denseIds[i] = -1;
                }
            }
            if (int(value) < m_denseIds.getSize())
            {
                m_denseIds[int(value)] = index;
                return index;
            }
        }
        // The id is new here: 0 is a refused block, and a later mention would get a record of its own.
        if (m_numberedIds.insert(number, index) == 0)
        {
            outOfMemory();
        }
        return index;
    }
    const char* key = terminate(id);
    int index = -1;
    if (m_idTable.get(key, &index).isFailure())
    {
        index = addReferenceInfo();
        if (index >= 0)
        {
            if (m_idTable.insert(key, index).isFailure())
            {
                outOfMemory();
            }
        }
    }
    return index;
}

const char* ReadContext::getIdName(int info)
{
    for (zvStorageStringMap<int>::Iterator it = m_idTable.getIterator(); m_idTable.isValid(it);
         it = m_idTable.getNext(it))
    {
        if (m_idTable.getValue(it) == info)
        {
            return m_idTable.getKey(it);
        }
    }
    for (int v = 0; v < m_denseIds.getSize(); v++)
    {
        if (m_denseIds[v] == info)
        {
            char text[24];
            std::snprintf(text, sizeof(text), "#%04d", v);
            return terminate(zvSubString(text, int(std::strlen(text))));
        }
    }
    for (zvPointerMap<zvUint64, int>::Iterator it = m_numberedIds.getIterator(); m_numberedIds.isValid(it);
         it = m_numberedIds.getNext(it))
    {
        if (m_numberedIds.getValue(it) == info)
        {
            const zvUint64 key = m_numberedIds.getKey(it);
            char text[MAX_ID_DIGITS + 2];
            zvUint64 v = key >> 5;
            const int digits = int(key & 31);
            text[0] = '#';
            for (int d = digits; d >= 1; --d)
            {
                text[d] = char('0' + v % 10);
                v /= 10;
            }
            return terminate(zvSubString(text, digits + 1));
        }
    }
    return "";
}

bool ReadContext::registerId(int info, zvDataObjectImpl* obj)
{
    if (m_infos[info].m_object)
    {
        ZV_WARN(0x32423432, "The id '" << getIdName(info) << "' has already appeared");
        return false;
    }
    m_infos[info].m_object = obj;
    return true;
}

bool ReadContext::readReference(zvDataArrayImpl* arr, int index, zvDataObjectImpl* owner, zvDataObject::MemberHandle h)
{
    skipWhitespace();
    if (isTag(P::TOKEN_BLOCK_EMPTY, "null"))
    {
        if (arr)
        {
            arr->setObject(index, ZV_NULL);
        }
        else
        {
            owner->setObject(h, ZV_NULL);
        }
        advance();
        return true;
    }
    if (!isStart("ref"))
    {
        return false;
    }
    advance();
    if (skipWhitespace() != P::TOKEN_TEXT)
    {
        return false;
    }
    const zvSubString id = m_parser.getText();
    const bool isNull = spanIs(id, NULL_ID);
    const int infoIndex = isNull ? -1 : getReferenceInfo(id);
    // An object read whole before is bound now, in one store.
    zvDataObjectImpl* const known = infoIndex >= 0 ? m_infos[infoIndex].m_object : ZV_NULL;
    if (known || isNull || !arr)
    {
        // A member is stored now even when bound later, so a world that
        // orders members by first store keeps the document's order.
        if (arr)
        {
            arr->setObject(index, known);
        }
        else
        {
            owner->setObject(h, known);
        }
    }
    if (infoIndex >= 0 && !known)
    {
        ReferenceInfo& info = m_infos[infoIndex];
        const Slot slot = {arr, index, owner, h, info.m_firstSlot};
        const int n = m_slots.getSize();
        if (!keep(m_slots, slot))
        {
            return false;
        }
        info.m_firstSlot = n;
    }
    advance();
    return popLeaf("ref");
}

bool ReadContext::resolveReferences()
{
    for (int i = 0; i < m_infos.getSize(); i++)
    {
        if (!m_infos[i].m_object)
        {
            ZV_WARN(0x34234A34, "Definition of object '" << getIdName(i) << "' was not found");
            return false;
        }
    }
    for (const ReferenceInfo& info : m_infos)
    {
        for (int s = info.m_firstSlot; s >= 0; s = m_slots[s].m_next)
        {
            const Slot& slot = m_slots[s];
            if (slot.m_array)
            {
                slot.m_array->setObject(slot.m_index, info.m_object);
            }
            else
            {
                slot.m_owner->setObject(slot.m_member, info.m_object);
            }
        }
    }
    return true;
}

bool ReadContext::readFile(zvDataObjectImpl*& resultOut)
{
    resultOut = ZV_NULL;
    advance();
    if (skipWhitespace() == P::TOKEN_DECLARATION)
    {
        advance();
    }
    const P::Token first = skipWhitespace();
    if (first != P::TOKEN_BLOCK_START)
    {
        ZV_WARN(0xFEED00AA, "Didn't find the root 'zvtagfile' block");
        return false;
    }
    if (!m_parser.getBlockName().equalsCString("zvtagfile"))
    {
        ZV_WARN(0xFEED00AA, "Expecting 'zvtagfile' block");
        return false;
    }
    pushBlock();
    advance();
    while (skipWhitespace() == P::TOKEN_BLOCK_START && m_parser.getBlockName().equalsCString("class"))
    {
        if (!readClass())
        {
            return false;
        }
    }
    zvDataObjectImpl* result = ZV_NULL;
    for (;;)
    {
        const P::Token token = skipWhitespace();
        if (token != P::TOKEN_BLOCK_START && token != P::TOKEN_BLOCK_EMPTY)
        {
            break;
        }
        result = readObject(ZV_NULL, 0);
        if (!result)
        {
            return false;
        }
    }
    if (!popBlock())
    {
        ZV_WARN(0x32423432, "Expecting block end");
        return false;
    }
    if (m_outOfMemory || skipWhitespace() != P::TOKEN_END_OF_STREAM || !resolveReferences())
    {
        return false;
    }
    resultOut = result;
    return true;
}

zvDataObjectImpl* zvXmlTagfileReader::load(zvStreamReader* stream, zvDataWorld& world)
{
    if (!stream)
    {
        ZV_ASSERT(0x5A3C7F04, false, "stream");
        return ZV_NULL;
    }
    zvDataObjectImpl* result = ZV_NULL;
    bool ok;
    {
        ReadContext context(stream, &world);
        ok = context.readFile(result);
    }
    if (!ok)
    {
        ZV_WARN(0x3244AA23, "Error parsing xml tagfile");
        return ZV_NULL;
    }
    if (result)
    {
        result->addExternalReference();
    }
    return result;
}

zvResult zvXmlTagfileReader::readStreamHeader(zvStreamReader* stream, zvXmlTagfile::Header& header)
{
    if (!stream)
    {
        ZV_ASSERT(0x5A3C7F04, false, "stream");
        return ZV_FAILURE;
    }
    ReadContext context(stream, ZV_NULL);
    return context.readHeader(header) ? ZV_SUCCESS : ZV_FAILURE;
}
