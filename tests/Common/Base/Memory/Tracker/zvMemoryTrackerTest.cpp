/*
 * Checks that statically registered type descriptions reach a tracker and can be looked up by
 * name, and that a class name is cut out of a function name. Nodes are linked into one
 * process-wide list by registerTypes, handed from there to a tracker by addRegisteredTypes, and
 * found through the static lookups once setInstance has installed that tracker. With none
 * installed, getInstance falls back to a dummy that knows neither test type. The installed tracker
 * is shared state.
 */
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Memory/Tracker/zvCurrentFunctionUtil.h>
#include <Common/Base/Memory/Tracker/zvDummyMemoryTrackerImpl.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
    /// Keeps definitions by name, nothing else.
    class DefinitionTracker : public zvMemoryTracker
    {
    public:
        void onNewReferencedObject(const char*, int, void*) override {}
        void onDeleteReferencedObject(void*) override {}
        void onNewObject(const char*, int, void*) override {}
        void onDeleteObject(void*) override {}
        void onNewRaw(const char*, int, void*) override {}
        void onDeleteRaw(void*) override {}
        // The key is a copy of the name but the value is the caller's address, so a definition
        // must outlive the tracker's use of it. A second definition of the same name replaces the
        // first.
        void addTypeDefinition(const TypeDefinition& d) override { m_definitions[d.m_typeName] = &d; }
        void clearTypeDefinitions() override { m_definitions.clear(); }
        const TypeDefinition* findTypeDefinition(const char* name) override
        {
            auto it = m_definitions.find(name);
            return it == m_definitions.end() ? nullptr : it->second;
        }
        int getTypeDefinitions(const TypeDefinition** out) override
        {
            int n = 0;
            for (const auto& entry : m_definitions)
            {
                if (out)
                    out[n] = entry.second;
                ++n;
            }
            return n;
        }

        std::map<std::string, const TypeDefinition*> m_definitions;
    };

    const zvMemoryTracker::TypeDefinition s_basic = {"zvTestBasicType", "zvBaseTests", 4, 4,
                                                     zvMemoryTracker::TypeDefinition::TYPE_BASIC};
    const zvMemoryTracker::Member s_members[] = {{8, 8, "zvTestBasicType*", "m_next", 0}};
    const zvMemoryTracker::ClassDefinition s_class = {
        {"zvTestClassType", "zvBaseTests", 16, 8, zvMemoryTracker::TypeDefinition::TYPE_CLASS}, s_members, nullptr, 1,
        false, 0};
    // Static because registration links the nodes themselves into the global list, where they stay
    // after the test.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[] = {{&s_basic, nullptr}, {&s_class, nullptr}};

    // The bound ends the walk if the list ever loops, so a cycle shows up as a wrong count and not
    // as a hang.
    int countRegistered()
    {
        int n = 0;
        for (auto* node = zvMemoryTracker::getRegisteredTypes(); node && n < 100000; node = node->m_next)
            ++n;
        return n;
    }
}

TEST(MemoryTracker, WithoutTrackerLookupsGoToTheDummy)
{
    ASSERT_EQ(zvMemoryTracker::getInstancePtr(), nullptr);
    zvMemoryTracker& t = zvMemoryTracker::getInstance();
    EXPECT_EQ(&t, &zvDummyMemoryTrackerImpl::getInstance());
    EXPECT_EQ(t.findTypeDefinition("zvTestBasicType"), nullptr);
    EXPECT_EQ(t.getTypeDefinitions(nullptr), 0);
    EXPECT_EQ(t.getReflectedClass(), nullptr);
    EXPECT_EQ(zvMemoryTracker::findClassDefinition("zvTestClassType"), nullptr);
}

TEST(MemoryTracker, RegisteredTypesReachTheTracker)
{
    const int before = countRegistered();
    zvMemoryTracker::registerTypes(s_nodes, 2);
    zvMemoryTracker::registerTypes(s_nodes, 2); // no second link, no cycle
    EXPECT_EQ(countRegistered(), before + 2);
    EXPECT_EQ(zvMemoryTracker::getRegisteredTypes(), &s_nodes[1]);

    DefinitionTracker tracker;
    zvMemoryTracker::addRegisteredTypes(tracker);
    zvMemoryTracker::setInstance(&tracker);

    zvLifoAllocator& stack = zvMemoryRouter::getInstance().stack();
    // Allocating and freeing at once reveals the current top address; the same probe after the
    // lookups must return it, or a temporary copy was left on the stack.
    void* top = stack.allocateBlock(16);
    stack.freeBlock(top, 16);

    const char text[] = "zvTestBasicType* m_next; zvTestClassType x";
    const char* basic = text;
    const char* klass = std::strstr(text, "zvTestClassType");
    // Spans are not NUL-terminated.
    EXPECT_TRUE(zvMemoryTracker::isBasicType(basic, basic + 15));
    EXPECT_EQ(zvMemoryTracker::findClassDefinition(basic, basic + 15), nullptr);
    EXPECT_EQ(zvMemoryTracker::findTypeDefinition(basic, basic + 15), &s_basic);
    EXPECT_EQ(zvMemoryTracker::findClassDefinition(klass, klass + 15), &s_class);
    EXPECT_FALSE(zvMemoryTracker::isBasicType(klass, klass + 15));
    EXPECT_EQ(zvMemoryTracker::findClassDefinition("zvTestClassType"), &s_class);
    EXPECT_EQ(zvMemoryTracker::findClassDefinition("zvTestBasicType"), nullptr);
    // The span holds just zvT, so a lookup that ran on past its end to the whole word would
    // wrongly find s_class.
    EXPECT_EQ(zvMemoryTracker::findTypeDefinition(klass, klass + 3), nullptr);
    // The copies went back to the stack allocator.
    void* topAfter = stack.allocateBlock(16);
    EXPECT_EQ(topAfter, top);
    stack.freeBlock(topAfter, 16);

    // The tracker is a local, so it must be uninstalled before it goes out of scope.
    zvMemoryTracker::setInstance(nullptr);
}

TEST(CurrentFunctionUtil, ClassNameFromFunctionName)
{
    struct Case
    {
        const char* m_in;
        int m_bufferSize;
        const char* m_out;
        bool m_asserts;
    };
    // The class part ends at the last ::, so nested scopes stay in. A buffer size of 8 leaves
    // seven characters and the terminator, giving zvStack. Without a :: the result is empty and a
    // message is raised; a single colon does not count.
    const Case cases[] = {
        {"zvReferencedObjectLock::getTypeIdentifier", 128, "zvReferencedObjectLock", false},
        {"zvStackTracer::CallTree::getTypeIdentifier", 128, "zvStackTracer::CallTree", false},
        {"zvStackTracer::CallTree::getTypeIdentifier", 8, "zvStack", false},
        {"noScopeHere", 128, "", true},
        {"a:b", 128, "", true},
        {":x", 128, "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_in);
        zvTest::MessageCapture cap;
        char buffer[128];
        // The filler keeps an untouched buffer from passing as the empty string.
        std::memset(buffer, 'Z', sizeof(buffer));
        zvCurrentFunctionUtil::getClassName(c.m_in, buffer, c.m_bufferSize);
        EXPECT_STREQ(buffer, c.m_out);
        EXPECT_EQ(cap.hasId(0x32442A32), c.m_asserts);
    }
}
