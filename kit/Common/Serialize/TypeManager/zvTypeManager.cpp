/*
 * Builds and interns type descriptions, where each record points through m_parent at the type it
 * is built on and the chain ends in a terminal or class record. Records come from one free list
 * and are found again through a multimap keyed by a structural hash, with a second map from class
 * name to class record. The make methods, the legacy codes and the text expressions all end in the
 * same interning step, so equal composites of one manager are one pointer. Removing a class only
 * marks its records invalid, and their memory stays until garbageCollect frees it, so drop every
 * pointer to them before that call.
 */
#include <Common/Serialize/TypeManager/zvTypeManager.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Serialize/Util/Xml/zvParserBuffer.h>

namespace
{
    constexpr int TYPE_BLOCK_SIZE = 2048;
    // Sizes the name buffer of the expression parser, which refuses longer names; getClassType
    // itself sets no length limit.
    constexpr int MAX_CLASS_NAME_LENGTH = 127;
    // The largest nine-digit count, 999999999, still fits a 32-bit int.
    constexpr int MAX_TUPLE_DIGITS = 9;

    typedef zvTypeManager::Type Type;
    /// Chains are short; deeper ones spill to the heap.
    typedef zvInplaceArray<const Type*, 16> Chain;

    ZV_FORCE_INLINE bool isNameStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    ZV_FORCE_INLINE bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == ':';
    }

    /// From the type down to its terminal, the terminal last.
    void listChain(const Type* type, Chain& chain)
    {
        for (const Type* t = type; t; t = t->m_parent)
        {
            chain.pushBack(t);
        }
    }

    /// The terminal code of the legacy form: 0 for what it cannot hold.
    int legacyTerminalCode(const Type* type, const char*& className)
    {
        switch (type->m_subType)
        {
        case zvTypeManager::SUB_TYPE_BYTE:
            return LEGACY_TYPE_BYTE;
        case zvTypeManager::SUB_TYPE_INT:
            return LEGACY_TYPE_INT;
        case zvTypeManager::SUB_TYPE_REAL:
            return LEGACY_TYPE_REAL;
        case zvTypeManager::SUB_TYPE_CSTRING:
            return LEGACY_TYPE_CSTRING;
        case zvTypeManager::SUB_TYPE_CLASS:
            className = type->getTypeName();
            return LEGACY_TYPE_STRUCT;
        case zvTypeManager::SUB_TYPE_POINTER:
            if (type->m_parent->isClass())
            {
                className = type->m_parent->getTypeName();
                return LEGACY_TYPE_OBJECT;
            }
            return LEGACY_TYPE_VOID;
        case zvTypeManager::SUB_TYPE_TUPLE:
            if (type->isVec())
            {
                // The vector codes are taken as consecutive: 12 reals give LEGACY_TYPE_VEC_4 + 3 -
                // 1, two codes past the one for 4 reals.
                return LEGACY_TYPE_VEC_4 + type->m_extra.m_size / 4 - 1;
            }
            return LEGACY_TYPE_VOID;
        default:
            return LEGACY_TYPE_VOID;
        }
    }
} // namespace

// Only tuples directly over real count, with exactly 4, 8, 12 or 16 elements; these have legacy
// codes of their own, while a tuple of 3 reals is saved as a plain tuple with a count.
bool zvTypeManager::Type::isVec() const
{
    if (!isTuple() || !m_parent->isReal())
    {
        return false;
    }
    const int n = m_extra.m_size;
    return n == 4 || n == 8 || n == 12 || n == 16;
}

zvTypeManager::Type* zvTypeManager::Type::findTerminal() const
{
    const Type* t = this;
    while (t->m_parent)
    {
        t = t->m_parent;
    }
    return const_cast<Type*>(t);
}

// Compares by structure, so types of two different managers can be equal although their pointers
// differ. A null other compares unequal, because the loop is skipped with one side still set.
bool zvTypeManager::Type::isEqual(const Type* other) const
{
    const Type* a = this;
    const Type* b = other;
    if (a == b)
    {
        return true;
    }
    while (a && b)
    {
        if (a->m_subType != b->m_subType)
        {
            return false;
        }
        if (a->isTuple() && a->m_extra.m_size != b->m_extra.m_size)
        {
            return false;
        }
        if (a->isClass())
        {
            const char* na = a->m_extra.m_name;
            const char* nb = b->m_extra.m_name;
            if (!na || !nb)
            {
                // A class without a name matches a class of any name. The relation is therefore
                // not transitive: the generic class equals both Foo and Bar, which differ from
                // each other, so do not use it to group types.
                return true;
            }
            if (zvString::strCmp(na, nb) != 0)
            {
                return false;
            }
        }
        a = a->m_parent;
        b = b->m_parent;
    }
    // Both chains must end together; if one is longer, its remaining part makes the types differ.
    return a == ZV_NULL && b == ZV_NULL;
}

