/*
 * Gathers the objects reachable from one top-level object, before a packfile is written, and picks
 * a section for each. setContents leads to addObject, whose loop passes an object, then the
 * targets of its pointers, then its class record to enterObject; m_knownObjects tells which were
 * seen and at which index of m_pendingWrites. Section overrides have to be set before setContents,
 * since a section is fixed as its object is entered, while exports come after it, since they need
 * a known object. A refused allocation is remembered in m_gatheringRefused.
 */
#include <Common/Serialize/Packfile/zvPackfileWriter.h>

#include <Common/Base/Container/Array/zvArrayUtil.h>
#include <Common/Base/Memory/Router/zvAllocationWatch.h>
#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/Writer/OffsetOnly/zvOffsetOnlyStreamWriter.h>
#include <Common/Serialize/Copier/zvRelocationInfo.h>
#include <Common/Serialize/Serialize/Platform/zvPlatformObjectWriter.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>

#include <cstring>

zvPackfileWriter::Options::Options()
    : m_userTag(0), m_layout(zvStructureLayout::HostLayoutRules), m_writeClassMetadata(true),
      m_writeIgnoredMembers(false), m_contentsVersion(ZV_NULL)
{
}

// The delegated constructor sets up the members first, because the assignment clears
// m_truePredicates before filling it.
zvPackfileWriter::Options::Options(const Options& other) : Options()
{
    *this = other;
}

zvPackfileWriter::Options& zvPackfileWriter::Options::operator=(const Options& other)
{
    // Assigned to itself, the predicates would be cleared at the source before they are copied.
    if (this != &other)
    {
        m_userTag = other.m_userTag;
        m_layout = other.m_layout;
        m_writeClassMetadata = other.m_writeClassMetadata;
        m_writeIgnoredMembers = other.m_writeIgnoredMembers;
        // Only the address is copied, so the text must live as long as the options are used.
        m_contentsVersion = other.m_contentsVersion;
        m_truePredicates.clear();
        zvArrayUtil::appendUint16(m_truePredicates.getAllocator(), &m_truePredicates, other.m_truePredicates.begin(),
                                  other.m_truePredicates.getSize());
    }
    return *this;
}

namespace
{
    /// A string map asks for its first table when it is made; refused, it asks again at its first insert.
    template <typename MAP> MAP madeAhead()
    {
        const zvAllocationWatch::Uncounted ahead;
        return MAP();
    }

    /// Whether key maps to value once it is set: a map refused the growth it asks ahead of need still holds a
    /// key placed before, so the refusal alone says nothing.
    template <typename MAP, typename K, typename V> bool placed(MAP& map, K key, V value)
    {
        map.insert(key, value);
        // hasKey is needed because getWithDefault returns its default, here the value itself, for
        // an absent key: a missing entry would pass as placed.
        return map.hasKey(key) && map.getWithDefault(key, value) == value;
    }
} // namespace

zvPackfileWriter::zvPackfileWriter(const Options& options)
    : m_knownClasses(madeAhead<zvStringMap<const zvClass*>>()), m_sectionTagToIndex(madeAhead<zvStringMap<int>>()),
      m_contentsPWIndex(-1), m_contentsClassPWIndex(-1), m_sectionOverrideByType(madeAhead<zvStringMap<int>>()),
      m_startOptions(options)
{
    // The records describing the reflection records are never written.
    m_knownObjects.insert(&zvClassEnumClass, -1);
    // Index -1 means known but not written, so enterObject turns back at these records.
    m_knownObjects.insert(&zvClassMemberClass, -1);
    m_knownObjects.insert(&zvClassClass, -1);
    // Refused, they would be written among the class records: the save fails instead.
    m_gatheringRefused = !m_knownObjects.hasKey(&zvClassEnumClass) || !m_knownObjects.hasKey(&zvClassMemberClass) ||
                         !m_knownObjects.hasKey(&zvClassClass);
}

zvPackfileWriter::~zvPackfileWriter()
{
    for (int i = 0; i < m_knownSections.getSize(); ++i)
    {
        zvString::strFreeDefault(m_knownSections[i]);
    }
}

