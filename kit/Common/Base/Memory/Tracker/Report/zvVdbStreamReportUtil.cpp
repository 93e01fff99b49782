/*
 * Writes a tracker scan snapshot to a stream as line-based text records, preceded by a legend of
 * '#' lines. The records refer to one another by integer ids, many of them simply array positions
 * in the snapshot. Call stacks, types and blocks are numbered or noted in maps as they are first
 * met, and the later passes rely on those maps. Addresses gathered while allocations are written
 * become the Location records, and block ids gathered in the block pass become the References
 * records, so the order of the passes matters.
 */
#include <Common/Base/Memory/Tracker/Report/zvVdbStreamReportUtil.h>

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanSnapshot.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/StackTracer/zvStackTracer.h>

#include <cinttypes>
#include <cstring>
#include <ctime>

namespace
{
    typedef zvTrackerScanSnapshot::Block Block;

    const char* const s_legend[] = {
        "#V <integer> - Version number\n",
        "#Date(ts=<timestamp>) - Date of capture\n",
        "#Module(mod=<platform-dependent module/symbol identifier string>) - Module information\n",
        "#Statistics(str=<string>) - Raw memory system Statistics\n",
        "#Provider(id=<provider id>, name=<name>, parIds=[<parent>*]) - Hierarchy of providers (allocators)\n",
        "#Router(temp=<provider id>, stack=<provider id>, heap=<provider id>, debug=<provider id>, solver=<provider "
        "id>) - Memory router wiring\n",
        "#Allocation(addr=<address>, size=<size>, provId=<provider id>, status=<status>, callstackId=<callstack id>) - "
        "Allocation report\n",
        "#Type(id=<type id>, name=<type name>) - Block type definition\n",
        "#Block(id=<block id>, typeId=<type id>, addr=<address>, size=<size>) - Tracker block report\n",
        "#References(blockId=<block id>, refIds=[<owned block id>+]) - Blocks referenced by a given block\n",
        "#Callstack(id=<callstack id>, locations=[<location>+]) - Callstack declaration for a specific address\n",
        "#Location(loc=<location>, str=<string name>) - Program location\n",
    };

    /// Data addresses: "0x" and 16 zero-padded hex digits on every platform.
    void writeAddress(zvOstream& os, const void* p)
    {
        // PRIx64 needs a 64-bit argument, hence the widening cast; address 0x1F40 comes out as
        // 0x0000000000001f40.
        os.printf("0x%016" PRIx64, zvUint64(zvUlong(p)));
    }

    struct TextCollector
    {
        zvArray<char> m_text;
    };

    // Appends without a terminator, so the pieces join seamlessly and the reader must use the
    // array's size.
    void collectText(const char* text, void* context)
    {
        TextCollector* c = static_cast<TextCollector*>(context);
        c->m_text.append(text, int(std::strlen(text)));
    }

    struct LineCollector
    {
        // Holds the collected lines back to back, each ended by a zero.
        zvArray<char> m_text;
        // Offsets rather than pointers, because m_text may move when it grows.
        zvArray<int> m_lineStarts;
    };

    // Stores one callback text as one line: after "foo\n" and "bar\n" the text is foo, 0, bar, 0
    // and the starts are 0 and 4.
    void collectLine(const char* text, void* context)
    {
        LineCollector* c = static_cast<LineCollector*>(context);
        c->m_lineStarts.pushBack(c->m_text.getSize());
        int n = int(std::strlen(text));
        // Drops one trailing newline so that the closing quotes of the record stay on the same
        // line as the text.
        if (n > 0 && text[n - 1] == '\n')
        {
            n--;
        }
        c->m_text.append(text, n);
        c->m_text.pushBack(0);
    }
} // namespace