// Writes the outermost layer first, so an array of pointers to class Foo reads "[]*class Foo".
void zvTypeManager::Type::writeDescription(zvOstream& os) const
{
    for (const Type* t = this; t; t = t->m_parent)
    {
        switch (t->m_subType)
        {
        case SUB_TYPE_VOID:
            os.writeText("void");
            break;
        case SUB_TYPE_BYTE:
            os.writeText("byte");
            break;
        case SUB_TYPE_REAL:
            os.writeText("real");
            break;
        case SUB_TYPE_INT:
            os.writeText("int");
            break;
        case SUB_TYPE_CSTRING:
            os.writeText("cstring");
            break;
        case SUB_TYPE_CLASS:
            if (t->m_extra.m_name)
            {
                os.writeText("class ").writeText(t->m_extra.m_name);
            }
            else
            {
                os.writeText("homogeneous/variant class");
            }
            break;
        case SUB_TYPE_POINTER:
            os.writeText("*");
            break;
        case SUB_TYPE_ARRAY:
            os.writeText("[]");
            break;
        case SUB_TYPE_TUPLE:
            os.writeText("{").writeInt(t->m_extra.m_size).writeText("}");
            break;
        default:
            os.writeText("!");
            break;
        }
    }
}

zvStringPtr zvTypeManager::Type::asString() const
{
    zvArray<char> text;
    {
        // The inner scope ends the stream's life before the text behind it is read and freed.
        zvOstream os(text);
        writeDescription(os);
    }
    zvStringPtr s(text.getSize() ? text.begin() : "");
    text.clearAndDeallocate();
    return s;
}

// Writes the form parseExpression reads, outermost layer first: an array of 4-real tuples gives
// "[]{4}r" and a pointer to class Foo gives "*CFoo;".
void zvTypeManager::Type::writeTypeExpression(zvOstream& os) const
{
    // Indexed by subtype value, so the letters must stay in the order of the SubType enum. The
    // class, array and tuple entries only hold their places, since those subtypes have cases of
    // their own.
    static const char s_codes[] = "!vbrisC*[{";
    for (const Type* t = this; t; t = t->m_parent)
    {
        // A subtype out of range falls back to entry 0 and writes "!", which parses back to null
        // without a report.
        const int sub = (t->m_subType >= 0 && t->m_subType < SUB_TYPE_COUNT) ? t->m_subType : 0;
        switch (sub)
        {
        case SUB_TYPE_CLASS:
            // The generic class has no name and writes one that does not parse back.
            os.writeChar('C').writeText(t->m_extra.m_name).writeChar(';');
            break;
        case SUB_TYPE_ARRAY:
            os.writeText("[]");
            break;
        case SUB_TYPE_TUPLE:
            os.writeChar('{').writeInt(t->m_extra.m_size).writeChar('}');
            break;
        default:
            os.writeChar(s_codes[sub]);
            break;
        }
    }
}

zvTypeManager::zvTypeManager()
    : m_homogenousClass(ZV_NULL), m_typeFreeList(int(sizeof(Type)), int(alignof(Type)), TYPE_BLOCK_SIZE)
{
    // Slots of subtypes that are not simple terminals stay null, which is how getTerminalType
    // answers for pointers, arrays, tuples and classes.
    for (int i = 0; i < SUB_TYPE_COUNT; ++i)
    {
        m_builtInTypes[i] = ZV_NULL;
    }
    static const SubType s_terminals[] = {SUB_TYPE_VOID, SUB_TYPE_INT, SUB_TYPE_REAL, SUB_TYPE_CSTRING, SUB_TYPE_BYTE};
    for (SubType sub : s_terminals)
    {
        Type key;
        key.m_subType = sub;
        key.m_parent = ZV_NULL;
        key.m_extra.m_word = 0;
        m_builtInTypes[sub] = internType(key);
    }
    // Made directly, as internType does not accept classes. The zero extra word is its null name,
    // and it is not entered in the class map, so no lookup by name finds it.
    m_homogenousClass = newRecord(SUB_TYPE_CLASS, ZV_NULL, 0);
}

