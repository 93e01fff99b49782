/*
 * Saves an object graph as XML text in two passes. The first pass walks the graph from the given
 * object, numbers what it meets and lists the classes; the second prints classes and then objects
 * from those lists, and needs the numbering complete because a reference can name an object
 * printed later. Both passes share one context, which holds the handle index, the lists, the
 * indent level and a failure flag that stays set once raised. Text collects in a buffer that goes
 * to the stream in chunks, so the buffer has to be flushed before the stream is.
 */
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfileWriter.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/Container/StringMap/zvCachedHashMap.h>
#include <Common/Base/Reflection/Registration/zvContentPredicate.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Serialize/Data/zvDataWorld.h>
#include <Common/Serialize/Tagfile/Xml/zvXmlTagfile.h>
#include <Common/Serialize/Tagfile/zvTagfileHandleIndex.h>
#include <Common/Serialize/Util/Xml/zvFloatParseUtil.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <bit>
#include <charconv>
#include <cstring>

typedef zvTypeManager::Type Type;

namespace
{
    // This is 65536 bytes. Text gathers up to this size before it goes to the stream, and a single
    // longer piece bypasses the buffer.
    constexpr int OUTPUT_CHUNK = 1 << 16;

    // A null object and an object whose handle is a pair of nulls both count as no object. That
    // pair of nulls is also the key under which the context stores index 0.
    ZV_FORCE_INLINE bool isObject(const zvDataObject& o)
    {
        if (o.isNull())
        {
            return false;
        }
        const zvDataObject::Handle h = o.getHandle();
        return h.p0 != ZV_NULL || h.p1 != ZV_NULL;
    }

    /// The characters the reader's lexer takes in a name: anything else in an
    /// attribute value (a quote, a backslash, markup) would break the document.
    bool isValidName(const char* s)
    {
        // An empty name is refused like a null one, since the loop below would let it through
        // without testing a character.
        if (s == ZV_NULL || *s == 0)
        {
            return false;
        }
        for (; *s; ++s)
        {
            const char c = *s;
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
            if (!ok)
            {
                return false;
            }
        }
        return true;
    }

    /// The type whose name a declaration carries: the element of an array or
    /// of a tuple that is no vecN, else the type itself.
    const Type* declaredElement(const Type* t)
    {
        // An array of vec4 gives vec4, a tuple of three ints gives int, and a plain vec4 gives
        // itself. Only one level is removed, so an array of arrays still gives an array.
        if (t->isArray() || (t->isTuple() && !t->isVec()))
        {
            return t->getParent();
        }
        return t;
    }

    /// Null for a type the format has no name for.
    const char* xmlTypeName(const Type* e)
    {
        // checkMemberType passes null here for a member without a type, and the null result then
        // makes it refuse the class.
        if (!e)
        {
            return ZV_NULL;
        }
        // A vec is also a tuple, so it has to be caught before the switch, where its subtype would
        // fall to the default and leave it without a name.
        if (e->isVec())
        {
            switch (e->getTupleSize())
            {
            case 4:
                return "vec4";
            case 8:
                return "vec8";
            case 12:
                return "vec12";
            default:
                return "vec16";
            }
        }
        switch (e->getSubType())
        {
        case zvTypeManager::SUB_TYPE_VOID:
            return "void";
        case zvTypeManager::SUB_TYPE_BYTE:
            return "byte";
        case zvTypeManager::SUB_TYPE_REAL:
            return "real";
        case zvTypeManager::SUB_TYPE_INT:
            return "int";
        case zvTypeManager::SUB_TYPE_CSTRING:
            return "string";
        case zvTypeManager::SUB_TYPE_CLASS:
            return e->getTypeName() ? "struct" : ZV_NULL;
        case zvTypeManager::SUB_TYPE_POINTER:
            // A reference has to lead straight to a named class. A pointer to a pointer or to a
            // plain value gets no name and is refused.
            return (e->getParent() && e->getParent()->isClass() && e->getParent()->getTypeName()) ? "ref" : ZV_NULL;
        default:
            // The element of an array of arrays ends up here, because it is itself an array. The
            // null result is what makes checkMemberType refuse the class that declares such a
            // member.
            return ZV_NULL;
        }
    }

    // Affects layout only: 20 ints are printed as lines of 8, 8 and 4. Strings, references and
    // vecs take the default and get a line each.
    int valuesPerLine(const Type* e)
    {
        switch (e->getSubType())
        {
        case zvTypeManager::SUB_TYPE_VOID:
            return 32;
        case zvTypeManager::SUB_TYPE_BYTE:
            return 16;
        case zvTypeManager::SUB_TYPE_INT:
        case zvTypeManager::SUB_TYPE_REAL:
            return 8;
        default:
            return 1;
        }
    }

