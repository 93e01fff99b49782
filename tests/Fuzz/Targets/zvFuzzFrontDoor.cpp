// The serialisation front door over outside bytes: loadFromBuffer and
// loadOnHeapFromBuffer detect the format of any input and load binary and XML
// tagfiles and binary packfiles of a small family of reflected classes. A
// load that succeeds must hand back contents of a registered class, which
// are walked. Seeds are the family's graph saved in every format.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/TypeInfo/zvReflectionClassRecords.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Base/System/Io/Reader/Memory/zvMemoryStreamReader.h>
#include <Common/Serialize/Data/Dict/zvDataWorldDict.h>
#include <Common/Serialize/Resource/zvResource.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileReader.h>
#include <Common/Serialize/Tagfile/Binary/zvBinaryTagfileWriter.h>
#include <Common/Serialize/Util/zvBuiltinTypeRegistry.h>
#include <Common/Serialize/Util/zvSerializeUtil.h>

#include <Support/zvTestRegistries.h>

#include <cstddef>
#include <cstring>

namespace
{
    struct FdPoint
    {
        zvInt32 m_x;
        zvReal m_y;
    };

    struct FdNode
    {
        zvInt32 m_id;
        zvReal m_weight;
        FdNode* m_next;
        FdNode* m_other;
        zvArray<FdPoint> m_points;
        zvStringPtr m_name;
    };