// The constructor cannot report a refused record, so check this before using a new manager: the
// other methods hand out these built-in pointers without testing them.
bool zvTypeManager::isOk() const
{
    return m_homogenousClass != ZV_NULL && m_builtInTypes[SUB_TYPE_VOID] && m_builtInTypes[SUB_TYPE_INT] &&
           m_builtInTypes[SUB_TYPE_REAL] && m_builtInTypes[SUB_TYPE_CSTRING] && m_builtInTypes[SUB_TYPE_BYTE];
}

zvTypeManager::~zvTypeManager()
{
    // The records go with the free list's blocks; the class map frees its key copies.
    m_typeFreeList.releaseAll();
}

zvUint32 zvTypeManager::calcTypeHash(const Type* type)
{
    zvUint32 h = 0;
    for (const Type* t = type; t; t = t->m_parent)
    {
        // Rotating before each mix makes the order of layers count, so a pointer to an array and
        // an array of pointers hash differently.
        h = ((h << 1) | (h >> 31)) ^ (zvUint32(t->m_subType) * 0x9E3779B1u);
        if (t->m_subType == SUB_TYPE_CLASS)
        {
            // By identity, so a renamed class keeps every hash built on it.
            h ^= zvUint32(reinterpret_cast<zvUlong>(t));
        }
        else if (t->m_subType == SUB_TYPE_TUPLE)
        {
            h ^= zvUint32(t->m_extra.m_size);
        }
    }
    // Keeps the all-ones value from ever being used as a key of the multimap; lookups and inserts
    // both go through here, so they agree on the replacement.
    return h == 0xFFFFFFFFu ? 0x7AF1F32Au : h;
}

zvTypeManager::Type* zvTypeManager::allocRecord()
{
    Type* t = static_cast<Type*>(m_typeFreeList.alloc());
    m_numRefusedRecords += t == ZV_NULL ? 1 : 0;
    return t;
}

// Does not look for an equal record, so the caller must have done so, or two pointers would stand
// for one type.
zvTypeManager::Type* zvTypeManager::newRecord(SubType subType, Type* parent, zvUlong extra)
{
    Type* t = allocRecord();
    if (t == ZV_NULL)
    {
        return ZV_NULL;
    }
    t->m_subType = subType;
    t->m_parent = parent;
    t->m_extra.m_word = extra;
    // The hash reads the fields, so they are filled in first. If the map refuses the entry, the
    // record goes back to the free list rather than staying allocated where no lookup can reach
    // it.
    if (m_typeMultiMap.tryInsert(calcTypeHash(t), t) != ZV_SUCCESS)
    {
        m_typeFreeList.free(t);
        return ZV_NULL;
    }
    return t;
}

// Returns the existing record equal to typeIn or files a new one; typeIn itself is only a key and
// may live on the stack. Classes are excluded because their hash depends on the address of the
// record, so a stack copy would never find the real one.
zvTypeManager::Type* zvTypeManager::internType(const Type& typeIn)
{
    ZV_ASSERT(0x3424AA23, typeIn.m_subType != SUB_TYPE_CLASS, "typeIn.m_subType != SUB_TYPE_CLASS");
    const zvUint32 hash = calcTypeHash(&typeIn);
    for (TypeMultiMap::Iterator it = m_typeMultiMap.findKey(hash); m_typeMultiMap.isValid(it);
         it = m_typeMultiMap.findNextIndex(it, hash))
    {
        Type* t = m_typeMultiMap.getValue(it);
        // Different types can share a hash, so the fields decide. Comparing the parent by pointer
        // is enough because parents are interned before the types built on them.
        if (t->m_subType != typeIn.m_subType || t->m_parent != typeIn.m_parent)
        {
            continue;
        }
        if (t->m_subType == SUB_TYPE_TUPLE && t->m_extra.m_size != typeIn.m_extra.m_size)
        {
            continue;
        }
        if (t->m_subType == SUB_TYPE_CLASS && t->m_extra.m_name != typeIn.m_extra.m_name)
        {
            continue;
        }
        return t;
    }
    return newRecord(SubType(typeIn.m_subType), typeIn.m_parent, typeIn.m_extra.m_word);
}