    // These two overloads hide that object values and array values name their integer accessor
    // differently, so isSetAs can be one template for both.
    ZV_FORCE_INLINE zvInt64 intOf(const zvDataObject::Value& v)
    {
        return v.asInt();
    }
    ZV_FORCE_INLINE zvInt64 intOf(const zvDataArray::Value& v)
    {
        return v.asInt64();
    }

    // Declared early because the calls form a ring: isTupleSet asks about its elements, and
    // isSetAs, which answers for an element, calls isTupleSet for tuples.
    bool isArrayElementSet(const zvDataArray& a, int i);

    // One set element is enough to have the whole tuple written, so (0, 0, 5) is printed with its
    // zeros and each value keeps its position. A tuple with no set element is left out.
    bool isTupleSet(const zvDataArray& a)
    {
        if (a.isNull())
        {
            return false;
        }
        const int n = a.getSize();
        for (int i = 0; i < n; i++)
        {
            if (isArrayElementSet(a, i))
            {
                return true;
            }
        }
        return false;
    }

    /// What is set is written; a member that is not keeps its default when read.
    template <typename VALUE> bool isSetAs(const Type* t, const VALUE& v)
    {
        // writeObjectMembers relies on this answer: a value without a type counts as unset and is
        // skipped before its type is used.
        if (!t)
        {
            return false;
        }
        if (t->isVec())
        {
            // A vec is written even when its components are all zero. Testing it here also keeps
            // it away from the tuple case, which would look at its elements.
            return true;
        }
        switch (t->getSubType())
        {
        case zvTypeManager::SUB_TYPE_BYTE:
        case zvTypeManager::SUB_TYPE_INT:
            return intOf(v) != 0;
        case zvTypeManager::SUB_TYPE_REAL:
            return v.asReal() != 0.0f;
        case zvTypeManager::SUB_TYPE_CSTRING:
            // An empty string that is not null counts as set, so it is written as an element with
            // no text, while a null string is left out.
            return v.asString() != ZV_NULL;
        case zvTypeManager::SUB_TYPE_CLASS:
        case zvTypeManager::SUB_TYPE_POINTER:
            // For a struct held by value this asks only whether the object is there, not whether
            // its members are set. A struct with nothing set is therefore still written, as an
            // element without members.
            return isObject(v.asObject());
        case zvTypeManager::SUB_TYPE_ARRAY:
        {
            const zvDataArray a = v.asArray();
            // An empty array counts as unset, just as a null one does, so the two look the same in
            // the file.
            return !a.isNull() && a.getSize() > 0;
        }
        case zvTypeManager::SUB_TYPE_TUPLE:
            return isTupleSet(v.asArray());
        case zvTypeManager::SUB_TYPE_VOID:
            return false;
        default:
            ZV_ASSERT(0x5A3C7E01, false, "0");
            return false;
        }
    }

    bool isArrayElementSet(const zvDataArray& a, int i)
    {
        return isSetAs(a.getType(), a[i]);
    }

    /// The text written out, in chunks.
    class Output
    {
    public:
        /// The buffer never grows past its first block, so writing into it needs no check.
        explicit Output(zvStreamWriter* stream)
            : m_stream(stream), m_granted(m_buf.reserve(OUTPUT_CHUNK + 256).isSuccess())
        {
        }
        bool isGranted() const { return m_granted; }

        void flush()
        {
            if (m_buf.getSize())
            {
                m_stream->write(m_buf.begin(), m_buf.getSize());
                m_buf.clear();
            }
        }
        ZV_FORCE_INLINE void write(const char* s, int n)
        {
            // The test comes before the append, so the buffer holds at most OUTPUT_CHUNK bytes.
            // With 65000 bytes stored, a piece of 600 first causes a flush and then starts the
            // buffer afresh.
            if (m_buf.getSize() + n > OUTPUT_CHUNK)
            {
                flush();
                // The buffer has just been flushed, so writing this piece directly keeps the text
                // in order.
                if (n > OUTPUT_CHUNK)
                {
                    m_stream->write(s, n);
                    return;
                }
            }
            m_buf.append(s, n);
        }
        // N counts the closing zero of the literal, hence N - 1. A string held in a char array
        // would be written to the array's full size, so use str for those.
        template <int N> ZV_FORCE_INLINE void lit(const char (&s)[N]) { write(s, N - 1); }
        ZV_FORCE_INLINE void str(const char* s) { write(s, int(std::strlen(s))); }
        ZV_FORCE_INLINE void chr(char c) { write(&c, 1); }
        void int64(zvInt64 v)
        {
            // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no
            // closing zero, so the length comes from the returned pointer.
            char b[24];
            const std::to_chars_result r = std::to_chars(b, b + sizeof(b), v);
            write(b, int(r.ptr - b));
        }
        /// "#%04i".
        void id(int index)
        {
            // Index 7 becomes #0007 and 12345 becomes #12345, since the width is a minimum. For -1
            // the sign takes one of the four places, which gives #-001.
            char b[24];
            b[0] = '#';
            char digits[16];
            const std::to_chars_result r = std::to_chars(digits, digits + sizeof(digits), index < 0 ? -index : index);
            const int n = int(r.ptr - digits);
            int pos = 1;
            if (index < 0)
            {
                b[pos++] = '-';
            }
            // The sign counts toward the width of four, as printf pads it.
            for (int k = n + (index < 0 ? 1 : 0); k < 4; k++)
            {
                b[pos++] = '0';
            }
            std::memcpy(b + pos, digits, size_t(n));
            write(b, pos + n);
        }
        // For text between tags, where quotes can stand as they are; names that go into attributes
        // are held to isValidName instead. Characters that need no change are written in runs: for
        // a<b the run "a" goes out, then &lt;, and the run starts again at "b".
        void escaped(const char* s)
        {
            const char* run = s;
            for (; *s; ++s)
            {
                const char* rep = ZV_NULL;
                switch (*s)
                {
                case '&':
                    rep = "&amp;";
                    break;
                case '<':
                    rep = "&lt;";
                    break;
                case '>':
                    rep = "&gt;";
                    break;
                default:
                    // This continues the for loop, not the switch: an ordinary character just
                    // lengthens the current run.
                    continue;
                }
                write(run, int(s - run));
                str(rep);
                run = s + 1;
            }
            // Writes what follows the last replaced character, or the whole string when nothing
            // was replaced.
            write(run, int(s - run));
        }

