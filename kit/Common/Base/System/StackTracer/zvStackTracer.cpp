/*
 * Captures return addresses with backtrace, prints them through dladdr and the C++ demangler, and
 * stores stacks in a tree of shared frames. Tracers share the one record in s_impl, whose lock and
 * flag make the unwinder warm-up in initialize run once; capturing and printing call it first.
 * CallTree keeps its nodes in one array and links them by index, so links stay valid when the
 * array grows, and chains freed nodes for reuse. It takes no lock, so callers must serialise
 * changes to a tree.
 */
#include <Common/Base/System/StackTracer/zvStackTracer.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Platform/zvPlatform.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <utility>

namespace
{
    /// Never destroyed, so traces taken while other statics are torn down still work.
    union DefaultImplementation
    {
        // A union runs no member destructor on its own, so the empty body below keeps
        // ~Implementation from clearing m_lockInitialized.
        constexpr DefaultImplementation() : m_impl() {}
        ~DefaultImplementation() {}
        zvStackTracer::Implementation m_impl;
    };
    // Constant initialisation makes the record ready before dynamic initialisers run, so a trace
    // taken from a static constructor finds it.
    constinit DefaultImplementation s_defaultImpl;

    zvStackTracer::Implementation* s_impl = &s_defaultImpl.m_impl;

    bool s_unknownSymbolBannerShown = false;

    constexpr int MAX_CAPTURE = 256;
    constexpr int SYMBOL_NAME_SIZE = 2001;
}

zvStackTracer::zvStackTracer() {}

zvStackTracer::~zvStackTracer() {}

void zvStackTracer::setImplementation(Implementation* impl)
{
    ZV_ASSERT(0x33AE9223, !s_impl || s_impl == impl || !s_impl->m_initialized,
              "!s_impl || s_impl == newImpl || !s_impl->m_initialized");
    s_impl = impl;
}

zvStackTracer::Implementation* zvStackTracer::getImplementation()
{
    return s_impl;
}

void zvStackTracer::initialize()
{
    Implementation* impl = s_impl;
    // The acquire load pairs with the release store below, so later calls skip the lock once the
    // warm-up is visible.
    if (__atomic_load_n(&impl->m_initialized, __ATOMIC_ACQUIRE))
    {
        return;
    }
    if (!impl->m_lockInitialized)
    {
        ZV_ASSERT(0x03BB6231, impl->m_lockInitialized, "m_lockInitialized");
        return;
    }
    std::lock_guard<std::mutex> guard(impl->m_lock);
    // Checked again under the lock, since another thread may have finished the warm-up while this
    // one waited.
    if (impl->m_initialized)
    {
        return;
    }
    // The first backtrace loads the unwinder; do it here rather than inside a failure path.
    void* warmUp[2];
    backtrace(warmUp, 2);
    __atomic_store_n(&impl->m_initialized, true, __ATOMIC_RELEASE);
}

ZV_NEVER_INLINE int zvStackTracer::getStackTrace(zvUlong* trace, int maxtrace, int framesToSkip)
{
    ZV_ASSERT(0x31C7C6C0, s_impl, "s_impl");
    if (!s_impl || !trace || maxtrace <= 0)
    {
        return 0;
    }
    initialize();
    if (framesToSkip < 0)
    {
        framesToSkip = 0;
    }
    void* frames[MAX_CAPTURE];
    // Skipped frames are captured too and count against the limit of 256: maxtrace 300 with 10 to
    // skip asks for 256 and stores at most 246.
    const int wanted = zvMin2(maxtrace + framesToSkip, MAX_CAPTURE);
    const int captured = backtrace(frames, wanted);
    int n = 0;
    for (int i = framesToSkip; i < captured && n < maxtrace; ++i)
    {
        trace[n++] = reinterpret_cast<zvUlong>(frames[i]);
    }
    return n;
}

void zvStackTracer::dumpStackTrace(const zvUlong* trace, int numtrace, printFunc func, void* context)
{
    ZV_ASSERT(0x2ACDB65B, s_impl, "s_impl");
    if (!s_impl || !func)
    {
        return;
    }
    initialize();
    for (int i = 0; i < numtrace; ++i)
    {
        char name[SYMBOL_NAME_SIZE];
        const char* file = "(null)";
        Dl_info info;
        std::memset(&info, 0, sizeof(info));
        // A return address points past the call; look up the call itself.
        const void* lookup = reinterpret_cast<const void*>(trace[i] ? trace[i] - 1 : 0);
        const bool found = dladdr(lookup, &info) != 0;
        if (found && info.dli_fname)
        {
            file = info.dli_fname;
        }
        if (found && info.dli_sname)
        {
            int status = -1;
            char* demangled = abi::__cxa_demangle(info.dli_sname, ZV_NULL, ZV_NULL, &status);
            // Names that do not demangle, such as those of C functions, are printed raw. The copy
            // must be made before the demangled text is freed, and is cut at 2000 characters.
            snprintf(name, sizeof(name), "%s", (status == 0 && demangled) ? demangled : info.dli_sname);
            std::free(demangled);
        }
        else
        {
            // The exchange lets a single caller see false, so the banner is printed once per
            // process even when threads race.
            if (!__atomic_exchange_n(&s_unknownSymbolBannerShown, true, __ATOMIC_RELAXED))
            {
                zvPlatform::debugOutput("**************************************************************\n"
                                        "* Cannot find symbol for an address\n"
                                        "* Either the module exports no symbol for it or the address\n"
                                        "* lies in a function the dynamic symbol table does not list.\n"
                                        "* Link executables with -rdynamic to export their symbols.\n"
                                        "* " __FILE__ "\n"
                                        "**************************************************************");
            }
            snprintf(name, sizeof(name), "%s", "(unknown - see comments in zvStackTracer)");
        }
        char line[2048];
        snprintf(line, sizeof(line), "%s(%i):'%s'\n", file, 0, name);
        func(line, context);
    }
}

