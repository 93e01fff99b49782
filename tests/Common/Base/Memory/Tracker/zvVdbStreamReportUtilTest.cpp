/*
 * Checks the text report made from a memory scan, line by line. One test fills a snapshot by hand
 * and compares the whole report with expected lines, loosening only the parts that depend on the
 * machine or the run. Another looks at the note for blocks without call stacks. The last drives a
 * real tracker through two complete scans and expects equal reports. Data flows from raw snapshot
 * to scan snapshot to stream, and a scan must be released by its user after the report is taken.
 */
#include <Common/Base/Memory/Tracker/Report/zvVdbStreamReportUtil.h>

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Memory/System/zvMemorySystem.h>
#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshotUtil.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    typedef zvTrackerScanSnapshot::Block Block;

    // Turns a plain number into a pointer, so that tests choose the addresses the report will
    // print.
    const void* addr(zvUlong a)
    {
        return reinterpret_cast<const void*>(a);
    }

    // Runs the report into a character array and returns it as a string. The inner scope ends the
    // stream before the array is read and freed, so the stream never outlives its target.
    std::string report(const zvTrackerScanSnapshot& scan)
    {
        zvArray<char> out;
        {
            zvOstream os(out);
            zvVdbStreamReportUtil::generateReport(scan, os);
        }
        // The length is passed explicitly, so the copy does not depend on a terminating zero.
        std::string s(out.begin(), size_t(out.getSize()));
        out.clearAndDeallocate();
        return s;
    }

    // compare cuts its range at the end of s, so a text shorter than the prefix gives false.
    bool startsWith(const std::string& s, const std::string& p)
    {
        return s.compare(0, p.size(), p) == 0;
    }
    // The size test has to come first, because the unsigned subtraction would wrap for a text
    // shorter than the suffix.
    bool endsWith(const std::string& s, const std::string& p)
    {
        return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
    }
    /// prefix, then one or more digits, then suffix.
    bool numberBetween(const std::string& s, const std::string& prefix, const std::string& suffix)
    {
        // The "<=" demands at least one character between the two parts and also keeps them from
        // overlapping, so the length computed below cannot wrap.
        if (!startsWith(s, prefix) || !endsWith(s, suffix) || s.size() <= prefix.size() + suffix.size())
            return false;
        const std::string digits = s.substr(prefix.size(), s.size() - prefix.size() - suffix.size());
        return digits.find_first_not_of("0123456789") == std::string::npos;
    }

    // Splits at newlines and drops them. A final newline adds no empty entry, while a last line
    // without one is still kept.
    std::vector<std::string> lines(const std::string& s)
    {
        std::vector<std::string> v;
        std::istringstream in(s);
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }

    // Expected opening of a report, compared character by character, so any change to the legend's
    // wording or spacing has to be repeated here.
    const char* const s_legend =
        "#V <integer> - Version number\n"
        "#Date(ts=<timestamp>) - Date of capture\n"
        "#Module(mod=<platform-dependent module/symbol identifier string>) - Module information\n"
        "#Statistics(str=<string>) - Raw memory system Statistics\n"
        "#Provider(id=<provider id>, name=<name>, parIds=[<parent>*]) - Hierarchy of providers (allocators)\n"
        "#Router(temp=<provider id>, stack=<provider id>, heap=<provider id>, debug=<provider id>, solver=<provider "
        "id>) - Memory router wiring\n"
        "#Allocation(addr=<address>, size=<size>, provId=<provider id>, status=<status>, callstackId=<callstack id>) - "
        "Allocation report\n"
        "#Type(id=<type id>, name=<type name>) - Block type definition\n"
        "#Block(id=<block id>, typeId=<type id>, addr=<address>, size=<size>) - Tracker block report\n"
        "#References(blockId=<block id>, refIds=[<owned block id>+]) - Blocks referenced by a given block\n"
        "#Callstack(id=<callstack id>, locations=[<location>+]) - Callstack declaration for a specific address\n"
        "#Location(loc=<location>, str=<string name>) - Program location\n";

    class ReportTest : public ::testing::Test
    {
    protected:
        // The calculator is built from the cache, so m_cache must stay declared before m_calc:
        // members are initialised in declaration order. The destructor releases them the other way
        // round.
        ReportTest() : m_cache(new zvTrackerTypeTreeCache()), m_calc(new zvTrackerLayoutCalculator(m_cache)) {}
        ~ReportTest() override
        {
            m_calc->removeReference();
            m_cache->removeReference();
        }
        // Hands the text over without a copy in the cache, which suits the string literals used
        // here because they live as long as the program.
        const zvTrackerTypeTreeNode* type(const char* t) { return zvTrackerTypeTreeParser::parseType(t, m_cache); }

        zvTrackerTypeTreeCache* m_cache;
        zvTrackerLayoutCalculator* m_calc;
    };
} // namespace