// Finds the class to start with, runs the scan and keeps the indices of the object and its class.
// For a class with a vtable the registry's answer for the object replaces klass, so a derived
// object passed as its base is scanned as what it is.
void zvPackfileWriter::setContentsWithRegistry(const void* object, const zvClass& klass,
                                               const zvVtableClassRegistry* registry, AddObjectListener* listener)
{
    // Only pending writes are looked at, so sections and imports may be set before this call.
    if (m_pendingWrites.getSize() != 0)
    {
        ZV_ASSERT(0x4B7A0C40, false,
                  "You can't reuse zvPackfileWriters. Please make a new one for each setContents call.");
        return;
    }
    if (registry == ZV_NULL)
    {
        zvBuiltinTypeRegistry* builtin = zvBuiltinTypeRegistry::getInstancePtr();
        registry = builtin ? builtin->getVtableClassRegistry() : zvVtableClassRegistry::getInstancePtr();
        ZV_ASSERT(0x4B7A0C41, registry != ZV_NULL, "vtableReg");
    }
    const zvClass* actual = &klass;
    if (klass.hasVtable())
    {
        actual = registry ? registry->getClassFromVirtualInstance(object) : ZV_NULL;
    }
    if (actual == ZV_NULL)
    {
        ZV_ASSERT(0x4B7A0C42, false, "actualClass");
        return;
    }
    {
        // The gathering drops an object it could not record and goes on; only the save can say so.
        const zvAllocationWatch heap;
        addObject(object, *actual, registry, listener, "__data__");
        m_gatheringRefused = m_gatheringRefused || heap.failed();
    }
    // Negative when the object was not taken. A class record that duplicates an earlier one gives
    // the earlier one's index.
    m_contentsPWIndex = m_knownObjects.getWithDefault(object, -1);
    m_contentsClassPWIndex = m_knownObjects.getWithDefault(actual, -1);
}

void zvPackfileWriter::setContents(const void* object, const zvClass& klass, AddObjectListener* listener)
{
    setContentsWithRegistry(object, klass, ZV_NULL, listener);
}

void zvPackfileWriter::addImport(const void* pointer, const char* name)
{
    // The placements answer nothing: an entry that did not take is remembered and the save fails on it.
    const int index = m_knownObjects.getWithDefault(pointer, -1);
    // The entry stays in the list, marked -2, because removing it would shift the indices kept in
    // m_knownObjects. An object not scanned yet has no entry, and the -2 placed below keeps
    // enterObject from adding one.
    if (index >= 0)
    {
        m_pendingWrites[index].m_sectionIndex = -2;
    }
    const bool known = placed(m_knownObjects, pointer, -2);
    const bool imported = placed(m_imports, pointer, name);
    m_gatheringRefused = m_gatheringRefused || !known || !imported;
}

void zvPackfileWriter::addExport(const void* pointer, const char* name)
{
    if (m_gatheringRefused && !m_knownObjects.hasKey(pointer))
    {
        // The refused gathering dropped it, and the save fails on that already.
        return;
    }
    ZV_ASSERT(0x4B7A0C43, m_knownObjects.hasKey(pointer), "Cannot export an unknown object");
    bool ordered = true;
    // A second export of the same pointer keeps its first place in the order and only sets the
    // name again.
    if (!m_exports.hasKey(pointer))
    {
        const int before = m_exportOrder.getSize();
        m_exportOrder.pushBack(pointer);
        ordered = m_exportOrder.getSize() == before + 1;
    }
    m_gatheringRefused = m_gatheringRefused || !ordered || !placed(m_exports, pointer, name);
}

// Sections are numbered by first use: the first tag gets 0, the next new one 1, and a repeated tag
// gets its old number back. The number is also the position in m_knownSections.
int zvPackfileWriter::addSection(const char* tag)
{
    int index = m_sectionTagToIndex.getWithDefault(tag, -1);
    if (index < 0)
    {
        // -1 when the heap refuses the section: objects placed in it are not written, which the save fails on.
        const int next = m_knownSections.getSize();
        char* copy = zvString::strDupDefault(tag);
        if (copy == ZV_NULL)
        {
            return -1;
        }
        m_knownSections.pushBack(copy);
        if (m_knownSections.getSize() != next + 1)
        {
            zvString::strFreeDefault(copy);
            return -1;
        }
        if (!placed(m_sectionTagToIndex, copy, next))
        {
            // Unfound by its tag, the section would be made again for the next object placed in it.
            m_knownSections.popBack();
            zvString::strFreeDefault(copy);
            return -1;
        }
        index = next;
    }
    return index;
}

void zvPackfileWriter::setSectionForPointer(const void* pointer, const char* tag)
{
    const int index = addSection(tag);
    m_gatheringRefused = m_gatheringRefused || index < 0 || !placed(m_sectionOverrideByPointer, pointer, index);
}

void zvPackfileWriter::setSectionForClass(const zvClass& klass, const char* tag)
{
    const int index = addSection(tag);
    m_gatheringRefused = m_gatheringRefused || index < 0 || !placed(m_sectionOverrideByType, klass.getName(), index);
}