    extern zvClass s_nodeClass;
    zvClass s_pointClass;
    const zvClassMember s_pointMembers[] = {
        {"x", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FdPoint, m_x)), ZV_NULL},
        {"y", ZV_NULL, ZV_NULL, zvClassMember::TYPE_REAL, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FdPoint, m_y)), ZV_NULL},
    };
    const zvClassMember s_nodeMembers[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FdNode, m_id)), ZV_NULL},
        {"weight", ZV_NULL, ZV_NULL, zvClassMember::TYPE_REAL, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FdNode, m_weight)), ZV_NULL},
        {"next", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         zvUint16(offsetof(FdNode, m_next)), ZV_NULL},
        {"other", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0,
         zvClassMember::NOT_OWNED, zvUint16(offsetof(FdNode, m_other)), ZV_NULL},
        {"points", &s_pointClass, ZV_NULL, zvClassMember::TYPE_ARRAY, zvClassMember::TYPE_STRUCT, 0, 0,
         zvUint16(offsetof(FdNode, m_points)), ZV_NULL},
        {"name", ZV_NULL, ZV_NULL, zvClassMember::TYPE_STRINGPTR, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FdNode, m_name)), ZV_NULL},
    };

    zvClass makeClass(const char* name, int size, const zvClassMember* members, int numMembers)
    {
        zvClass c;
        c.m_name = name;
        c.m_objectSize = size;
        c.m_declaredMembers = members;
        c.m_numDeclaredMembers = numMembers;
        return c;
    }
    zvClass s_nodeClass = makeClass("FdNode", int(sizeof(FdNode)), s_nodeMembers, 6);

    void finishNothing(void*, int) {}
    void cleanupNothing(void*) {}
    /// Loaded arrays and strings know whether they own their storage.
    void cleanupNode(void* p)
    {
        static_cast<FdNode*>(p)->~FdNode();
    }
    const zvTypeInfo s_nodeInfo("FdNode", "!FdNode", finishNothing, cleanupNode, ZV_NULL, int(sizeof(FdNode)));
    const zvTypeInfo s_pointInfo("FdPoint", "!FdPoint", finishNothing, cleanupNothing, ZV_NULL, int(sizeof(FdPoint)));

    /// The registry singletons the front door reads, for one input: the family
    /// and the four reflection records every packfile names; the process's own
    /// come back afterwards, so other targets see what they saw before.
    struct Registries
    {
        Registries()
        {
            s_pointClass = makeClass("FdPoint", int(sizeof(FdPoint)), s_pointMembers, 2);
            m_scope.add(&s_nodeInfo, &s_nodeClass);
            m_scope.add(&s_pointInfo, &s_pointClass);
            for (const zvClass* k : {&zvClassClass, &zvClassMemberClass, &zvClassEnumClass, &zvClassEnumItemClass})
                zvBuiltinTypeRegistry::getInstance().getClassNameRegistry()->registerClass(k);
        }
        zvTest::ScopedTestRegistries m_scope;
    };

    /// Reads what a loaded graph holds, along at most a few hundred links.
    void walk(zvResource* resource)
    {
        if (resource == ZV_NULL)
            return;
        const char* typeName = resource->getContentsTypeName();
        // A file may put either class of the family on top; only a node is walked.
        zvFuzz::require(typeName == ZV_NULL || std::strcmp(typeName, "FdNode") == 0 ||
                            std::strcmp(typeName, "FdPoint") == 0,
                        "the contents are of a class the family registers");
        const FdNode* node = static_cast<const FdNode*>(
            resource->getContentsPointer("FdNode", zvBuiltinTypeRegistry::getInstance().getTypeInfoRegistry()));
        zvInt64 sum = 0;
        for (int i = 0; node != ZV_NULL && i < 300; ++i, node = node->m_next)
        {
            sum += node->m_id;
            for (int p = 0; p < node->m_points.getSize(); ++p)
                sum += node->m_points[p].m_x;
            sum += node->m_name.getLength();
        }
        (void)sum;
        resource->removeReference();
    }

    void run(const std::uint8_t* data, std::size_t size)
    {
        if (size > (1u << 20))
            return;
        Registries registries;
        const int n = int(size);
        zvSerializeUtil::ErrorDetails errors;
        walk(zvSerializeUtil::loadFromBuffer(data, n, &errors));
        zvSerializeUtil::ErrorDetails heapErrors;
        walk(zvSerializeUtil::loadOnHeapFromBuffer(data, n, &heapErrors));
        // Without a record the class-version check is skipped and the patching itself decides.
        walk(zvSerializeUtil::loadOnHeapFromBuffer(data, n, ZV_NULL,
                                                   zvSerializeUtil::LoadOptions(zvSerializeUtil::LOAD_KEEP_UNPATCHED)));
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        Registries registries;
        FdNode nodes[3] = {};
        nodes[0].m_id = 1;
        nodes[0].m_weight = 0.5f;
        nodes[0].m_next = &nodes[1];
        nodes[0].m_other = &nodes[2];
        nodes[0].m_name = "first";
        nodes[0].m_points.pushBack({7, 1.5f});
        nodes[0].m_points.pushBack({-8, 2.5f});
        nodes[1].m_id = 2;
        nodes[1].m_next = &nodes[2];
        nodes[1].m_other = &nodes[1];
        // Live objects own what they point at but through "other": only those links close cycles.
        nodes[2].m_id = 3;
        nodes[2].m_other = &nodes[0];
        auto keep = [&out](const zvArrayStreamWriter::ByteArray& b)
        { out.emplace_back(b.begin(), b.begin() + b.getSize()); };
        for (const zvUint32 bits : {zvUint32(zvSerializeUtil::SAVE_DEFAULT), zvUint32(zvSerializeUtil::SAVE_XML)})
        {
            zvArrayStreamWriter::ByteArray b;
            zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
            zvSerializeUtil::saveTagfile(&nodes[0], s_nodeClass, stream, zvSerializeUtil::SaveOptions(bits));
            stream->removeReference();
            keep(b);
        }
        // Files that store a member as another kind of value than the class has: the loaders must skip it.
        const struct
        {
            const char* m_member;
            const char* m_type;
        } retyped[] = {{"next", "i"}, {"points", "i"}, {"name", "[]i"}, {"other", "r"}};
        for (const auto& r : retyped)
        {
            zvDataWorldDict* world = new zvDataWorldDict();
            zvMemoryStreamReader reader(out[0].data(), int(out[0].size()), zvMemoryStreamReader::MEMORY_INPLACE);
            zvBinaryTagfileReader tagfile;
            zvDataObject top(tagfile.load(&reader, *world));
            if (!top.isNull())
            {
                top.getImplementation()->removeExternalReference();
                zvDataClass node(world->findClass("FdNode"));
                world->removeClassMember(node, r.m_member);
                world->addClassMemberByExpression(node, r.m_member, r.m_type, ZV_NULL, ZV_NULL);
                zvDataObject contents = world->getContents();
                if (r.m_type[0] == 'i')
                    contents[r.m_member].setInt(0xde);
                else if (r.m_type[0] == 'r')
                    contents[r.m_member].setReal(2.5f);
                else
                    contents[r.m_member].asArray().setSize(2);
                zvArrayStreamWriter::ByteArray b;
                zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
                zvBinaryTagfileWriter writer;
                writer.save(world->getContents(), stream, ZV_NULL, zvTagfileWriter::Options());
                stream->removeReference();
                keep(b);
            }
            top = zvDataObject();
            world->removeReference();
        }
        for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
        {
            zvArrayStreamWriter::ByteArray b;
            zvArrayStreamWriter* stream = new zvArrayStreamWriter(&b, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            options.m_writeClassMetadata = false;
            options.m_layout.m_littleEndian = zvUint8(bigEndian ? 0 : 1);
            zvSerializeUtil::savePackfile(&nodes[0], s_nodeClass, stream, options);
            stream->removeReference();
            keep(b);
        }
    }
} // namespace

ZV_FUZZ_TARGET(frontDoor, run, seeds);