void zvStackTracer::refreshSymbols()
{
    ZV_ASSERT(0x3EE44017, s_impl, "s_impl");
    if (s_impl)
    {
        initialize();
    }
}

void zvStackTracer::getModuleInfo(printFunc func, void* context)
{
    ZV_ASSERT(0x48B47476, s_impl, "s_impl");
    if (!s_impl || !func)
    {
        return;
    }
    initialize();
    char path[1024];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
    {
        return;
    }
    path[n] = 0;
    char text[1024 + 16];
    snprintf(text, sizeof(text), "Linux \"%s\"", path);
    func(text, context);
}

void zvStackTracer::setInitSymbols(bool enabled)
{
    ZV_ASSERT(0x37A3034B, s_impl, "s_impl");
    if (s_impl)
    {
        initialize();
        s_impl->m_initSymbols = enabled;
    }
}

// Call tree

zvStackTracer::CallTree::CallTree(zvMemoryAllocator* allocator) : m_allocator(allocator), m_rootNode(-1), m_firstFree(-1)
{
}

zvStackTracer::CallTree::CallTree(const CallTree& other)
    : m_allocator(other.m_allocator), m_rootNode(-1), m_firstFree(-1)
{
    *this = other;
}

zvStackTracer::CallTree& zvStackTracer::CallTree::operator=(const CallTree& other)
{
    if (this == &other)
    {
        return *this;
    }
    // The old nodes must go back to the old allocator before the pointer to it is replaced.
    quit();
    m_allocator = other.m_allocator;
    if (!other.m_nodes.isEmpty() && m_allocator)
    {
        m_nodes._copyFrom(*m_allocator, other.m_nodes);
        // If the sizes differ, the copy did not succeed; the root then stays -1 and the tree reads
        // as empty instead of pointing at missing nodes.
        if (m_nodes.getSize() == other.m_nodes.getSize())
        {
            m_rootNode = other.m_rootNode;
            m_firstFree = other.m_firstFree;
        }
    }
    return *this;
}

zvStackTracer::CallTree::~CallTree()
{
    quit();
}

void zvStackTracer::CallTree::swap(CallTree& other)
{
    m_nodes.swap(other.m_nodes);
    // Allocators travel with the nodes, since a node array must be freed through the allocator it
    // came from.
    std::swap(m_allocator, other.m_allocator);
    std::swap(m_rootNode, other.m_rootNode);
    std::swap(m_firstFree, other.m_firstFree);
}

void zvStackTracer::CallTree::init(zvMemoryAllocator* allocator)
{
    quit();
    m_allocator = allocator;
}

void zvStackTracer::CallTree::quit()
{
    if (m_allocator)
    {
        m_nodes._clearAndDeallocate(*m_allocator);
    }
    m_rootNode = -1;
    m_firstFree = -1;
}

// Takes the head of the free list, or grows the array by one; returns -1 when neither is possible.
// Growth can move the nodes, so a Node reference obtained before the call must not be used after
// it.
int zvStackTracer::CallTree::getFreeNode()
{
    int index;
    if (m_firstFree != -1)
    {
        index = m_firstFree;
        m_firstFree = m_nodes[index].m_next;
    }
    else
    {
        if (!m_allocator || !m_nodes._expandBy(*m_allocator, 1))
        {
            return -1;
        }
        index = m_nodes.getSize() - 1;
    }
    Node& node = m_nodes[index];
    node.m_value = 0;
    node.m_parent = -1;
    node.m_firstChild = -1;
    node.m_next = -1;
    node.m_usageCount = 0;
    return index;
}

