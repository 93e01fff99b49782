// The input as a viewer's object packet body (size and bytes) and as a data
// packet: both are read from outside bytes by the server and by viewers.

#include "../zvFuzzTarget.h"

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamFrameInfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>

namespace
{
    void run(const std::uint8_t* data, std::size_t size)
    {
        {
            zvIArchive archive(data, int(size));
            zvSerializeUtil::ErrorDetails errors;
            zvReferencedObject* object = zvObjectSerialize::readObject(archive, errors);
            if (object != ZV_NULL)
                object->removeReference();
        }

        zvMemoryStreamReader* reader = new zvMemoryStreamReader(data, int(size), zvMemoryStreamReader::MEMORY_INPLACE);
        void* out = ZV_NULL;
        int outSize = -1;
        zvArray<zvObjectSerialize::LocalFixup> locals;
        zvArray<zvObjectSerialize::GlobalFixup> globals;
        zvUint64 classId = 0;
        const zvUint64 id = zvObjectSerialize::readDataPacket(reader, out, outSize, locals, globals, classId);
        reader->removeReference();
        zvFuzz::require(id != 0 || (out == ZV_NULL && locals.isEmpty() && globals.isEmpty()),
                        "a refused data packet leaves nothing");
        for (const zvObjectSerialize::LocalFixup& f : locals)
        {
            zvFuzz::require(f.m_fromOffset < 0 || (zvInt64(f.m_fromOffset) + 4 <= outSize && f.m_toOffset >= 0 &&
                                                   f.m_toOffset <= outSize),
                            "a kept local fixup lies inside its data");
        }
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), out);
        locals.clearAndDeallocate();
        globals.clearAndDeallocate();
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        // A data packet of a plain record, and the packets of a class record with its members.
        zvMonitorStreamFrameInfo info;
        zvArrayStreamWriter::ByteArray b;
        zvArrayStreamWriter* writer = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvArray<zvObjectSerialize::PointerRecord> records;
        zvObjectSerialize::serializeObject(writer, zvObjectSerialize::TARGET_LAYOUT, 1, &info,
                                           zvMonitorStreamFrameInfoClass, records, ZV_NULL, 0);
        writer->removeReference();
        out.emplace_back(b.begin(), b.begin() + b.getSize());
        records.clearAndDeallocate();

        zvArray<char> tree;
        {
            zvOArchive archive(tree);
            zvObjectSerialize::writeObjectTree(archive, 0x24, &zvMonitorStreamFrameInfoClass, zvClassClass, false, true,
                                               false, ZV_NULL, ZV_NULL, 2);
        }
        // The first packet without its command byte, which starts a data packet with local fixups.
        if (tree.getSize() > 1)
            out.emplace_back(tree.begin() + 1, tree.begin() + tree.getSize());
        tree.clearAndDeallocate();

        // An object packet body: a tagfile of a record that is not counted.
        b.clear();
        writer = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
        zvSerializeUtil::saveTagfile(&info, zvMonitorStreamFrameInfoClass, writer);
        writer->removeReference();
        zvFuzz::Bytes body(size_t(4 + b.getSize()));
        const zvInt32 n = b.getSize();
        std::memcpy(body.data(), &n, 4);
        std::memcpy(body.data() + 4, b.begin(), size_t(n));
        out.push_back(body);
        b.clearAndDeallocate();
    }
} // namespace

ZV_FUZZ_TARGET(VdbObjectPacket, run, seeds);