TEST_F(ReportTest, GoldenText)
{
    zvTrackerSnapshot ts;
    zvMemorySnapshot& raw = ts.getRawSnapshot();
    // Provider ids follow the order of adding: root becomes 0 and, with -1, has no parent; heap
    // becomes 1 and names 0 as its parent.
    raw.addProvider("root", -1);
    raw.addProvider("heap", 0);
    // The fourth argument is the debug slot, the only one wired to provider 0, so swapped
    // arguments would show in the Router line.
    raw.setRouterWiring(1, 1, 1, 0, 1);
    // The report prints these in decimal, as 4369 and 8738.
    const zvUlong stack[] = {0x1111, 0x2222};
    // Two allocations share one stack and must share one Callstack line. The third below has none,
    // so its line has to end without a callstackId.
    raw.setCallStack(raw.addItem(1, zvMemorySnapshot::STATUS_USED, addr(0x1000), 16), stack, 2);
    raw.setCallStack(raw.addItem(1, zvMemorySnapshot::STATUS_UNUSED, addr(0x2000), 32), stack, 2);
    raw.addItem(0, zvMemorySnapshot::STATUS_OVERHEAD, addr(0x3000), 8);
    // The third piece lacks a newline and is expected to be absent from the report, which has only
    // two Statistics lines.
    ts.setMemSysStatistics("line one\nline two\npartial");

    zvTrackerScanSnapshot* scan = new zvTrackerScanSnapshot(ts, m_calc);
    Block* b0 = scan->addBlock(type("A"), addr(0x1000), 16);
    Block* b1 = scan->addBlock(type("B"), addr(0x2000), 32);
    scan->addBlock(type("A"), addr(0x3000), 8);
    // A block without a type still gets a type id of its own, printed under the name "(Unknown)".
    scan->addBlock(ZV_NULL, addr(0x4000), 4);
    // No block starts at 0x9999, so that reference is dropped and the others become block ids 1
    // and 2. The second block refers to nothing else and therefore gets no References line.
    const void* refs0[] = {addr(0x2000), addr(0x9999), addr(0x3000)};
    scan->setBlockReferences(b0, refs0, 3);
    const void* refs1[] = {addr(0x9999)};
    scan->setBlockReferences(b1, refs1, 1);

    const std::string text = report(*scan);
    scan->removeReference();
    // Building the scan moves the raw allocations out of the snapshot, so they cannot be read from
    // there afterwards.
    EXPECT_EQ(raw.getAllocations().getSize(), 0) << "taken over by the scan snapshot";

    const std::string head = std::string(s_legend) + "V 1\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::vector<std::string> rest = lines(text.substr(head.size()));
    ASSERT_GE(rest.size(), 2u);
    // The capture time and the module path differ between runs and machines, so these two lines
    // are checked by shape and then left out of the exact comparison.
    EXPECT_TRUE(numberBetween(rest[0], "Date( ts=", " )")) << rest[0];
    EXPECT_TRUE(startsWith(rest[1], "Module( str=r'''Linux \"") && endsWith(rest[1], "\"''' )")) << rest[1];
    std::vector<std::string> body(rest.begin() + 2, rest.end());
    // Type ids are given at first use, and a Type line stands just before the first block that
    // needs it. The third block uses type 0 again and so has no new Type line. Call stacks come
    // before the allocations that name them, and each location is printed once.
    const std::vector<std::string> golden = {
        "Statistics( str='line one' )",
        "Statistics( str='line two' )",
        "Provider( id=0, name='root', parIds=[] )",
        "Provider( id=1, name='heap', parIds=[0] )",
        "Router( temp=1, stack=1, heap=1, debug=0, solver=1 )",
        "Callstack( id=2, locations=[4369,8738] )",
        "Allocation( addr=0x0000000000001000, size=16, provId=1, status=1, callstackId=2 )",
        "Allocation( addr=0x0000000000002000, size=32, provId=1, status=2, callstackId=2 )",
        "Allocation( addr=0x0000000000003000, size=8, provId=0, status=0 )",
        "Type( id=0, name='A' )",
        "Block( id=0, typeId=0, addr=0x0000000000001000, size=16 )",
        "Type( id=1, name='B' )",
        "Block( id=1, typeId=1, addr=0x0000000000002000, size=32 )",
        "Block( id=2, typeId=0, addr=0x0000000000003000, size=8 )",
        "Type( id=2, name='(Unknown)' )",
        "Block( id=3, typeId=2, addr=0x0000000000004000, size=4 )",
        "Location( loc=4369, str=r\"\"\"LOCATION\"\"\" )",
        "Location( loc=8738, str=r\"\"\"LOCATION\"\"\" )",
        "References( blockId=0, refIds=[1,2] )",
    };
    // The loop indexes both lists together, so a differing count has to end the test here.
    ASSERT_EQ(body.size(), golden.size()) << text;
    for (size_t i = 0; i < golden.size(); ++i)
    {
        // Finding the word at position 0 is a test for a prefix. Symbol names depend on the build,
        // so only the location number and the quoting are compared.
        if (golden[i].rfind("Location", 0) == 0)
        {
            EXPECT_TRUE(startsWith(body[i], golden[i].substr(0, golden[i].find(',')) + ", str=r\"\"\"") &&
                        endsWith(body[i], "\"\"\" )"))
                << body[i];
        }
        else if (golden[i].rfind("Callstack", 0) == 0)
        {
            // The call-tree id is the tree's own; the line must name the id the allocations use.
            EXPECT_TRUE(numberBetween(body[i], "Callstack( id=", ", locations=[4369,8738] )")) << body[i];
            // The text "Callstack( id=" is 14 characters long, so this cuts out the digits up to
            // the first comma. The following line must be an allocation with that same id, as it
            // is in the expected list.
            const std::string id = body[i].substr(14, body[i].find(',') - 14);
            EXPECT_NE(body[i + 1].find("callstackId=" + id + " )"), std::string::npos) << body[i + 1];
        }
        else if (golden[i].rfind("Allocation", 0) == 0 && golden[i].find("callstackId") != std::string::npos)
            EXPECT_EQ(golden[i].substr(0, golden[i].find("callstackId")),
                      body[i].substr(0, body[i].find("callstackId")));
        else
            EXPECT_EQ(body[i], golden[i]);
    }
}

