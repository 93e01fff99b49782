/*
 * Builds the surroundings the tests run in and supplies the program's main. A global googletest
 * environment installs the memory system, the main thread's router and an error handler before the
 * first test, and takes them down in reverse order after the last. The handler feeds recordLine,
 * which appends to one shared list that MessageCapture objects merely clear and read.
 * ScopedThreadRouter borrows the same memory system, so it must live between SetUp and TearDown.
 */
#include <Support/zvTestSupport.h>
#include <Support/zvTestProgramSetUp.h>

#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/System/Error/zvDefaultError.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <xmmintrin.h>

namespace
{
    std::mutex s_linesLock;
    std::vector<std::string> s_lines;
    bool s_echo = false;

    int recordLine(const char* text, void*)
    {
        std::lock_guard<std::mutex> guard(s_linesLock);
        s_lines.emplace_back(text);
        if (s_echo)
            std::fputs(text, stderr);
        return 0;
    }

    zvDefaultMemorySystem* s_memorySystem = ZV_NULL;
    // constinit rules out a dynamic initialiser, which could run after another file's static
    // initialiser had called setProgramSetUp and wipe its pointer.
    constinit zvTest::ProgramSetUp s_programSetUp = ZV_NULL;

    class KitEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            s_echo = std::getenv("ZV_TEST_ECHO") != ZV_NULL;
            _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero, denormals-are-zero

            s_memorySystem = new zvDefaultMemorySystem(/*checking*/ true);
            zvMemorySystem::replaceInstance(s_memorySystem);
            // Placement new keeps the router in member storage, so TearDown has to call its
            // destructor by hand.
            m_router = new (m_routerStorage) zvMemoryRouter();
            s_memorySystem->initThreadRouter(*m_router, "main", 0);
            zvMemoryRouter::setThreadRouter(m_router);

            zvError::replaceInstance(new zvDefaultError(recordLine, ZV_NULL));
            if (s_programSetUp != ZV_NULL)
                s_programSetUp();
        }

        void TearDown() override
        {
            zvError::replaceInstance(ZV_NULL);
            zvMemoryRouter::setThreadRouter(ZV_NULL);
            s_memorySystem->quitThreadRouter(*m_router, 0);
            m_router->~zvMemoryRouter();
            zvMemorySystem::replaceInstance(ZV_NULL);
            delete s_memorySystem;
            s_memorySystem = ZV_NULL;
        }

    private:
        alignas(16) unsigned char m_routerStorage[sizeof(zvMemoryRouter)];
        zvMemoryRouter* m_router = ZV_NULL;
    };

    // Runs before main, so the environment is known when RUN_ALL_TESTS starts; googletest owns and
    // deletes it.
    const bool s_registered = [] {
        ::testing::AddGlobalTestEnvironment(new KitEnvironment);
        return true;
    }();

    // Pads to eight hex digits: 0x1A2B gives [0x00001A2B], 12 characters and a terminator, within
    // the 16 bytes.
    std::string idText(zvUint32 id)
    {
        char buf[16];
        std::snprintf(buf, sizeof(buf), "[0x%08X]", id);
        return buf;
    }
}

namespace zvTest
{
    zvDefaultMemorySystem& memorySystem() { return *s_memorySystem; }
    void setProgramSetUp(ProgramSetUp setUp) { s_programSetUp = setUp; }

    MessageCapture::MessageCapture() { clear(); }
    MessageCapture::~MessageCapture() = default;

    void MessageCapture::clear()
    {
        std::lock_guard<std::mutex> guard(s_linesLock);
        s_lines.clear();
    }

    // Returns a copy taken under the lock, so text and count can walk it while other threads go on
    // reporting.
    std::vector<std::string> MessageCapture::lines() const
    {
        std::lock_guard<std::mutex> guard(s_linesLock);
        return s_lines;
    }

    std::string MessageCapture::text() const
    {
        std::string all;
        for (const std::string& l : lines())
            all += l;
        return all;
    }

    int MessageCapture::count(std::string_view needle) const
    {
        int n = 0;
        // Adds 1 per matching line, however often needle occurs in it; an empty needle matches
        // each line.
        for (const std::string& l : lines())
            n += l.find(needle) != std::string::npos;
        return n;
    }

    bool MessageCapture::contains(std::string_view needle) const { return count(needle) > 0; }
    int MessageCapture::countId(zvUint32 id) const { return count(idText(id)); }
    bool MessageCapture::hasId(zvUint32 id) const { return countId(id) > 0; }

    ScopedThreadRouter::ScopedThreadRouter(const char* name)
    {
        zvMemoryRouter* router = new (m_storage) zvMemoryRouter();
        s_memorySystem->initThreadRouter(*router, name, 0);
        zvMemoryRouter::setThreadRouter(router);
    }

    ScopedThreadRouter::~ScopedThreadRouter()
    {
        zvMemoryRouter* router = reinterpret_cast<zvMemoryRouter*>(m_storage);
        // The thread lets go of the router before the memory system shuts it down and its
        // destructor runs, so destroy this object on the thread that made it.
        zvMemoryRouter::setThreadRouter(ZV_NULL);
        s_memorySystem->quitThreadRouter(*router, 0);
        router->~zvMemoryRouter();
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    (void)s_registered;
    return RUN_ALL_TESTS();
}