void zvVdbStreamReportUtil::generateReport(const zvTrackerScanSnapshot& snapshot, zvOstream& os)
{
    ZV_ASSERT(0x543EC0E7, os.isOk(), "stream.isOk()");

    const zvMemorySnapshot& raw = snapshot.getRawSnapshot();
    const zvArray<Block*>& blocks = snapshot.getBlocks();

    // An empty call tree is worth a note only when there are blocks whose origin a reader might
    // look for.
    if (blocks.getSize() > 0 && raw.getCallTree().isEmpty())
    {
        os.writeText("#NOTE: Could not retrieve stack information. Are you using the zvCheckingMemorySystem?\n#\n");
    }
    for (const char* line : s_legend)
    {
        os.writeText(line);
    }
    os.writeText("V 1\n");
    os.printf("Date( ts=%" PRIu64 " )\n", zvUint64(std::time(ZV_NULL)));

    {
        zvStackTracer tracer;
        TextCollector module;
        tracer.getModuleInfo(collectText, &module);
        // The Module record is left out entirely when the tracer reports nothing.
        if (module.m_text.getSize() > 0)
        {
            os.writeText("Module( str=r'''");
            os.write(module.m_text.begin(), module.m_text.getSize());
            os.writeText("''' )\n");
        }
        module.m_text.clearAndDeallocate();
    }

    if (const char* stats = snapshot.getStatistics())
    {
        // Each newline-ended line becomes its own record; "a\nb\n" gives two. The newline itself
        // is not copied, since nl - stats stops just before it.
        for (const char* nl = std::strchr(stats, '\n'); nl; stats = nl + 1, nl = std::strchr(stats, '\n'))
        {
            os.writeText("Statistics( str='");
            os.write(stats, int(nl - stats));
            os.writeText("' )\n");
        }
    }

    const zvArrayBase<zvMemorySnapshot::Provider>& providers = raw.getProviders();
    for (int i = 0; i < providers.getSize(); ++i)
    {
        const zvMemorySnapshot::Provider& p = providers[i];
        // A provider's id is its position in the array, which lets parent indices be written
        // unchanged as parIds.
        os.printf("Provider( id=%i, name='%s', parIds=[", i, p.m_name);
        for (int k = 0; k < p.m_parentIndices.getSize(); ++k)
        {
            // The first element takes the format without a comma, so parents 0 and 2 print as
            // "0,2".
            os.printf(k ? ",%i" : "%i", p.m_parentIndices[k]);
        }
        os.writeText("] )\n");
    }

    const int* wiring = raw.getRouterWiring();
    os.printf("Router( temp=%i, stack=%i, heap=%i, debug=%i, solver=%i )\n", wiring[zvMemorySnapshot::ROUTER_TEMP],
              wiring[zvMemorySnapshot::ROUTER_STACK], wiring[zvMemorySnapshot::ROUTER_HEAP],
              wiring[zvMemorySnapshot::ROUTER_DEBUG], wiring[zvMemorySnapshot::ROUTER_SOLVER]);

    // Used as a set: the stored 1 has no meaning, only the key's presence counts.
    zvPointerMap<zvInt32, zvInt32> writtenStacks;
    zvPointerMap<zvUlong, zvInt32> locationSet;
    // Distinct frame addresses in the order first met; locationSet guards against duplicates, and
    // this order later pairs each address with its text.
    zvArray<zvUlong> locations;
    zvArray<zvUlong> frames;
    const zvStackTracer::CallTree& tree = raw.getCallTree();
    for (const zvMemorySnapshot::Allocation& a : raw.getAllocations())
    {
        // Allocations sharing a trace share one Callstack record, written just before the first
        // allocation that names it.
        if (a.m_traceId >= 0 && !writtenStacks.hasKey(a.m_traceId))
        {
            writtenStacks.insert(a.m_traceId, 1);
            const int n = tree.getCallStackSize(a.m_traceId);
            // Clamps a negative size to zero; the record is then still written with an empty list,
            // so the callstackId below has a declaration.
            frames.setSize(zvMax2(n, 0));
            const int got = n > 0 ? tree.getCallStack(a.m_traceId, frames.begin(), frames.getSize()) : 0;
            os.printf("Callstack( id=%i, locations=[", a.m_traceId);
            // Loops over the count actually returned, as the buffer may hold more entries than
            // were filled.
            for (int k = 0; k < got; ++k)
            {
                os.printf(k ? ",%" PRIu64 : "%" PRIu64, zvUint64(frames[k]));
                if (!locationSet.hasKey(frames[k]))
                {
                    locationSet.insert(frames[k], 1);
                    locations.pushBack(frames[k]);
                }
            }
            os.writeText("] )\n");
        }
        os.writeText("Allocation( addr=");
        writeAddress(os, a.m_start);
        os.printf(", size=%i, provId=%i, status=%i", a.m_size, a.m_sourceId, int(a.m_status));
        // A trace id of -1 means no call stack was recorded, and the field is omitted.
        if (a.m_traceId != -1)
        {
            os.printf(", callstackId=%i", a.m_traceId);
        }
        os.writeText(" )\n");
    }

    zvPointerMap<const zvTrackerTypeTreeNode*, zvInt32> typeIds;
    zvPointerMap<const Block*, zvInt32> blockIds;
    int nextTypeId = 0;
    for (int i = 0; i < blocks.getSize(); ++i)
    {
        const Block* b = blocks[i];
        // All blocks get their ids in this pass, before any reference is written, because a block
        // may refer to one that comes later in the array.
        blockIds.insert(b, i);
        // Types are told apart by node pointer. Ids start at 0, so -1 can stand for not yet seen;
        // the Type record then precedes the first Block using it.
        int typeId = typeIds.getWithDefault(b->m_type, -1);
        if (typeId < 0)
        {
            typeId = nextTypeId++;
            typeIds.insert(b->m_type, typeId);
            os.printf("Type( id=%i, name='", typeId);
            zvTrackerTypeTreeParser::printType(b->m_type, os);
            os.writeText("' )\n");
        }
        os.printf("Block( id=%i, typeId=%i, addr=", i, typeId);
        writeAddress(os, b->m_start);
        os.printf(", size=%u )\n", zvUint32(b->m_size));
    }

    if (locations.getSize() > 0)
    {
        LineCollector lines;
        zvStackTracer tracer;
        // Resolves all addresses in one call, so a frame shared by many stacks is looked up once.
        tracer.dumpStackTrace(locations.begin(), locations.getSize(), collectLine, &lines);
        for (int k = 0; k < locations.getSize(); ++k)
        {
            // Line k is taken to describe location k. Should the tracer deliver fewer lines than
            // addresses, the remaining records carry an empty string.
            const char* text = k < lines.m_lineStarts.getSize() ? lines.m_text.begin() + lines.m_lineStarts[k] : "";
            os.printf("Location( loc=%" PRIu64 ", str=r\"\"\"", zvUint64(locations[k]));
            os.writeText(text);
            os.writeText("\"\"\" )\n");
        }
        lines.m_text.clearAndDeallocate();
        lines.m_lineStarts.clearAndDeallocate();
    }

    zvArray<int> ids;
    for (int j = 0; j < blocks.getSize(); ++j)
    {
        const Block* b = blocks[j];
        // May be null, which the loop condition below treats as no references.
        Block* const* refs = snapshot.getBlockReferences(b);
        ids.clear();
        for (int k = 0; refs && k < b->m_numReferences; ++k)
        {
            // A target that is not one of the snapshot's blocks has no id and is skipped, so
            // refIds names only blocks declared above.
            const int id = blockIds.getWithDefault(refs[k], -1);
            if (id >= 0)
            {
                ids.pushBack(id);
            }
        }
        // Ids are collected first because the legend promises at least one entry; a block left
        // with none gets no record.
        if (ids.getSize() > 0)
        {
            os.printf("References( blockId=%i, refIds=[", j);
            for (int k = 0; k < ids.getSize(); ++k)
            {
                os.printf(k ? ",%i" : "%i", ids[k]);
            }
            os.writeText("] )\n");
        }
    }

    ids.clearAndDeallocate();
    blockIds.clearAndDeallocate();
    typeIds.clearAndDeallocate();
    frames.clearAndDeallocate();
    locations.clearAndDeallocate();
    locationSet.clearAndDeallocate();
    writtenStacks.clearAndDeallocate();
}