    private:
        zvStreamWriter* m_stream;
        zvArray<char> m_buf;
        // Has to stay declared after m_buf. Members are initialized in order of declaration, and
        // the initializer of this one calls reserve on the buffer.
        bool m_granted;
    };

    // Serves a single save. collect has to succeed before writeAll runs, because writeAll takes
    // the numbers and class names as already checked.
    class WriteContext
    {
    public:
        WriteContext(zvStreamWriter* stream, zvTagfileWriter::AddDataObjectListener* listener,
                     const zvTagfileWriter::Options& options)
            : m_out(stream), m_level(0), m_listener(listener), m_options(options), m_failed(false)
        {
            m_objects.pushBack(zvDataObject());
            // Gives the null handle index 0, matching the null object just put at m_objects[0]. A
            // null reference is therefore written as #0000, and real objects start at 1.
            keep(zvDataObject::Handle{ZV_NULL, ZV_NULL}, 0);
            // Keeps a failure that keep may just have recorded, and adds the cases where the
            // output buffer or the first list entry got no memory. The loop in addObject does not
            // start once the flag is set, so collect then returns false.
            m_failed = m_failed || !m_out.isGranted() || m_objects.getSize() != 1;
            std::memset(m_spaces, ' ', sizeof(m_spaces));
        }

        /// Numbers everything the object reaches and lists its classes; false when refused.
        bool collect(const zvDataObject& object);
        void writeAll();
        void flush() { m_out.flush(); }
        bool isFailed() const { return m_failed; }

    private:
        void refuse(zvUint32 id, const char* what, const char* name)
        {
            // Only the first refusal is reported. Later ones, or any that come after a failed
            // allocation, just leave the flag set.
            if (!m_failed)
            {
                ZV_WARN(id, what << " '" << (name ? name : "(null)") << "'; the XML tagfile cannot hold it");
            }
            m_failed = true;
        }

        /// Numbers the handle; a refused block fails the save, as a lost number would misnumber the references.
        void keep(const zvDataObject::Handle& h, int index)
        {
            if (!m_indexFromHandle.insert(h, index))
            {
                m_failed = true;
            }
        }
        /// Appends, or fails the save when the heap refuses the room.
        template <typename T> void pushOrFail(zvArray<T>& a, const T& v)
        {
            const int n = a.getSize();
            a.pushBack(v);
            // pushBack is judged by its effect: if the size has not grown by exactly one, the
            // element was not stored.
            m_failed = m_failed || a.getSize() != n + 1;
        }

        void addObject(const zvDataObject& object);
        void applyListener(zvDataObject& r, const zvDataObject::Handle& h);
        void addClass(const zvDataClass& cls);
        void checkMemberType(const zvDataClass& cls, const zvDataClass::MemberInfo& mi);
        void scanObject(const zvDataObject& o, int depth, zvArray<zvDataObject>& targets);
        void scanValue(const Type* t, const zvDataObject::Value* mv, const zvDataArray* arr, int depth,
                       zvArray<zvDataObject>& targets);