// The first match wins: the pointer's own override, then a class override from klass up through
// its parents, then the default tag. With overrides on a class and on its grandparent, the class's
// own is taken. The default section is made only when it is needed.
int zvPackfileWriter::findSectionFor(const void* pointer, const zvClass& klass, const char* defaultTag)
{
    int index = m_sectionOverrideByPointer.getWithDefault(pointer, -1);
    for (const zvClass* c = &klass; index < 0 && c != ZV_NULL; c = c->getParent())
    {
        index = m_sectionOverrideByType.getWithDefault(c->getName(), -1);
    }
    if (index < 0)
    {
        index = addSection(defaultTag);
    }
    return index;
}

// Records are matched by class name. The first one is kept; a later one at another address takes
// over the first one's index, so pointers to either lead to one written record. A differing
// signature is reported, but the later record is still mapped to the first.
bool zvPackfileWriter::checkClassMetadata(const void* record)
{
    const zvClass* thisOne = static_cast<const zvClass*>(record);
    const zvClass* previous = m_knownClasses.getWithDefault(thisOne->getName(), ZV_NULL);
    if (previous == ZV_NULL)
    {
        m_knownClasses.insert(thisOne->getName(), thisOne);
        return true;
    }
    if (thisOne == previous || !m_knownObjects.hasKey(previous))
    {
        // Only after the heap refused a known-objects entry; the scan is failed for it.
        return false;
    }
    if (thisOne->getSignature() != previous->getSignature())
    {
        ZV_ERROR(0x2518721C, "Conflicting metadata found for class "
                                 << thisOne->getName()
                                 << ". Perhaps you have called setContents on data which has not been updated to "
                                    "the current version.");
    }
    m_knownObjects.insert(thisOne, m_knownObjects.getWithDefault(previous, -1));
    m_replacements.insert(thisOne, previous);
    return false;
}

namespace
{
    /// One object of the scan whose references are being followed.
    struct ScanFrame
    {
        // What is scanned, after the listener may have replaced it; m_pointerIn is the address
        // that was referred to.
        const void* m_object;
        const void* m_pointerIn;
        const zvClass* m_klass;
        const char* m_defaultTag;
        // Owned by the frame: deleted when addObject pops it, or at once when the push is refused.
        zvRelocationInfo* m_reloc;
        // Next entry of m_reloc->m_global; the frame resumes here once a target and all that it
        // leads to are done.
        int m_next;
        bool m_classDone;
    };
} // namespace

bool zvPackfileWriter::enterObject(const void* pointerIn, const zvClass& klassIn, const zvVtableClassRegistry* registry,
                                   AddObjectListener* listener, const char* defaultTag, void* stackIn)
{
    // Passed as void* because ScanFrame is local to this source and the header cannot name it.
    zvArray<ScanFrame>& stack = *static_cast<zvArray<ScanFrame>*>(stackIn);
    ZV_ASSERT(0x4B7A0C47, pointerIn != ZV_NULL, "pointerIn");
    // This test ends cycles and keeps a shared object from being written twice.
    if (pointerIn == ZV_NULL || m_knownObjects.hasKey(pointerIn))
    {
        return false;
    }
    const zvClass* exact = &klassIn;
    if (klassIn.hasVtable())
    {
        exact = registry ? registry->getClassFromVirtualInstance(pointerIn) : ZV_NULL;
    }
    if (exact == ZV_NULL)
    {
        ZV_WARN(0xABBAABBA, "Found an un-registered class derived from "
                                << klassIn.getName()
                                << ". Derived class will not be serialized unless added to class registry.\n"
                                << "All saved pointers to this object will be set to NULL.\n"
                                << "Saved file will not generate warnings (or asserts) on load but NULL pointers may "
                                   "cause runtime crashes.");
        // Known as -1, so a second pointer to the same object gives no second warning.
        m_knownObjects.insert(pointerIn, -1);
        m_objectsWithUnregisteredClass.pushBack({pointerIn, &klassIn});
        return false;
    }

    const void* object = pointerIn;
    const zvClass* klass = exact;
    if (listener != ZV_NULL)
    {
        listener->addObjectCallback(object, klass);
    }
    if (object == ZV_NULL)
    {
        m_knownObjects.insert(pointerIn, -1);
        return false;
    }
    if (klass == ZV_NULL)
    {
        ZV_ASSERT(0x4B7A0C48, false, "Trying to add an object with no class in packfile writer.");
        m_knownObjects.insert(pointerIn, -1);
        return false;
    }
    if (std::strcmp(klass->getName(), "zvClass") == 0 && !checkClassMetadata(object))
    {
        return false;
    }
    // The replacement was entered before: the original address shares its index and nothing is
    // added.
    if (object != pointerIn && m_knownObjects.hasKey(object))
    {
        m_knownObjects.insert(pointerIn, m_knownObjects.getWithDefault(object, -1));
        return false;
    }

    // The position the push below will fill: with five writes pending, the object gets index 5.
    const int index = m_pendingWrites.getSize();
    m_knownObjects.insert(pointerIn, index);
    if (object != pointerIn)
    {
        m_knownObjects.insert(object, index);
        m_replacements.insert(object, pointerIn);
    }
    // The section is looked up with the pointer and class as passed in, not with the listener's
    // replacements.
    m_pendingWrites.pushBack({object, klass, pointerIn, &klassIn, findSectionFor(pointerIn, klassIn, defaultTag), -1});
    if (m_pendingWrites.getSize() != index + 1)
    {
        // Refused by the heap: no index may name a write that is not there.
        m_knownObjects.insert(pointerIn, -1);
        m_knownObjects.insert(object, -1);
        return false;
    }

    // The pointers the object holds, as the copier sees them.
    zvRelocationInfo* reloc = new zvRelocationInfo();
    if (reloc == ZV_NULL)
    {
        return false;
    }
    {
        // The object is read in host layout, as it lies in memory, and its bytes only go to a
        // counting writer. What matters is the pointers collected in reloc; the layout chosen in
        // the options plays no part yet.
        zvPlatformObjectWriter scan(zvStructureLayout::HostLayoutRules, ZV_NULL,
                                    m_startOptions.m_writeIgnoredMembers ? zvObjectCopier::FLAG_NONE
                                                                         : zvObjectCopier::ZERO_IGNORED);
        zvOffsetOnlyStreamWriter counter;
        scan.writeObject(&counter, object, *klass, *reloc);
    }
    const int depth = stack.getSize();
    stack.pushBack({object, pointerIn, klass, defaultTag, reloc, 0, false});
    if (stack.getSize() != depth + 1)
    {
        delete reloc;
        return false;
    }
    return true;
}