zvTypeManager::Type* zvTypeManager::getTerminalType(SubType subType) const
{
    return (subType >= 0 && subType < SUB_TYPE_COUNT) ? m_builtInTypes[subType] : ZV_NULL;
}

zvTypeManager::Type* zvTypeManager::makeComposite(SubType subType, Type* parent, int tupleSize)
{
    // A count below 1 or a missing parent would make a record no reader can
    // size: refused after the report.
    if (subType == SUB_TYPE_TUPLE && tupleSize <= 0)
    {
        ZV_ASSERT(0x23423AA4, false, "tupleSize > 0");
        return ZV_NULL;
    }
    if (!(parent && parent->isValid()))
    {
        ZV_ASSERT(0x23432423, false, "parent && parent->isValid()");
        return ZV_NULL;
    }
    Type key;
    key.m_subType = subType;
    key.m_parent = parent;
    // The whole word is cleared before m_size fills its part, because internType passes the extra
    // on as one word to the new record.
    key.m_extra.m_word = 0;
    if (subType == SUB_TYPE_TUPLE)
    {
        key.m_extra.m_size = tupleSize;
    }
    return internType(key);
}

zvTypeManager::Type* zvTypeManager::makePointer(Type* parent)
{
    return makeComposite(SUB_TYPE_POINTER, parent, 0);
}

zvTypeManager::Type* zvTypeManager::makeArray(Type* parent)
{
    return makeComposite(SUB_TYPE_ARRAY, parent, 0);
}

zvTypeManager::Type* zvTypeManager::makeTuple(Type* parent, int tupleSize)
{
    return makeComposite(SUB_TYPE_TUPLE, parent, tupleSize);
}

// Accepts letters, digits, underscores and colons, but not a digit or colon in front: "ns::Foo"
// passes, "::Foo" and the empty string do not.
bool zvTypeManager::isValidClassName(const char* name)
{
    if (!name || !isNameStart(name[0]))
    {
        return false;
    }
    for (const char* p = name + 1; *p; ++p)
    {
        if (!isNameChar(*p))
        {
            return false;
        }
    }
    return true;
}

// Finds the record of a class by name or creates it, so one name has one record in this manager.
// Null means a malformed name, which is reported, or a block the heap refused.
zvTypeManager::Type* zvTypeManager::getClassType(const char* className)
{
    if (!isValidClassName(className))
    {
        ZV_ASSERT(0x23432A23, false, "_isValidClassName(clsName)");
        return ZV_NULL;
    }
    Type* found = m_classMap.getWithDefault(className, ZV_NULL);
    if (found)
    {
        return found;
    }
    Type* t = allocRecord();
    if (t == ZV_NULL)
    {
        return ZV_NULL;
    }
    t->m_subType = SUB_TYPE_CLASS;
    t->m_parent = ZV_NULL;
    // The class map comes first because the record's name points at the key held by the map, not
    // at the caller's string, which may be a temporary buffer.
    if (m_classMap.insert(className, t) != ZV_SUCCESS)
    {
        m_typeFreeList.free(t);
        return ZV_NULL;
    }
    t->m_extra.m_word = 0;
    t->m_extra.m_name = m_classMap.getKey(m_classMap.findKey(className));
    if (m_typeMultiMap.tryInsert(calcTypeHash(t), t) != ZV_SUCCESS)
    {
        // Undoes the steps in reverse: the name must leave the class map before the record is
        // freed, or a later lookup would return a dead pointer.
        m_classMap.removeKey(className);
        m_typeFreeList.free(t);
        return ZV_NULL;
    }
    return t;
}

zvTypeManager::Type* zvTypeManager::makeClassPointer(const char* className)
{
    Type* cls = getClassType(className);
    // The null test keeps a refused class from reaching makeComposite, which would report it as a
    // bad parent.
    return cls ? makePointer(cls) : ZV_NULL;
}

zvTypeManager::Type* zvTypeManager::makeTerminalArray(SubType subType)
{
    Type* terminal = getTerminalType(subType);
    return terminal ? makeArray(terminal) : ZV_NULL;
}