        // Two spaces per level, cut off at the size of m_spaces so that a deeper level could not
        // read past it.
        ZV_FORCE_INLINE void indent() { m_out.write(m_spaces, zvMin2(m_level * 2, int(sizeof(m_spaces)))); }
        void writeClass(const zvDataClass& cls);
        void writeObject(const zvDataObject& o);
        void writeObjectMembers(const zvDataObject& o);
        void writeMemberValue(const zvDataObject::Value& v, const Type* t);
        void writeArrayContents(const zvDataArray& a);
        void writeArrayItems(const zvDataArray& a);
        void writeArrayElementValue(const zvDataArray& a, int i, const Type* e);
        void writeReal(zvReal f);
        void writeReals(const zvReal* v, int n);
        void writeReference(const zvDataObject& target);
        int indexOf(const zvDataObject& o) const
        {
            // A null object is looked up under the pair of nulls entered by the constructor, so it
            // gives 0 without a special case in the callers.
            return m_indexFromHandle.find(o.isNull() ? zvDataObject::Handle{ZV_NULL, ZV_NULL} : o.getHandle());
        }

        Output m_out;
        int m_level;
        // Holds 272 spaces, enough for 136 levels. A struct inside an array takes two levels, one
        // for its tag and one for its members, so 64 nested structs need 128 and the remaining 8
        // cover the levels around them. A change to MAX_STRUCT_DEPTH carries over by itself.
        char m_spaces[2 * (2 * zvXmlTagfileWriter::MAX_STRUCT_DEPTH + 8)];
        zvTagfileHandleIndex m_indexFromHandle;
        /// Indexed by object index; [0] is null.
        zvArray<zvDataObject> m_objects;
        zvTagfileWriter::AddDataObjectListener* m_listener;
        /// Listed classes in declaration order, and their names.
        zvArray<zvDataClassImpl*> m_classes;
        // Used as the set of class names already listed; addClass consults it to list each name
        // once and to end its recursion.
        zvCachedHashMap<zvStringMapOperations> m_classIndexByName;
        // A reference to the caller's options, which therefore have to outlive the context. In
        // save they do, as both last for that call.
        const zvTagfileWriter::Options& m_options;
        zvStringBuf m_text;
        // Never set back to false. The collecting loops stop on it, and save checks it again after
        // writing, since writeClass can still raise it.
        bool m_failed;
    };
} // namespace

void WriteContext::applyListener(zvDataObject& r, const zvDataObject::Handle& h)
{
    if (!m_listener)
    {
        return;
    }
    zvDataObject replaced = m_listener->addDataObjectCallback(r);
    if (!isObject(replaced))
    {
        // A listener that returns no object does not remove the one it was given: the original
        // stays and is saved.
        ZV_ASSERT(0x5A3C7E02, false, "!object.isNull()");
        return;
    }
    if (replaced.getHandle() != h)
    {
        // The handle holds the replacement alive until the save ends.
        r = replaced;
    }
}

void WriteContext::addObject(const zvDataObject& object)
{
    // Depth first with an explicit stack, so a long chain of references does
    // not exhaust the call stack. Targets are pushed in reverse, and a target
    // numbered meanwhile is skipped when popped: the order is that of the
    // recursive walk, each object before the ones it refers to.
    zvArray<zvDataObject> pending;
    zvArray<zvDataObject> targets;
    pushOrFail(pending, object);
    while (pending.getSize() && !m_failed)
    {
        zvDataObject o = pending.back();
        pending.popBack();
        // scanValue pushes pointer targets without testing them, so null references are dropped
        // here.
        if (!isObject(o))
        {
            continue;
        }
        const zvDataObject::Handle h = o.getHandle();
        // Ends cycles as well as repeats: an object that refers back to itself or to an earlier
        // one is already numbered when its handle is popped again.
        if (m_indexFromHandle.find(h) >= 0)
        {
            continue;
        }
        zvDataObject r = o;
        applyListener(r, h);
        // The class comes from the replacement, because that is the object writeObject will print
        // and name the class of.
        addClass(r.getClass());
        const int index = m_objects.getSize();
        pushOrFail(m_objects, r);
        if (m_failed)
        {
            break;
        }
        keep(h, index);
        const zvDataObject::Handle rh = r.getHandle();
        // Other objects still refer to the original handle, while writeObject looks up the number
        // by the replacement's own handle. Both have to be in the index.
        if (rh != h && m_indexFromHandle.find(rh) < 0)
        {
            keep(rh, index);
        }
        if (m_failed)
        {
            break;
        }
        targets.clear();
        // It is the replacement that is scanned, so objects reachable only through the original
        // are not collected from here.
        scanObject(r, 0, targets);
        // Say A refers to B and C, and B refers to C. A is 1; C and then B are pushed, so B is
        // popped and becomes 2. It pushes C again, which becomes 3, and the older entry for C is
        // skipped when its turn comes.
        for (int i = targets.getSize() - 1; i >= 0; i--)
        {
            pushOrFail(pending, targets[i]);
        }
    }
}