TEST_F(ReportTest, NoteLinesWithoutCallStacks)
{
    zvTrackerSnapshot ts;
    zvTrackerScanSnapshot* scan = new zvTrackerScanSnapshot(ts, m_calc);
    // A scan with no blocks must open directly with the legend. The note is expected only after
    // the block below, which has no call stack, has been added.
    EXPECT_EQ(report(*scan).rfind("#V <integer>", 0), 0u);
    scan->addBlock(type("A"), addr(0x1000), 16);
    const std::string text = report(*scan);
    EXPECT_EQ(text.rfind("#NOTE: Could not retrieve stack information. Are you using the zvCheckingMemorySystem?\n#\n"
                         "#V <integer>",
                         0),
              0u);
    // The leading newline keeps the search from matching the legend, where these words follow a
    // "#".
    EXPECT_EQ(text.find("\nReferences("), std::string::npos);
    EXPECT_EQ(text.find("\nStatistics("), std::string::npos);
    scan->removeReference();
}

namespace
{
    /// Reports fixed providers and statistics, so that two scans can be compared.
    class StubMemorySystem : public zvMemorySystem
    {
    public:
        zvMemoryRouter* mainInit(int) override { return ZV_NULL; }
        zvResult mainQuit(int) override { return ZV_SUCCESS; }
        void initThreadRouter(zvMemoryRouter&, const char*, int) override {}
        void quitThreadRouter(zvMemoryRouter&, int) override {}
        // The closing newline is needed for the text to show up, as an unfinished last line is
        // left out of the report.
        void printStatistics(zvOstream& os) override { os << "stub statistics\n"; }
        void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics&) override {}
        int reportLeaks() override { return 0; }
        // Adds a single provider, which gets id 0, and wires all five router slots to it. No
        // allocations are added here.
        zvResult getMemorySnapshot(zvMemorySnapshot& snapshot) const override
        {
            snapshot.addProvider("stub", -1);
            snapshot.setRouterWiring(0, 0, 0, 0, 0);
            return ZV_SUCCESS;
        }
    };

    // Gives the scan an array to follow from its owner to the separately allocated buffer.
    struct VectorBag
    {
        zvArray<zvVector4f> m_vectors;
    };
    // Describes the member by hand as text. The element type in this string is what the scan has
    // to resolve in order to size the buffer.
    const zvMemoryTracker::Member s_bagMembers[] = {
        {0, 16, "zvArray<zvVector4, zvContainerHeapAllocator>", "m_vectors", 0}};
    const zvMemoryTracker::ClassDefinition s_bagDef = {{"VectorBag", "zvBaseTests", sizeof(VectorBag),
                                                        alignof(VectorBag),
                                                        zvMemoryTracker::TypeDefinition::TYPE_CLASS},
                                                       s_bagMembers,
                                                       ZV_NULL,
                                                       1,
                                                       false,
                                                       0};
    // Has static storage because the test registers it and does not unregister it, so it must stay
    // valid after the test returns.
    zvMemoryTracker::zvTypeRegistrationNode s_bagRegistration = {&s_bagDef, ZV_NULL};
} // namespace