// Walks from the outermost address to the innermost, reusing a matching child or adding one in
// front of its siblings. Storing {C, B, A} and then {D, B, A} gives root, A, B and below B the
// children D and C: 5 nodes, with C and D as the identifiers. Storing a stack again returns the
// same identifier with a higher use count.
int zvStackTracer::CallTree::insertCallStack(const zvUlong* addresses, int numAddresses)
{
    if (numAddresses <= 0)
    {
        return -1;
    }
    if (isEmpty())
    {
        m_rootNode = getFreeNode();
        if (m_rootNode == -1)
        {
            return -1;
        }
    }
    int current = m_rootNode;
    for (int i = numAddresses - 1; i >= 0; --i)
    {
        int child = m_nodes[current].m_firstChild;
        while (child != -1 && m_nodes[child].m_value != addresses[i])
        {
            child = m_nodes[child].m_next;
        }
        if (child == -1)
        {
            child = getFreeNode();
            if (child == -1)
            {
                // Out of memory: give back the part of the path made so far.
                removeIfUnused(current);
                return -1;
            }
            Node& node = m_nodes[child];
            node.m_value = addresses[i];
            node.m_parent = current;
            node.m_next = m_nodes[current].m_firstChild;
            m_nodes[current].m_firstChild = child;
        }
        current = child;
    }
    // Counting the end node alone lets {B, A} be stored beside {C, B, A} and released separately.
    m_nodes[current].m_usageCount += 1;
    return current;
}

ZV_NEVER_INLINE int zvStackTracer::CallTree::insertCallStackFromCurrentThread()
{
    zvUlong trace[128];
    zvStackTracer tracer;
    const int n = tracer.getStackTrace(trace, ZV_COUNT_OF(trace));
    if (n <= 0)
    {
        return -1;
    }
    return insertCallStack(trace + 1, n - 1);
}

// Freed nodes have their parent set to -1, which tells a stale identifier from a live one until
// the node is reused for another stack.
bool zvStackTracer::CallTree::isValidId(int id) const
{
    return id >= 0 && id < m_nodes.getSize() && id != m_rootNode && m_nodes[id].m_parent != -1;
}

int zvStackTracer::CallTree::getCallStack(int id, zvUlong* addresses, int maxAddresses) const
{
    if (!isValidId(id))
    {
        return 0;
    }
    int n = 0;
    // The walk ends at the root without storing it, as its value of 0 is no address. When
    // maxAddresses is smaller than the depth, the outermost frames are left out.
    for (int i = id; i != m_rootNode && i != -1 && n < maxAddresses; i = m_nodes[i].m_parent)
    {
        addresses[n++] = m_nodes[i].m_value;
    }
    return n;
}

int zvStackTracer::CallTree::getCallStackSize(int id) const
{
    if (!isValidId(id))
    {
        return 0;
    }
    int n = 0;
    for (int i = id; i != m_rootNode && i != -1; i = m_nodes[i].m_parent)
    {
        ++n;
    }
    return n;
}

void zvStackTracer::CallTree::releaseCallStack(int id)
{
    // The use count is checked as well, because an inner node of a longer stack is a valid index
    // but may end no stored stack.
    if (!isValidId(id) || m_nodes[id].m_usageCount <= 0)
    {
        return;
    }
    m_nodes[id].m_usageCount -= 1;
    removeIfUnused(id);
}

// Climbs towards the root, freeing nodes that end no stack and have no children, and stops at the
// first one still needed. With {C, B, A} and {D, B, A} stored once each, releasing the first frees
// C alone; releasing the second frees D, B, A and the root, which leaves the tree empty.
void zvStackTracer::CallTree::removeIfUnused(int id)
{
    while (id != -1)
    {
        Node& node = m_nodes[id];
        if (node.m_usageCount != 0 || node.m_firstChild != -1)
        {
            return;
        }
        const int parent = node.m_parent;
        if (parent == -1)
        {
            m_rootNode = -1;
        }
        else
        {
            // Following the address of the link lets a first child and a later sibling be unlinked
            // in the same way.
            int* link = &m_nodes[parent].m_firstChild;
            while (*link != id)
            {
                link = &m_nodes[*link].m_next;
            }
            *link = node.m_next;
        }
        node.m_parent = -1;
        node.m_next = m_firstFree;
        m_firstFree = id;
        id = parent;
    }
}

// Freed slots are included so that positions match node indices; they show parent -1 like the
// root, with their old value still in place.
void zvStackTracer::CallTree::getParentsAndValues(zvArray<zvUlong>& values, zvArray<int>& parents) const
{
    const int n = m_nodes.getSize();
    values.setSize(n);
    parents.setSize(n);
    if (values.getSize() != n || parents.getSize() != n)
    {
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        values[i] = m_nodes[i].m_value;
        parents[i] = m_nodes[i].m_parent;
    }
}

namespace
{
    void printToStream(const char* text, void* context)
    {
        static_cast<zvOstream*>(context)->writeText(text);
    }
}

void zvStackTracer::CallTree::dumpCallStack(int id, zvOstream& os) const
{
    if (id < 0)
    {
        os.writeText("No stack trace\n");
        return;
    }
    zvUlong trace[16];
    // An identifier that is not valid gives 0 frames, so nothing is printed for it.
    const int n = getCallStack(id, trace, ZV_COUNT_OF(trace));
    zvStackTracer tracer;
    tracer.dumpStackTrace(trace, n, printToStream, &os);
}