void WriteContext::scanObject(const zvDataObject& o, int depth, zvArray<zvDataObject>& targets)
{
    // The object itself is depth 0 and its structs start at 1, so 64 levels pass and the 65th is
    // refused. The limit also bounds the recursion between scanObject and scanValue.
    if (depth > zvXmlTagfileWriter::MAX_STRUCT_DEPTH)
    {
        refuse(0x5A3C7E03, "Structs held by value nest too deeply in class", o.getClass().getName());
        return;
    }
    for (zvDataObject::Iterator it = o.getMemberIterator(); o.isValid(it); it = o.getNextMember(it))
    {
        const zvDataObject::Value v = o.getMemberValue(it);
        const Type* t = v.getType();
        // Only a type that ends in a class can lead to objects. Numbers, strings and arrays of
        // them are passed over here, so they do not reach the refusal at the end of scanValue.
        if (t && t->findTerminal()->isClass())
        {
            scanValue(t, &v, ZV_NULL, depth, targets);
        }
    }
}

void WriteContext::scanValue(const Type* t, const zvDataObject::Value* mv, const zvDataArray* arr, int depth,
                             zvArray<zvDataObject>& targets)
{
    if (t->isClass())
    {
        const zvDataObject s = mv->asObject();
        if (isObject(s))
        {
            // A struct held by value gets no number of its own. Its members are written inside the
            // owner, so only the references found in it are added to the targets.
            scanObject(s, depth + 1, targets);
        }
        return;
    }
    if (t->isPointer())
    {
        // Pointers are only noted, not followed. addObject takes them from its stack, which keeps
        // the recursion here limited to structs held by value.
        pushOrFail(targets, mv->asObject());
        return;
    }
    const Type* e = t->getParent();
    if ((t->isArray() || t->isTuple()) && e && (e->isClass() || e->isPointer()))
    {
        const zvDataArray a = mv ? mv->asArray() : *arr;
        const int n = a.isNull() ? 0 : a.getSize();
        for (int i = 0; i < n; i++)
        {
            const zvDataObject x = a[i].asObject();
            if (e->isPointer())
            {
                pushOrFail(targets, x);
            }
            else if (isObject(x))
            {
                scanObject(x, depth + 1, targets);
            }
        }
        return;
    }
    ZV_ASSERT(0x5A3C7E04, false, "!\"Unable to handle type\"");
    refuse(0x5A3C7E04, "Unable to handle the member type", t->asString().cString());
}

void WriteContext::checkMemberType(const zvDataClass& cls, const zvDataClass::MemberInfo& mi)
{
    if (!isValidName(mi.m_name))
    {
        refuse(0x5A3C7E05, "Invalid member name", mi.m_name);
        return;
    }
    const Type* e = mi.m_type ? declaredElement(mi.m_type) : ZV_NULL;
    if (!xmlTypeName(e))
    {
        zvStringBuf what;
        what.printf("Member %s of class %s has a type with no name", mi.m_name, cls.getName());
        refuse(0x5A3C7E06, what.cString(), mi.m_type ? mi.m_type->asString().cString() : ZV_NULL);
        return;
    }
    // For a reference the terminal is the class it points to, for a struct the class itself.
    // Either name goes unescaped into the class attribute, so it has to pass the same test as the
    // others.
    const Type* terminal = e->findTerminal();
    if (terminal->isClass() && !isValidName(terminal->getTypeName()))
    {
        refuse(0x5A3C7E07, "Invalid class name", terminal->getTypeName());
    }
}

void WriteContext::addClass(const zvDataClass& cls)
{
    if (cls.isNull())
    {
        ZV_ASSERT(0x5A3C7E08, false, "k.isNull()==zvFalse32");
        return;
    }
    const char* name = cls.getName();
    if (!isValidName(name))
    {
        refuse(0x5A3C7E07, "Invalid class name", name);
        return;
    }
    // Classes are told apart by name alone: a second class with a name already listed is taken as
    // the same one.
    if (m_classIndexByName.hasKey(name))
    {
        return;
    }
    const zvDataClass parent = cls.getParent();
    if (!parent.isNull())
    {
        addClass(parent);
        // Listing the parent can list this class too. If A derives from B and B has a pointer to
        // A, then addClass(A) calls addClass(B), whose member leads back to A and lists it.
        // Without this second test A would be declared twice.
        if (m_classIndexByName.hasKey(name))
        {
            return;
        }
    }
    // The name is entered before the members are examined, so a class that refers to itself finds
    // its name and stops. The parent has already been listed by now, so it is declared first.
    const bool named = m_classIndexByName.insert(name, zvUlong(m_classes.getSize())).isSuccess();
    pushOrFail(m_classes, cls.getImplementation());

    zvArray<zvDataClass::MemberInfo> infos;
    infos.setSize(cls.getNumDeclaredMembers());
    // The size is compared because a refused allocation leaves the array shorter than asked, and
    // getAllDeclaredMemberInfo needs room for all the members.
    if (m_failed || !named || infos.getSize() != cls.getNumDeclaredMembers())
    {
        m_failed = true;
        return;
    }
    cls.getAllDeclaredMemberInfo(infos);
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        checkMemberType(cls, mi);
    }
    zvDataWorld* world = cls.getWorld();
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        const Type* terminal = mi.m_type ? mi.m_type->findTerminal() : ZV_NULL;
        if (!terminal || !terminal->isClass() || !terminal->getTypeName())
        {
            continue;
        }
        zvDataClassImpl* k = world ? world->findClass(terminal->getTypeName()) : ZV_NULL;
        if (k)
        {
            addClass(zvDataClass(k));
        }
        else if (terminal == declaredElement(mi.m_type))
        {
            // A struct of an unknown class could not be read back; a pointer
            // to one is only ever null, since every target's class is listed.
            refuse(0x5A3C7E09, "A member holds a struct of an unknown class", terminal->getTypeName());
        }
    }
}