// If A points to B and C, and B points to D, the objects are entered as A, B, D, C. Each object's
// class record follows after its targets, so D's class comes before B's, and A's comes last.
void zvPackfileWriter::addObject(const void* pointerIn, const zvClass& klassIn, const zvVtableClassRegistry* registry,
                                 AddObjectListener* listener, const char* defaultTag)
{
    // Depth first, in the order a recursive walk would take, on a stack of
    // our own: a long chain of objects must not exhaust the thread's stack.
    zvArray<ScanFrame> stack;
    enterObject(pointerIn, klassIn, registry, listener, defaultTag, &stack);
    while (stack.getSize() > 0)
    {
        // This reference is good only until enterObject pushes a frame, which may move the stack.
        // What is needed later is therefore copied out first.
        ScanFrame& f = stack[stack.getSize() - 1];
        if (f.m_next < f.m_reloc->m_global.getSize())
        {
            const zvRelocationInfo::Global g = f.m_reloc->m_global[f.m_next++];
            if (g.m_toAddress == ZV_NULL || g.m_toClass == ZV_NULL)
            {
                continue;
            }
            const void* object = f.m_object;
            const char* tag = f.m_defaultTag;
            // An array's storage follows its owner: it gets the owner's override, or else the
            // section of the current tag. An override already set for the array stays.
            if (g.m_isArrayClass && !m_sectionOverrideByPointer.hasKey(g.m_toAddress))
            {
                const int ownOverride = m_sectionOverrideByPointer.getWithDefault(f.m_pointerIn, -1);
                m_sectionOverrideByPointer.insert(g.m_toAddress, ownOverride >= 0 ? ownOverride : addSection(tag));
            }
            // The target's entry is set as it is entered, before its own references.
            enterObject(g.m_toAddress, *g.m_toClass, registry, listener, tag, &stack);
            const int target = m_knownObjects.getWithDefault(g.m_toAddress, -1);
            // Links to the object itself and to targets that are not written are left out; an
            // imported target is recorded as -2.
            if (g.m_toAddress != object && target != -1)
            {
                m_pwIndexesFromReferencedPointer.insert(object, target);
            }
        }
        else if (!f.m_classDone)
        {
            // Every saved class record is added too, with what it refers to.
            f.m_classDone = true;
            const zvClass* klass = f.m_klass;
            // The tag is kept in the new frame, so what a class record refers to defaults to
            // "__types__" as well.
            enterObject(klass, zvClassClass, registry, listener, "__types__", &stack);
        }
        else
        {
            delete f.m_reloc;
            stack.setSize(stack.getSize() - 1);
        }
    }
}