// The end of a scan must leave the built-in definitions, or the second scan
// sizes the zvVector4 buffer as 0.
TEST(zvVdbStreamReport, TwoScansInARowGiveEqualReports)
{
    zvDefaultMemoryTracker tracker(zvMallocAllocator::s_defaultMallocAllocator);
    zvMemoryTracker::registerType(s_bagRegistration);
    // The tracker is a local variable, so the global pointer set here has to be cleared again
    // before the test ends.
    zvMemoryTracker::setInstance(&tracker);
    StubMemorySystem system;

    // The object is built in a raw heap block and announced to the tracker by hand, so the tracker
    // sees exactly the name, size and address given here.
    void* mem = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(VectorBag)));
    VectorBag* bag = new (mem) VectorBag();
    // Reserves room for three vectors without adding any. At 16 bytes each this is the block of
    // size 48 looked for below.
    bag->m_vectors.reserveExactly(3);
    tracker.onNewObject("!VectorBag", int(sizeof(VectorBag)), bag);

    std::string reports[2];
    for (std::string& r : reports)
    {
        // Each round builds its own snapshot and scan and releases the scan before the next, so
        // only state that lives longer than a scan can make the reports differ.
        zvTrackerSnapshot ts;
        ASSERT_TRUE(ts.init(&system, &tracker).isSuccess());
        zvTrackerScanSnapshot* scan = zvTrackerSnapshotUtil::createSnapshot(ts, ZV_NULL);
        r = report(*scan);
        scan->removeReference();
        const size_t date = r.find("\nDate( ts=");
        ASSERT_NE(date, std::string::npos);
        // Cuts from the newline before the Date line up to the one after it, which removes the
        // line that varies with time and leaves the rest joined properly.
        r.erase(date, r.find('\n', date + 1) - date);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0].find("Statistics( str='stub statistics' )"), std::string::npos);
    EXPECT_NE(reports[0].find("name='buffer_zvArray'"), std::string::npos);
    EXPECT_NE(reports[0].find(", size=48 )"), std::string::npos) << reports[0];

    // Undoes the setup in a fixed order: the tracker forgets the object while it still exists, the
    // global pointer is cleared, the buffer is released, and only then is the object destroyed and
    // its block freed with the size it was allocated with.
    tracker.onDeleteObject(bag);
    zvMemoryTracker::setInstance(ZV_NULL);
    bag->m_vectors.clearAndDeallocate();
    bag->~VectorBag();
    zvMemoryRouter::getInstance().heap().freeBlock(mem, int(sizeof(VectorBag)));
}
