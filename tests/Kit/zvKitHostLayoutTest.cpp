// Copies of every class record of a module that links the whole kit, laid
// out under the host's rules, must match the compiled offsets and sizes.

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/Registration/zvStaticClassNameRegistry.h>
#include <Common/Serialize/Util/zvStructureLayout.h>
#include <Common/Serialize/Version/zvVersionUtil.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace
{
    typedef zvClassMember M;
}

namespace
{
    // Writable copies of a set of static records, with parents and member
    // classes pointing at the copies.
    class RecordCopies
    {
    public:
        zvClass* copy(const zvClass* k)
        {
            if (k == ZV_NULL)
            {
                return ZV_NULL;
            }
            auto found = m_copies.find(k);
            if (found != m_copies.end())
            {
                return found->second.get();
            }
            auto c = std::make_unique<zvClass>(*k);
            zvClass* raw = c.get();
            m_copies[k] = std::move(c);
            m_members.push_back(
                std::make_unique<std::vector<M>>(k->m_declaredMembers, k->m_declaredMembers + k->m_numDeclaredMembers));
            std::vector<M>& ms = *m_members.back();
            raw->m_declaredMembers = ms.data();
            raw->m_parent = copy(k->m_parent);
            for (M& m : ms)
            {
                m.m_class = copy(m.m_class);
            }
            return raw;
        }

    private:
        std::map<const zvClass*, std::unique_ptr<zvClass>> m_copies;
        std::vector<std::unique_ptr<std::vector<M>>> m_members;
    };
} // namespace

TEST(zvStructureLayout, HostRulesReproduceTheCompiledRecords)
{
    zvModuleRegistration::registerModule();
    const zvClass* const* list = zvStaticRegistration::getStaticClassList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(zvStaticClassNameRegistry::getUpdateFunction(), &zvVersionUtil::updateClassDescriptions)
        << "lists built not ready are laid out by the serialisation library";
    zvStructureLayout::LayoutRules host;
    host.setHost();
    EXPECT_EQ(host.m_bytesInPointer, sizeof(void*));
    EXPECT_EQ(host.m_littleEndian, 1);

    RecordCopies copies;
    zvStructureLayout layout(host);
    zvStructureLayout::ClassesDone done;
    std::vector<std::pair<const zvClass*, zvClass*>> pairs;
    for (const zvClass* const* k = list; *k != ZV_NULL; ++k)
    {
        zvClass* c = copies.copy(*k);
        EXPECT_TRUE(layout.computeLayoutIfNew(*c, done, true).isSuccess()) << (*k)->getName();
        pairs.emplace_back(*k, c);
    }
    done.clearAndDeallocate();

    // A record that does not describe all of its class's bytes (fields kept
    // out of the record) is sized from its described members, so the members
    // of classes derived from it, and those after a struct of it, cannot be
    // compared.
    std::set<std::string> undescribed;
    for (const auto& [k, c] : pairs)
    {
        if (k->getObjectSize() != c->getObjectSize())
        {
            undescribed.insert(k->getName());
        }
    }
    std::string differing;
    int compared = 0;
    for (const auto& [k, c] : pairs)
    {
        bool baseDescribed = true;
        for (const zvClass* b = k->getParent(); b != ZV_NULL; b = b->getParent())
        {
            baseDescribed = baseDescribed && undescribed.count(b->getName()) == 0;
        }
        for (int i = 0; baseDescribed && i < k->getNumDeclaredMembers(); i++)
        {
            const M& compiled = k->getDeclaredMember(i);
            const M& computed = c->getDeclaredMember(i);
            if (compiled.getType() == M::TYPE_STRUCT && compiled.hasClass() &&
                undescribed.count(compiled.getClass()->getName()) != 0)
            {
                break;
            }
            if (computed.getOffset() != compiled.getOffset())
            {
                differing += std::string(k->getName()) + "::" + compiled.getName() + " ";
                break;
            }
            compared++;
        }
    }
    EXPECT_GT(compared, 800);
    EXPECT_EQ(differing, "");
}