bool WriteContext::collect(const zvDataObject& object)
{
    addObject(object);
    return !m_failed;
}

void WriteContext::writeClass(const zvDataClass& cls)
{
    const char* name = cls.getName();
    const int version = cls.getVersion();
    // A negative version only produces a warning; the class is still written with that number.
    if (version < 0)
    {
        ZV_WARN(0x6C482A3D, "Serializing class "
                                << name
                                << " which is marked as under development (negative version number). No patching "
                                   "will be done when loading which means it may load incorrectly in the future.");
    }
    indent();
    m_out.lit("<class name=\"");
    m_out.str(name);
    m_out.lit("\" version=\"");
    m_out.int64(version);
    m_out.chr('"');
    const zvDataClass parent = cls.getParent();
    if (!parent.isNull())
    {
        m_out.lit(" parent=\"");
        m_out.str(parent.getName());
        m_out.chr('"');
    }
    m_out.lit(">\n");
    m_level++;
    zvArray<zvDataClass::MemberInfo> infos;
    infos.setSize(cls.getNumDeclaredMembers());
    if (infos.getSize() != cls.getNumDeclaredMembers())
    {
        // The class would be declared without its members.
        m_failed = true;
        infos.clear();
    }
    else
    {
        cls.getAllDeclaredMemberInfo(infos);
    }
    for (const zvDataClass::MemberInfo& mi : infos)
    {
        const Type* t = mi.m_type;
        // checkMemberType accepted these members during the collecting pass, so the type, its
        // element and its XML name can be used here without null tests.
        const Type* e = declaredElement(t);
        indent();
        m_out.lit("<member name=\"");
        m_out.str(mi.m_name);
        m_out.lit("\" type=\"");
        m_out.str(xmlTypeName(e));
        m_out.chr('"');
        if (t->isArray())
        {
            m_out.lit(" array=\"true\"");
        }
        else if (t->isTuple() && !t->isVec())
        {
            // A tuple of three ints is declared as type="int" count="3". A vec gets no count
            // because its type name already gives the size, and an array leaves its size to each
            // object.
            m_out.lit(" count=\"");
            m_out.int64(t->getTupleSize());
            m_out.chr('"');
        }
        const Type* terminal = e->findTerminal();
        if (terminal->isClass())
        {
            m_out.lit(" class=\"");
            m_out.str(terminal->getTypeName());
            m_out.chr('"');
        }
        m_out.lit("/>\n");
    }
    m_level--;
    indent();
    m_out.lit("</class>\n");
}

void WriteContext::writeReal(zvReal f)
{
    if (m_options.m_writeExactFloats)
    {
        static const char* const s_hex = "0123456789abcdef";
        const zvUint32 bits = std::bit_cast<zvUint32>(f);
        char b[9];
        b[0] = 'x';
        for (int k = 0; k < 8; k++)
        {
            // Takes the bits four at a time from the top, so 1.0f, whose bits are 3f800000, is
            // written as x3f800000. This form keeps the exact value, including the sign of zero
            // and the bits of a NaN.
            b[1 + k] = s_hex[(bits >> (28 - 4 * k)) & 15];
        }
        m_out.write(b, 9);
        // The readable value in a comment is added only in the exact form, since in the other form
        // the decimal text is the value itself.
        if (!m_options.m_writeFloatComments)
        {
            return;
        }
        m_out.lit(" <!-- ");
        zvFloatParseUtil::calcFloatTextWithPoint(f, m_text);
        m_out.write(m_text.cString(), m_text.getLength());
        m_out.lit(" -->");
        return;
    }
    zvFloatParseUtil::calcFloatTextWithPoint(f, m_text);
    m_out.write(m_text.cString(), m_text.getLength());
}

void WriteContext::writeReals(const zvReal* v, int n)
{
    for (int i = 0; i < n; i++)
    {
        if (i)
        {
            m_out.chr(' ');
        }
        // A null pointer is written as n zeros, so the number of values still fits the declared
        // vec.
        writeReal(v ? v[i] : 0.0f);
    }
}