zvTypeManager::Type* zvTypeManager::getTypeFromLegacyCode(int code, const char* className, int tupleCount)
{
    Type* basic = ZV_NULL;
    bool known = true;
    switch (code & LEGACY_TYPE_MASK_BASIC)
    {
    case LEGACY_TYPE_VOID:
        basic = m_builtInTypes[SUB_TYPE_VOID];
        break;
    case LEGACY_TYPE_BYTE:
        basic = m_builtInTypes[SUB_TYPE_BYTE];
        break;
    case LEGACY_TYPE_INT:
        basic = m_builtInTypes[SUB_TYPE_INT];
        break;
    case LEGACY_TYPE_REAL:
        basic = m_builtInTypes[SUB_TYPE_REAL];
        break;
    case LEGACY_TYPE_VEC_4:
    case LEGACY_TYPE_VEC_8:
    case LEGACY_TYPE_VEC_12:
    case LEGACY_TYPE_VEC_16:
        // Inverse of the arithmetic in legacyTerminalCode: code 4 gives a tuple of 4 reals and
        // code 6 gives 4 * (6 - 3) = 12.
        basic = makeTuple(m_builtInTypes[SUB_TYPE_REAL], 4 * ((code & LEGACY_TYPE_MASK_BASIC) - 3));
        break;
    case LEGACY_TYPE_OBJECT:
    {
        // A legacy object or struct without a class name refers to the generic class rather than
        // failing.
        Type* target = className ? getClassType(className) : m_homogenousClass;
        basic = target ? makePointer(target) : ZV_NULL;
        break;
    }
    case LEGACY_TYPE_STRUCT:
        basic = className ? getClassType(className) : m_homogenousClass;
        break;
    case LEGACY_TYPE_CSTRING:
        basic = m_builtInTypes[SUB_TYPE_CSTRING];
        break;
    default:
        known = false;
        break;
    }
    if (!basic)
    {
        // A known code gives no type only when the heap refused its record: the caller reports that.
        ZV_ASSERT(0x02434332, known, "!\"Couldn't setup type\"");
        return ZV_NULL;
    }
    // The array flag is tested first, so with both flags set the result is an array and tupleCount
    // is ignored. A count is used only for the tuple flag, where makeTuple refuses one below 1.
    if (code & LEGACY_TYPE_ARRAY)
    {
        return makeArray(basic);
    }
    if (code & LEGACY_TYPE_TUPLE)
    {
        return makeTuple(basic, tupleCount);
    }
    return basic;
}

zvTypeManager::Type* zvTypeManager::getTypeFromExpression(const char* typeExpression)
{
    if (!typeExpression)
    {
        return ZV_NULL;
    }
    const char* text = typeExpression;
    return parseExpression(text, 0);
}

