// The binary packfile loaders over outside bytes: copied to a 16-byte aligned
// buffer of exactly the input's size, then validated, loaded into a separate
// buffer and loaded in place. Seeds are packfiles the writer made of a small
// graph of reflected nodes. A file the verifying pass accepts must load with
// every address it hands out inside the buffer, and the fused verifying load
// must accept the same files, leaving a refused one's bytes as they were.

#include "../zvFuzzTarget.h"

#include <Common/Base/Reflection/Registry/zvDynamicClassNameRegistry.h>
#include <Common/Base/Reflection/Registry/zvTypeInfoRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Io/Writer/Array/zvArrayStreamWriter.h>
#include <Common/Serialize/Packfile/Binary/zvBinaryPackfileWriter.h>
#include <Common/Serialize/Packfile/Binary/zvNativePackfileUtils.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
    // The integer and two pointers to its own type let a saved graph hold plain data, shared
    // targets, cycles and null links. The size and member offsets are copied into s_nodeMembers
    // and makeNodeClass, so a new field has to be described there too.
    struct FuzzNode
    {
        zvInt32 m_id;
        FuzzNode* m_next;
        FuzzNode* m_other;
    };

    // Declared ahead because the pointer rows below take this object's address, while the object
    // in turn points to their table.
    extern zvClass s_nodeClass;
    const zvClassMember s_nodeMembers[] = {
        {"id", ZV_NULL, ZV_NULL, zvClassMember::TYPE_INT32, zvClassMember::TYPE_VOID, 0, 0,
         zvUint16(offsetof(FuzzNode, m_id)), ZV_NULL},
        {"next", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         zvUint16(offsetof(FuzzNode, m_next)), ZV_NULL},
        {"other", &s_nodeClass, ZV_NULL, zvClassMember::TYPE_POINTER, zvClassMember::TYPE_STRUCT, 0, 0,
         zvUint16(offsetof(FuzzNode, m_other)), ZV_NULL},
    };

    // The member count is written by hand and has to equal the number of rows in s_nodeMembers.
    zvClass makeNodeClass()
    {
        zvClass c;
        c.m_name = "FuzzNode";
        c.m_objectSize = int(sizeof(FuzzNode));
        c.m_declaredMembers = s_nodeMembers;
        c.m_numDeclaredMembers = 3;
        return c;
    }
    zvClass s_nodeClass = makeNodeClass();

    // Finished nodes less cleaned-up nodes. It is static, so an imbalance would carry into the
    // next input; run therefore requires zero at its end.
    int s_live = 0;
    void finishNode(void*, int)
    {
        ++s_live;
    }
    void cleanupNode(void*)
    {
        --s_live;
    }
    // Ties the two counting hooks to the same type name that makeNodeClass gives the class, so
    // that loads given registry() move s_live.
    const zvTypeInfo s_nodeInfo("FuzzNode", "!FuzzNode", finishNode, cleanupNode, ZV_NULL, int(sizeof(FuzzNode)));

    // Built on the first call and kept for the rest of the process, so many inputs share one
    // registry.
    const zvTypeInfoRegistry& registry()
    {
        static zvTypeInfoRegistry* s_registry = []
        {
            zvTypeInfoRegistry* r = new zvTypeInfoRegistry();
            r->registerTypeInfo(&s_nodeInfo);
            return r;
        }();
        return *s_registry;
    }

    // Same build-once pattern, but for class descriptions: the verifying calls take this registry,
    // plain loads take registry(), and the fused load takes both.
    const zvClassNameRegistry& classes()
    {
        static zvDynamicClassNameRegistry* s_classes = []
        {
            zvDynamicClassNameRegistry* r = new zvDynamicClassNameRegistry();
            r->registerClass(&s_nodeClass);
            return r;
        }();
        return *s_classes;
    }

    /// A 16-byte aligned copy of n bytes (zeros without data).
    struct Aligned
    {
        // The 16 spare bytes let m_begin move forward by up to 15 and still have n bytes behind
        // it. The vector starts zeroed, which is what a caller without data gets.
        explicit Aligned(const void* data, std::size_t n) : m_storage(n + 16)
        {
            // Distance to the next multiple of 16. An address with remainder 5 moves by 11; one
            // with remainder 0 gives 16, which the outer mask turns back to 0.
            m_begin = m_storage.data() + ((16 - (zvUlong(m_storage.data()) & 15)) & 15);
            if (data != ZV_NULL && n > 0)
            {
                std::memcpy(m_begin, data, n);
            }
        }
        std::vector<char> m_storage;
        // Points into this object's own m_storage, so a copied Aligned would still point into the
        // source.
        char* m_begin;
    };

    // Each block below takes fresh copies of the input, because a load in place works inside the
    // buffer it is given and its changes must not reach the next block.
    void run(const std::uint8_t* data, std::size_t size)
    {
        // Inputs above 1048576 bytes are skipped, which also keeps the conversion to int below
        // exact.
        if (size > (1u << 20))
        {
            return;
        }
        const int n = int(size);
        const zvTypeInfoRegistry& types = registry();
        {
            Aligned in(data, size);
            // This call is not told the size, so inputs shorter than 64 bytes are passed as null.
            // The result is ignored: the call only has to return.
            zvNativePackfileUtils::validatePackfileHeader(n >= 64 ? in.m_begin : ZV_NULL, ZV_NULL);
            zvNativePackfileUtils::getContentsClassName(in.m_begin, n);
            // The size is worked out from the input's own bytes and can be anything, so only
            // values above 0 and below 8388608 lead to an allocation.
            const int need = zvNativePackfileUtils::getRequiredBufferSize(in.m_begin, n);
            if (need > 0 && need < (8 << 20))
            {
                Aligned out(ZV_NULL, std::size_t(need));
                if (zvNativePackfileUtils::load(in.m_begin, n, out.m_begin, need, &types) != ZV_NULL)
                {
                    zvArray<zvResource::Export> exps;
                    zvArray<zvResource::Import> imps;
                    zvNativePackfileUtils::getImportsExports(out.m_begin, exps, imps);
                    // Each successful load is paired with an unload; without it the nodes counted
                    // by finishNode would still be in s_live at the final check.
                    zvNativePackfileUtils::unload(out.m_begin, need);
                }
            }
        }
        {
            Aligned in(data, size);
            if (zvNativePackfileUtils::loadInPlace(in.m_begin, n, &types) != ZV_NULL)
            {
                zvArray<zvResource::Export> exps;
                zvArray<zvResource::Import> imps;
                zvNativePackfileUtils::getImportsExportsInPlace(in.m_begin, exps, imps);
                zvNativePackfileUtils::unloadInPlace(in.m_begin, n);
            }
        }
        {
            Aligned in(data, size);
            Aligned fused(data, size);
            // The verdict comes from one copy and the fused load works on another, so neither can
            // influence the other. The first copy is kept for the plain load further down.
            const bool verified = zvNativePackfileUtils::verifyPackfile(in.m_begin, n, &classes()) == ZV_SUCCESS;
            const bool loaded =
                zvNativePackfileUtils::verifyAndLoadInPlace(fused.m_begin, n, &classes(), &types) != ZV_NULL;
            // Equality is needed both ways: the fused load may be neither stricter nor more
            // lenient than the separate pass.
            zvFuzz::require(loaded == verified, "the fused walk accepts what the verifying pass accepts");
            if (loaded)
            {
                zvNativePackfileUtils::unloadInPlace(fused.m_begin, n);
            }
            else
            {
                // An empty input is settled by the size test, so memcmp is not handed a data
                // pointer that may be null.
                zvFuzz::require(size == 0 || std::memcmp(fused.m_begin, data, size) == 0,
                                "a refused fused load leaves the bytes");
            }
            if (verified)
            {
                // Loads the very buffer the verifying pass has read, so that pass must also have
                // left it loadable.
                const FuzzNode* node =
                    static_cast<const FuzzNode*>(zvNativePackfileUtils::loadInPlace(in.m_begin, n, &types));
                zvFuzz::require(node != ZV_NULL, "a verified packfile loads");
                // Null counts as inside, since a link may be empty. Otherwise the whole node has
                // to fit: comparing p + 1 with the end refuses a node that starts in the buffer
                // but runs past it.
                const auto inside = [&in, n](const FuzzNode* p)
                {
                    return p == ZV_NULL || (reinterpret_cast<const char*>(p) >= in.m_begin &&
                                            reinterpret_cast<const char*>(p + 1) <= in.m_begin + n);
                };
                // The links may form a ring, as they do in the seeds, so the walk stops after 64
                // nodes. Inside the loop the node itself is tested before its links are read, and
                // m_next is tested before the loop steps to it.
                for (int step = 0; node != ZV_NULL && step < 64; ++step, node = node->m_next)
                {
                    zvFuzz::require(inside(node) && inside(node->m_next) && inside(node->m_other),
                                    "a verified load hands out addresses inside its buffer");
                }
                zvNativePackfileUtils::unloadInPlace(in.m_begin, n);
            }
        }
        // Runs after the blocks above have unloaded what they loaded, so a missed or repeated
        // cleanup shows as a nonzero count.
        zvFuzz::require(s_live == 0, "every finished object is cleaned up once");
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        FuzzNode nodes[3] = {};
        // The next links form the ring 0, 1, 2, 0. The other links cover a shared target (0 to 2),
        // a self reference (1 to 1) and a null (2).
        nodes[0] = {1, &nodes[1], &nodes[2]};
        nodes[1] = {2, &nodes[2], &nodes[1]};
        nodes[2] = {3, &nodes[0], ZV_NULL};
        // Two packfiles of the same graph: the first has contents only, the second also exports
        // the middle node by name.
        for (int exported = 0; exported < 2; ++exported)
        {
            zvArrayStreamWriter::ByteArray buf;
            zvArrayStreamWriter* stream = new zvArrayStreamWriter(&buf, zvArrayStreamWriter::ARRAY_BORROW);
            zvPackfileWriter::Options options;
            options.m_writeClassMetadata = false;
            zvBinaryPackfileWriter* writer = new zvBinaryPackfileWriter(options);
            writer->setContents(&nodes[0], s_nodeClass);
            if (exported)
            {
                writer->addExport(&nodes[1], "second");
            }
            writer->save(stream, options);
            writer->removeReference();
            stream->removeReference();
            // The stream only borrowed buf, so the bytes are still there after both references are
            // dropped.
            out.emplace_back(buf.begin(), buf.begin() + buf.getSize());
        }
    }
} // namespace

ZV_FUZZ_TARGET(packfile, run, seeds);
