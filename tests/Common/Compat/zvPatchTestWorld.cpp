/*
 * Builds worlds of old classes from short type spellings, patches them and turns the results into
 * text that tests can compare. Classes are added first, since objects are created by class name,
 * and patch comes last. It works in two passes: the first patches a copy of the classes alone, and
 * the second patches the real world with its objects, taking the classes it lacks from that copy.
 * The functions at the end format values and count matches in the reports.
 */
#include "zvPatchTestWorld.h"

#include <Common/Serialize/TypeManager/zvTypeManager.h>

#include <Support/zvPatchEndClasses.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    int basicCode(const std::string& word)
    {
        // The position in this list is the type code, so the order must not change: "int" gives 2,
        // "struct" gives 9.
        static const char* const names[] = {"void",  "byte",  "int",     "real",   "vec4",  "vec8",
                                            "vec12", "vec16", "pointer", "struct", "string"};
        for (int i = 0; i < int(sizeof(names) / sizeof(names[0])); i++)
        {
            if (word == names[i])
            {
                return i;
            }
        }
        // Marks the test as failed but lets it go on with code 0, the one for "void".
        ADD_FAILURE() << "unknown type " << word;
        return 0;
    }

    /// Second pass: the current classes are what the first pass patched.
    class CopyWrapper : public zvVersionPatchManager::ClassWrapper
    {
    public:
        // The wrapper is a local variable in patch, hence setNotOwned. It keeps a reference to the
        // current world, which must outlive it.
        explicit CopyWrapper(const zvDataWorld& current) : m_current(current) { setNotOwned(); }
        zvDataClassImpl* wrapClass(zvDataWorld& world, const char* name) override
        {
            // A class the world already has wins over the copy. A name found in neither world
            // gives null.
            if (zvDataClassImpl* found = world.findClass(name))
            {
                return found;
            }
            return m_current.findClass(name) ? world.copyClassFromWorld(name, m_current) : ZV_NULL;
        }
        const zvDataWorld& m_current;
    };
} // namespace

zvTest::PatchTestWorld::PatchTestWorld() : m_world(new zvDataWorldDict()), m_manager(new zvVersionPatchManager()) {}

zvTest::PatchTestWorld::~PatchTestWorld()
{
    // Gives up the references that came with the two new calls in the constructor.
    m_world->removeReference();
    m_manager->removeReference();
}

zvTypeManager::Type* zvTest::PatchTestWorld::type(const char* spelling)
{
    std::string s = spelling;
    int flags = 0;
    // The prefix has to go before the search for a colon below, which would otherwise stop at the
    // one after "array". "array:struct:zvAabb" becomes the array flag, code 9 and class zvAabb.
    if (s.rfind("array:", 0) == 0)
    {
        flags |= LEGACY_TYPE_ARRAY;
        s = s.substr(6);
    }
    int tuples = 0;
    const size_t bracket = s.find('[');
    if (bracket != std::string::npos)
    {
        flags |= LEGACY_TYPE_TUPLE;
        // stoi stops at the closing bracket, so "int[3]" gives 3.
        tuples = std::stoi(s.substr(bracket + 1));
        s = s.substr(0, bracket);
    }
    const size_t colon = s.find(':');
    const std::string cls = colon == std::string::npos ? std::string() : s.substr(colon + 1);
    // Without a colon, substr runs to the end and the whole word is looked up.
    const int code = basicCode(s.substr(0, colon)) | flags;
    return m_world->getTypeManager().getTypeFromLegacyCode(code, cls.empty() ? ZV_NULL : cls.c_str(), tuples);
}

zvDataClass zvTest::PatchTestWorld::addClass(const char* name, int version, const char* parent,
                                             std::initializer_list<Member> members)
{
    zvDataClass::Cinfo ci;
    ci.name = name;
    ci.version = version;
    ci.parent = parent;
    zvDataClass cls(m_world->newClass(ci));
    for (const Member& m : members)
    {
        m_world->addClassMember(cls, m.first, type(m.second), ZV_NULL);
    }
    return cls;
}

zvDataObject zvTest::PatchTestWorld::newObject(const char* className)
{
    return zvDataObject(m_world->newObject(zvDataClass(m_world->findClass(className)), false));
}

void zvTest::PatchTestWorld::addBaseClasses()
{
    addClass("zvBaseObject", 0, ZV_NULL, {});
    // The parent is given by name, so zvBaseObject is added first.
    addClass("zvReferencedObject", 0, "zvBaseObject", {{"memSizeAndFlags", "int"}});
}

zvResult zvTest::PatchTestWorld::patch(std::initializer_list<Registration> tables, std::string& reportsOut)
{
    for (Registration r : tables)
    {
        r(*m_manager);
    }
    zvTest::MessageCapture cap;
    // Dependencies are worked out once all tables are registered; if that fails, neither world is
    // patched.
    zvResult result = m_manager->recomputePatchDependencies();
    if (result != ZV_SUCCESS)
    {
        reportsOut = cap.text();
        return result;
    }

    zvDataWorldDict* current = new zvDataWorldDict();
    {
        // Only classes are copied, no objects. This block also ends the life of versions, which
        // refers to m_world, before the second pass starts to change that world.
        zvArray<zvDataClassImpl*> classes;
        m_world->getAllClasses(classes);
        for (const zvDataClassImpl* c : classes)
        {
            current->copyClassFromWorld(c->getName(), *m_world);
        }
        zvTest::PatchEndClasses versions(*m_manager, *m_world);
        m_manager->applyPatches(*current, &versions);
    }
    // Drops the messages of the first pass, so the caller's counts cover the pass over the real
    // objects.
    cap.clear();
    CopyWrapper wrapper(*current);
    result = m_manager->applyPatches(*m_world, &wrapper);
    reportsOut = cap.text();
    // Released after the second pass, because the wrapper copies classes out of it until then.
    current->removeReference();
    return result;
}

zvUint32 zvTest::bitsOf(zvReal r)
{
    zvUint32 b;
    std::memcpy(&b, &r, sizeof(b));
    return b;
}

std::string zvTest::reals(const zvReal* v, int n)
{
    if (!v)
    {
        return "null";
    }
    std::string s;
    for (int i = 0; i < n; i++)
    {
        char buf[32];
        // %g drops trailing zeros and keeps six significant digits, so 1 and 0.5 print as "1,0.5".
        std::snprintf(buf, sizeof(buf), "%s%g", i ? "," : "", double(v[i]));
        s += buf;
    }
    return s;
}

std::string zvTest::ints(const zvDataArray& a)
{
    std::string s;
    for (int i = 0; i < a.getSize(); i++)
    {
        s += (i ? "," : "") + std::to_string(a[i].asInt64());
    }
    return s;
}

int zvTest::occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    {
        n++;
    }
    return n;
}