void WriteContext::writeReference(const zvDataObject& target)
{
    m_out.id(indexOf(target));
}

void WriteContext::writeObject(const zvDataObject& o)
{
    if (!isObject(o))
    {
        ZV_ASSERT(0x5A3C7E0A, false, "obj.isNull()==zvFalse32");
        return;
    }
    // An object starts with a line break and ends without one. The next object, or the end tag in
    // writeAll, supplies the break that follows.
    m_out.chr('\n');
    indent();
    m_out.lit("<object id=\"");
    // The number comes from the handle index and not from the position in m_objects, so it is
    // found the same way as the number a reference prints.
    m_out.id(indexOf(o));
    m_out.lit("\" type=\"");
    m_out.str(o.getClass().getName());
    m_out.lit("\">");
    writeObjectMembers(o);
    m_out.chr('\n');
    indent();
    m_out.lit("</object>");
}

void WriteContext::writeObjectMembers(const zvDataObject& o)
{
    if (!isObject(o))
    {
        return;
    }
    m_level++;
    for (zvDataObject::Iterator it = o.getMemberIterator(); o.isValid(it); it = o.getNextMember(it))
    {
        const zvDataObject::Value v = o.getMemberValue(it);
        const Type* t = v.getType();
        // Skipping happens before anything is printed, so an unset member leaves no trace. It also
        // removes values with a null type, which the lines below could not handle.
        if (!isSetAs(t, v))
        {
            continue;
        }
        const char* name = o.getMemberName(it);
        m_out.chr('\n');
        indent();
        if (t->isArray() || (t->isTuple() && !t->isVec()))
        {
            const char* tag = t->isArray() ? "array" : "tuple";
            const zvDataArray a = v.asArray();
            m_out.chr('<');
            m_out.str(tag);
            m_out.lit(" name=\"");
            m_out.str(name);
            m_out.lit("\" size=\"");
            // An array's length belongs to the value and a tuple's to the type, so each is read
            // from its own place.
            m_out.int64(t->isArray() ? a.getSize() : t->getTupleSize());
            m_out.lit("\">");
            writeArrayContents(a);
            m_out.lit("</");
            m_out.str(tag);
            m_out.chr('>');
            continue;
        }
        const char* tag = xmlTypeName(t);
        m_out.chr('<');
        m_out.str(tag);
        m_out.lit(" name=\"");
        m_out.str(name);
        m_out.lit("\">");
        writeMemberValue(v, t);
        m_out.lit("</");
        m_out.str(tag);
        m_out.chr('>');
    }
    m_level--;
}

