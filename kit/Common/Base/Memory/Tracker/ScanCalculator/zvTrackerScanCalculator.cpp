/*
 * Turns tracker records into typed scan blocks with resolved references. The first pass parses a
 * type for each record and adds a scan block. The second lets the layout calculator collect the
 * pointers in each block and the buffers it owns. The third turns those pointers into block
 * references. The passes can't be merged, because references resolve only against blocks already
 * added.
 */
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerScanCalculator.h>

#include <Common/Base/Memory/Tracker/LayoutCalculator/zvTrackerLayoutCalculator.h>
#include <Common/Base/Memory/Tracker/ScanCalculator/zvTrackerSnapshot.h>
#include <Common/Base/Memory/Tracker/zvCurrentFunctionUtil.h>
#include <Common/Base/Reflection/TypeTree/zvTrackerTypeTreeParser.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/System/Error/zvError.h>

#include <cstring>

namespace
{
    // Matches the reflected class name exactly, so a tracker reporting another name is not taken
    // for the default one. The static_cast in createSnapshot relies on this check.
    bool isDefaultTracker(zvMemoryTracker& tracker)
    {
        const zvClass* cls = tracker.getReflectedClass();
        return cls && cls->getName() && std::strcmp(cls->getName(), "zvDefaultMemoryTracker") == 0;
    }
} // namespace

zvTrackerScanSnapshot* zvTrackerScanCalculator::createSnapshot(zvTrackerSnapshot& snapshot,
                                                               zvTrackerLayoutCalculator* calc)
{
    zvMemoryTracker& tracker = zvMemoryTracker::getInstance();
    zvMemoryTracker::addRegisteredTypes(tracker);

    m_scanSnapshot = new zvTrackerScanSnapshot(snapshot, calc);
    zvTrackerScanSnapshot* scan = m_scanSnapshot;
    zvTrackerTypeTreeCache* typeCache = calc ? calc->getTypeCache() : ZV_NULL;
    ZV_ASSERT(0x5B23FC7C, typeCache != ZV_NULL, "typeCache != ZV_NULL");

    // Without a calculator or type cache the result still carries the raw snapshot and statistics,
    // but has no blocks.
    if (scan && typeCache)
    {
        zvArray<zvTrackerLayoutBlock*> layoutBlocks;
        for (const zvTrackerSnapshot::ClassAlloc& rec : snapshot.getClassAllocs())
        {
            ZV_ASSERT(0x025ED7BF, rec.m_typeName != ZV_NULL, "typeName != ZV_NULL");
            const zvTrackerTypeTreeNode* node = ZV_NULL;
            if (rec.m_typeName)
            {
                const char* text = ZV_NULL;
                // A leading '!' marks a type name to look up as it stands: "!zvFoo" looks up
                // "zvFoo". Other names are function names, from which the class part is taken
                // first.
                if (rec.m_typeName[0] == '!')
                {
                    text = typeCache->getText(rec.m_typeName + 1);
                }
                else
                {
                    // An overlong name, or one without "::", has no type.
                    char className[128];
                    if (zvCurrentFunctionUtil::tryGetClassName(rec.m_typeName, className, int(sizeof(className))))
                    {
                        text = typeCache->getText(className);
                    }
                }
                node = text ? zvTrackerTypeTreeParser::parseType(text, typeCache) : ZV_NULL;
            }
            ZV_ASSERT(0x0AFDD104, node != ZV_NULL, "typeNode != ZV_NULL");
            if (node)
            {
                calc->setTypeSize(node, rec.m_size);
            }
            // A record whose type can't be resolved still gets a block, with a null type, so its
            // memory stays in the scan.
            scan->addBlock(node, rec.m_ptr, rec.m_size);
        }

        // Tracked blocks first, then the buffers their handlers found, in step
        // with the scan snapshot's block list.
        const int numTracked = scan->getBlocks().getSize();
        zvArray<zvTrackerLayoutBlock*> buffers;
        for (int i = 0; i < numTracked; ++i)
        {
            const zvTrackerScanSnapshot::Block* b = scan->getBlocks()[i];
            zvTrackerLayoutBlock* lb = new zvTrackerLayoutBlock(b->m_type, b->m_start, b->m_size, b->m_arraySize);
            if (lb)
            {
                // Fills lb's references and may append to buffers. The new buffers join the scan
                // only after this loop, which keeps index i the same in both lists.
                calc->calcReferences(lb, buffers);
            }
            layoutBlocks.pushBack(lb);
        }
        for (zvTrackerLayoutBlock* buffer : buffers)
        {
            scan->addBlock(buffer->m_type, buffer->m_start, buffer->m_size);
            layoutBlocks.pushBack(buffer);
        }
        buffers.clearAndDeallocate();

        const int numBlocks = zvMin2(scan->getBlocks().getSize(), layoutBlocks.getSize());
        for (int i = 0; i < numBlocks; ++i)
        {
            zvTrackerLayoutBlock* lb = layoutBlocks[i];
            zvTrackerScanSnapshot::Block* block = scan->getBlocks()[i];
            ZV_ASSERT(0x43FF3A5C, block != ZV_NULL, "block != ZV_NULL");
            if (lb)
            {
                // Runs after every block is in the scan: a pointer from block 0 to block 5 would
                // be dropped if block 5 were not yet registered.
                scan->setBlockReferences(block, lb->m_references.begin(), lb->m_references.getSize());
            }
        }
        for (zvTrackerLayoutBlock* lb : layoutBlocks)
        {
            // Frees the tracked layout blocks and the buffers alike. The scan keeps its own blocks
            // and resolved pointers, so nothing in it refers to these.
            delete lb;
        }
        layoutBlocks.clearAndDeallocate();
    }

    // Undoes addRegisteredTypes above, and so runs even when no blocks were built.
    tracker.clearTypeDefinitions();
    // The clear drops the built-in definitions too; the next scan needs them.
    if (isDefaultTracker(tracker))
    {
        static_cast<zvDefaultMemoryTracker&>(tracker).addBuiltInTypeDefinitions();
    }
    m_scanSnapshot = ZV_NULL;
    return scan;
}