// Recursive descent over a prefix notation: each layer consumes its own characters, advances text
// for the caller, parses what follows as its parent and then wraps it. For "*CFoo;" the star
// recurses, the inner call takes "CFoo;" whole, and the pointer is made on return. The depth limit
// bounds the stack that a long run of prefixes can use.
zvTypeManager::Type* zvTypeManager::parseExpression(const char*& text, int depth)
{
    if (depth >= MAX_EXPRESSION_DEPTH)
    {
        ZV_ASSERT(0x00243244, false, "!\"Type expression nested too deeply\"");
        return ZV_NULL;
    }
    // This may step past the terminator, as for "*", where the inner call reads it. That call then
    // ends in the default case with null, and each outer call returns null without reading text
    // again.
    const char c = *text++;
    switch (c)
    {
    case 'v':
        return m_builtInTypes[SUB_TYPE_VOID];
    case 'b':
        return m_builtInTypes[SUB_TYPE_BYTE];
    case 'r':
        return m_builtInTypes[SUB_TYPE_REAL];
    case 'i':
        return m_builtInTypes[SUB_TYPE_INT];
    case 's':
        return m_builtInTypes[SUB_TYPE_CSTRING];
    case '*':
    {
        Type* parent = parseExpression(text, depth + 1);
        return parent ? makePointer(parent) : ZV_NULL;
    }
    case '[':
    {
        if (*text != ']')
        {
            ZV_ASSERT(0x324243A2, false, "typeExpression[1] == ']'");
            // Skipping past the terminator would read beyond the text.
            if (*text == '\0')
            {
                return ZV_NULL;
            }
        }
        ++text;
        Type* parent = parseExpression(text, depth + 1);
        return parent ? makeArray(parent) : ZV_NULL;
    }
    case '{':
    {
        int numDigits = 0;
        // The scan may go one digit past the limit, so a count of ten or more digits stops at 10
        // and is refused below without reading the rest.
        while (text[numDigits] >= '0' && text[numDigits] <= '9' && numDigits <= MAX_TUPLE_DIGITS)
        {
            ++numDigits;
        }
        // Nine digits at most, so the count fits whatever its base.
        zvUint64 count = 0;
        if (numDigits < 1 || numDigits > MAX_TUPLE_DIGITS || text[numDigits] != '}' ||
            !zvParserBuffer::readAutomaticBase(text, text + numDigits, count))
        {
            ZV_ASSERT(0x00242343, false, "!\"Couldn't parse tuple size\"");
            return ZV_NULL;
        }
        // Skips the digits and the closing brace: after "{12}r" has lost its opening brace,
        // numDigits is 2 and text moves by 3 to the "r". A count of zero gets this far and is
        // refused by makeTuple.
        text += numDigits + 1;
        Type* parent = parseExpression(text, depth + 1);
        return parent ? makeTuple(parent, int(count)) : ZV_NULL;
    }
    case 'C':
    {
        int len = 0;
        // As with tuple digits, the scan stops one past the limit, so 128 tells a name too long
        // from one that just fits. A leading digit or colon passes here and is refused by
        // getClassType.
        while (isNameChar(text[len]) && len <= MAX_CLASS_NAME_LENGTH)
        {
            ++len;
        }
        if (len < 1 || len > MAX_CLASS_NAME_LENGTH || text[len] != ';')
        {
            ZV_ASSERT(0x3243A2A4, false, "!\"Unable to parse class name\"");
            return ZV_NULL;
        }
        // The name is copied because in the expression it ends with ";" and getClassType needs a
        // terminated string.
        char name[MAX_CLASS_NAME_LENGTH + 1];
        zvString::memCpy(name, text, len);
        name[len] = '\0';
        text += len + 1;
        return getClassType(name);
    }
    case '!':
        return ZV_NULL;
    default:
        ZV_ASSERT(0x00243243, false, "!\"Unknown expression character\"");
        return ZV_NULL;
    }
}

// Rebuilds only the outermost layer of type on newParent and leaves type as it was, since interned
// records are shared. An unchanged parent gives back type itself.
zvTypeManager::Type* zvTypeManager::replaceParent(Type* type, Type* newParent)
{
    if (type->m_parent == newParent)
    {
        return type;
    }
    switch (type->m_subType)
    {
    case SUB_TYPE_POINTER:
        return makePointer(newParent);
    case SUB_TYPE_ARRAY:
        return makeArray(newParent);
    case SUB_TYPE_TUPLE:
        return makeTuple(newParent, type->m_extra.m_size);
    default:
        ZV_ASSERT(0x02344234, false, "!\"Cannot replace with a terminal type\"");
        return ZV_NULL;
    }
}

zvTypeManager::Type* zvTypeManager::replaceTerminal(Type* type, Type* newTerminal)
{
    Chain chain;
    listChain(type, chain);
    if (chain.back() == newTerminal)
    {
        chain.clearAndDeallocate();
        return type;
    }
    Type* result = newTerminal;
    // Rebuilds from the layer next to the terminal outwards. For an array of pointers to Foo the
    // chain holds array, pointer, class; the pointer at index 1 is remade on the new terminal,
    // then the array at index 0 on that pointer. A null from any step ends the loop and is
    // returned.
    for (int i = chain.getSize() - 2; i >= 0 && result; --i)
    {
        result = replaceParent(const_cast<Type*>(chain[i]), result);
    }
    chain.clearAndDeallocate();
    return result;
}