void WriteContext::writeMemberValue(const zvDataObject::Value& v, const Type* t)
{
    if (t->isVec())
    {
        const int n = t->getTupleSize();
        writeReals(v.asVec(n), n);
        return;
    }
    switch (t->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
        m_out.int64(v.asInt());
        return;
    case zvTypeManager::SUB_TYPE_REAL:
        writeReal(v.asReal());
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
    {
        const char* s = v.asString();
        if (s)
        {
            m_out.escaped(s);
        }
        else
        {
            m_out.lit("<null/>");
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_CLASS:
        writeObjectMembers(v.asObject());
        // The members have ended without a line break and the level is back to that of the struct,
        // so this places its end tag under its start tag.
        m_out.chr('\n');
        indent();
        return;
    case zvTypeManager::SUB_TYPE_POINTER:
        writeReference(v.asObject());
        return;
    default:
        ZV_ASSERT(0x5A3C7E0B, false, "0");
        return;
    }
}

void WriteContext::writeArrayContents(const zvDataArray& a)
{
    const Type* e = a.isNull() ? ZV_NULL : a.getType();
    if (e && e->isClass())
    {
        m_level++;
        const int n = a.getSize();
        for (int i = 0; i < n; i++)
        {
            m_out.chr('\n');
            indent();
            m_out.lit("<struct>");
            // For a null element this prints nothing, which leaves an empty struct element. The
            // number of elements then still matches the size attribute and later elements keep
            // their index.
            writeObjectMembers(a[i].asObject());
            m_out.chr('\n');
            indent();
            m_out.lit("</struct>");
        }
        m_level--;
    }
    else if (e)
    {
        m_level++;
        writeArrayItems(a);
        m_level--;
    }
    // Puts the end tag on its own line. The level has been restored by now, so the tag lines up
    // with the start tag.
    m_out.chr('\n');
    indent();
}

void WriteContext::writeArrayItems(const zvDataArray& a)
{
    const Type* e = a.getType();
    const int perLine = valuesPerLine(e);
    const bool bare = e->isByte() || e->isInt() || e->isReal();
    const char* tag = bare ? ZV_NULL : xmlTypeName(e);
    const int n = a.getSize();
    // Starts at 1 so that the first item opens a line. With 8 per line the count is reset at items
    // 0, 8 and 16; with 1 per line every item starts a new one.
    int countdown = 1;
    for (int i = 0; i < n; i++)
    {
        if (countdown-- == 1)
        {
            m_out.chr('\n');
            indent();
            countdown = perLine;
        }
        if (bare)
        {
            writeArrayElementValue(a, i, e);
            // Bare numbers are parted by a space, which also follows the last one. The other
            // element types need none, as their tags separate them.
            m_out.chr(' ');
            continue;
        }
        // In an array a null string has to keep its place, so it gets an element of its own. An
        // empty string is written as a string element without text, and the two stay distinct.
        if (e->isCstring() && a[i].asString() == ZV_NULL)
        {
            m_out.lit("<null/>");
            continue;
        }
        m_out.chr('<');
        m_out.str(tag);
        m_out.chr('>');
        writeArrayElementValue(a, i, e);
        m_out.lit("</");
        m_out.str(tag);
        m_out.chr('>');
    }
}

void WriteContext::writeArrayElementValue(const zvDataArray& a, int i, const Type* e)
{
    if (e->isVec())
    {
        writeReals(a[i].asVec(), e->getTupleSize());
        return;
    }
    switch (e->getSubType())
    {
    case zvTypeManager::SUB_TYPE_BYTE:
    case zvTypeManager::SUB_TYPE_INT:
        m_out.int64(a[i].asInt64());
        return;
    case zvTypeManager::SUB_TYPE_REAL:
        writeReal(a[i].asReal());
        return;
    case zvTypeManager::SUB_TYPE_CSTRING:
    {
        const char* s = a[i].asString();
        if (s)
        {
            m_out.escaped(s);
        }
        return;
    }
    case zvTypeManager::SUB_TYPE_POINTER:
        writeReference(a[i].asObject());
        return;
    default:
        ZV_ASSERT(0x5A3C7E0B, false, "0");
        return;
    }
}

void WriteContext::writeAll()
{
    m_out.lit("<?xml version=\"1.0\" encoding=\"ascii\"?>");
    m_out.lit("\n<zvtagfile version=\"");
    m_out.int64(zvXmlTagfile::CURRENT_VERSION);
    m_out.lit("\" sdkversion=\"");
    m_out.str(zvVersionUtil::getCurrentVersion());
    m_out.lit("\" maxpredicate=\"");
    m_out.int64(zvContentPredicate::PREDICATE_ID_LIMIT);
    m_out.lit("\" predicates=\"");
    const zvArray<zvUint16>& ids = m_options.m_truePredicates;
    for (int i = 0; i < ids.getSize(); i++)
    {
        if (i)
        {
            m_out.chr(',');
        }
        m_out.int64(ids[i]);
    }
    m_out.lit("\">\n<!-- ");
    for (int i = 0; i < ids.getSize(); i++)
    {
        const zvContentPredicate* p = zvContentPredicate::find(ids[i]);
        // Only people read these names; an unknown id gets an empty one.
        m_out.str(p && p->m_predicateName ? p->m_predicateName : "");
        m_out.lit(", ");
    }
    m_out.lit("-->\n");
    m_level = 1;
    // The classes come out in list order, with a parent ahead of the classes derived from it, and
    // all of them ahead of the objects that use them.
    for (zvDataClassImpl* k : m_classes)
    {
        writeClass(zvDataClass(k));
    }
    // Starts at 1 because entry 0 stands for null and has no element; it appears only as the
    // target #0000.
    for (int i = 1; i < m_objects.getSize(); i++)
    {
        // Objects are numbered depth first, so references most often name the
        // object numbered next: its number is fetched while this one is written.
        if (i + 1 < m_objects.getSize() && isObject(m_objects[i + 1]))
        {
            m_indexFromHandle.prefetch(zvTagfileHandleIndex::probeOf(m_objects[i + 1].getHandle()));
        }
        writeObject(m_objects[i]);
    }
    m_level = 0;
    m_out.lit("\n</zvtagfile>\n");
}

zvResult zvXmlTagfileWriter::save(const zvDataObject& object, zvStreamWriter* stream, AddDataObjectListener* listener,
                                  const Options& options)
{
    if (!stream || !isObject(object) || object.getClass().isNull())
    {
        ZV_ASSERT(0x5A3C7E0C, false, "!object.isNull()");
        return ZV_FAILURE;
    }
    WriteContext context(stream, listener, options);
    // The output buffer is not written to during collect, so a refusal here leaves the stream
    // untouched.
    if (!context.collect(object))
    {
        return ZV_FAILURE;
    }
    context.writeAll();
    // Moves the last partial chunk from the buffer to the stream. It has to come before the
    // stream's own flush, or the end of the document would not be part of it.
    context.flush();
    stream->flush();
    // The context is asked again because writeClass can run out of memory after part of the text
    // is out. In that case the stream may be ok while the document lacks members.
    return stream->isOk() && !context.isFailed() ? ZV_SUCCESS : ZV_FAILURE;
}