// Gives this manager's equivalent of a type that may belong to another one: the terminal is
// matched by class name or subtype, then each outer layer is interned on top. A type already owned
// here is returned as it is.
zvTypeManager::Type* zvTypeManager::copyType(const Type* type)
{
    if (isOwned(type))
    {
        return const_cast<Type*>(type);
    }
    Chain chain;
    listChain(type, chain);
    const Type* srcRoot = chain.back();
    ZV_ASSERT(0x32423A32, srcRoot->getParent() == ZV_NULL, "srcRoot->getParent() == ZV_NULL");

    Type* dstCur = ZV_NULL;
    if (srcRoot->isClass())
    {
        dstCur = srcRoot->m_extra.m_name ? getClassType(srcRoot->m_extra.m_name) : m_homogenousClass;
    }
    else
    {
        dstCur = getTerminalType(SubType(srcRoot->m_subType));
    }
    if (!dstCur)
    {
        ZV_ASSERT(0x324A3A24, false, "dstCur");
        chain.clearAndDeallocate();
        return ZV_NULL;
    }
    for (int i = chain.getSize() - 2; i >= 0 && dstCur; --i)
    {
        dstCur = replaceParent(const_cast<Type*>(chain[i]), dstCur);
    }
    chain.clearAndDeallocate();
    return dstCur;
}

// The hash only narrows the search; the match is by pointer, so an equal type of another manager
// is not owned.
bool zvTypeManager::isOwned(const Type* type) const
{
    ZV_ASSERT(0x32423423, type->isValid(), "type->isValid()");
    const zvUint32 hash = calcTypeHash(type);
    for (TypeMultiMap::Iterator it = m_typeMultiMap.findKey(hash); m_typeMultiMap.isValid(it);
         it = m_typeMultiMap.findNextIndex(it, hash))
    {
        if (m_typeMultiMap.getValue(it) == type)
        {
            return true;
        }
    }
    return false;
}

// The legacy form holds one array or tuple layer over a basic type. An array of 4-real tuples
// keeps its vector code with the array flag, but an array of arrays of int becomes an array of
// void.
int zvTypeManager::getLegacyTypeCode(const Type* type, const char*& classNameOut, int& tupleCountOut)
{
    classNameOut = ZV_NULL;
    tupleCountOut = 0;
    if (type->isArray())
    {
        return legacyTerminalCode(type->m_parent, classNameOut) | LEGACY_TYPE_ARRAY;
    }
    // Vectors are left to the last line, so they get their own code and tupleCountOut stays 0 for
    // them.
    if (type->isTuple() && !type->isVec())
    {
        tupleCountOut = type->m_extra.m_size;
        return legacyTerminalCode(type->m_parent, classNameOut) | LEGACY_TYPE_TUPLE;
    }
    return legacyTerminalCode(type, classNameOut);
}

// Finds the types whose chain ends in clsType, including clsType itself, which removal relies on
// to mark the class record too. Counting first leaves a single reservation that can fail, before
// any result is added.
zvResult zvTypeManager::findTypesWithTerminal(const Type* clsType, zvArray<Type*>& typesOut) const
{
    ZV_ASSERT(0x2343A432, clsType->isClass(), "clsType->isClass()");
    typesOut.clear();
    int count = 0;
    for (TypeMultiMap::Iterator it = m_typeMultiMap.getIterator(); m_typeMultiMap.isValid(it);
         it = m_typeMultiMap.getNext(it))
    {
        count += m_typeMultiMap.getValue(it)->findTerminal() == clsType ? 1 : 0;
    }
    if (typesOut.reserveExactly(count) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    for (TypeMultiMap::Iterator it = m_typeMultiMap.getIterator(); m_typeMultiMap.isValid(it);
         it = m_typeMultiMap.getNext(it))
    {
        Type* t = m_typeMultiMap.getValue(it);
        if (t->findTerminal() == clsType)
        {
            typesOut.pushBack(t);
        }
    }
    return ZV_SUCCESS;
}

zvResult zvTypeManager::renameClass(const char* oldName, const char* newName)
{
    // A bad new name would be stored where names are trusted: refused after the report.
    if (!isValidClassName(newName))
    {
        ZV_ASSERT(0x04234324, false, "_isValidClassName((newName))");
        return ZV_FAILURE;
    }
    Type* clsType = oldName ? m_classMap.getWithDefault(oldName, ZV_NULL) : ZV_NULL;
    if (!clsType)
    {
        ZV_ASSERT(0x324A234A, false, "clsType");
        return ZV_FAILURE;
    }
    // Also refuses a rename to the same name, since that name is already in the map.
    if (m_classMap.hasKey(newName))
    {
        ZV_ASSERT(0x01232131, false, "!\"Can only rename to a new unique name\"");
        return ZV_FAILURE;
    }
    // Filed under the new name before the old goes, so that a refused key copy keeps the old.
    if (m_classMap.insert(newName, clsType) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    m_classMap.removeKey(oldName);
    // The old name went with its key, so the record must now point at the key of the new entry.
    // The multimap needs no change because class hashes do not use the name.
    clsType->m_extra.m_name = m_classMap.getKey(m_classMap.findKey(newName));
    return ZV_SUCCESS;
}

zvResult zvTypeManager::removeClass(Type* clsType)
{
    ClassRemoval removal;
    if (prepareRemoveClass(clsType, removal) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    removeClass(removal);
    return ZV_SUCCESS;
}

// Gathers all that the removal needs and changes nothing in the manager, so a caller can prepare,
// do other work that may fail, and then commit or drop it. Make no type on this class in between:
// it would be missing from the list and keep a parent that has become invalid.
zvResult zvTypeManager::prepareRemoveClass(Type* clsType, ClassRemoval& removalOut) const
{
    removalOut.m_class = ZV_NULL;
    removalOut.m_types.clear();
    removalOut.m_hashes.clear();
    // Removing the records of a non-class would invalidate built-in types.
    if (!clsType->isClass())
    {
        ZV_ASSERT(0x02343432, false, "clsType->isClass()");
        return ZV_FAILURE;
    }
    // Both lists take their room before anything changes: a refusal leaves the class whole.
    zvArray<Type*>& types = removalOut.m_types;
    zvArray<zvUint32>& hashes = removalOut.m_hashes;
    if (findTypesWithTerminal(clsType, types) != ZV_SUCCESS || hashes.reserveExactly(types.getSize()) != ZV_SUCCESS)
    {
        types.clearAndDeallocate();
        return ZV_FAILURE;
    }
    hashes.setSize(types.getSize());
    for (int i = 0; i < types.getSize(); ++i)
    {
        // Hashes are taken while the chains are whole. Once removal clears subtypes and parents, a
        // composite would no longer hash to the key it is filed under.
        hashes[i] = calcTypeHash(types[i]);
    }
    removalOut.m_class = clsType;
    return ZV_SUCCESS;
}

// Commits a prepared removal using only the stored lists, so it has no failure to return. A
// removal whose preparation failed has a null class and does nothing.
void zvTypeManager::removeClass(ClassRemoval& removal)
{
    Type* clsType = removal.m_class;
    if (clsType == ZV_NULL)
    {
        return;
    }
    zvArray<Type*>& types = removal.m_types;
    // Read before the extra word is cleared below, as it is still needed to find the entry in the
    // class map; the generic class has none.
    const char* name = clsType->m_extra.m_name;
    for (int i = 0; i < types.getSize(); ++i)
    {
        const zvResult res = m_typeMultiMap.removeKeyValue(removal.m_hashes[i], types[i]);
        ZV_ASSERT(0x2432423A, res == ZV_SUCCESS, "res == ZV_SUCCESS");
        // The record keeps its memory, so a pointer still held elsewhere sees an invalid type
        // rather than reused storage, until garbageCollect runs.
        types[i]->m_subType = SUB_TYPE_INVALID;
        types[i]->m_parent = ZV_NULL;
    }
    clsType->m_extra.m_word = 0;
    if (name)
    {
        m_classMap.removeKey(name);
    }
    removal.m_hashes.clearAndDeallocate();
    types.clearAndDeallocate();
    removal.m_class = ZV_NULL;
}

namespace
{
    struct CollectArgs
    {
        zvArray<void*>* m_dead;
    };

    void collectInvalid(void* element, int /*size*/, bool inUse, void* userArgs)
    {
        // An element not in use holds no record, so its subtype must not be consulted.
        if (inUse && static_cast<Type*>(element)->m_subType == zvTypeManager::SUB_TYPE_INVALID)
        {
            static_cast<CollectArgs*>(userArgs)->m_dead->pushBack(element);
        }
    }
} // namespace

void zvTypeManager::garbageCollect()
{
    // Dead records are listed first and freed afterwards, so the free list does not change while
    // it is being walked.
    zvArray<void*> dead;
    CollectArgs args = {&dead};
    m_typeFreeList.walkMemory(collectInvalid, &args);
    for (void* p : dead)
    {
        m_typeFreeList.free(p);
    }
    dead.clearAndDeallocate();
    // Comes after the frees, since only then can blocks that held nothing but removed types be
    // empty and be given back.
    m_typeFreeList.garbageCollect();
    m_typeFreeList.freeAllFreeBlocks();
}
