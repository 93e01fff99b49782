/*
 * Turns random data objects into native memory, both as a live resource and as packfile data, and
 * checks that reading that memory back gives the same content as the source. For each fixed seed
 * the test has the builders fill objects through the fixture's dictionary world and hands them to
 * check, which converts, views and compares. The builders share one generator per seed, so an
 * added or moved draw changes everything that seed produces afterwards.
 */
#include <Common/Serialize/Data/Native/zvDataWorldNative.h>
#include <Common/Serialize/Data/Util/zvDataObjectUtil.h>
#include <Common/Serialize/Resource/zvResource.h>

#include <Support/zvDataWorldCompare.h>
#include <Support/zvTestSupport.h>

#include "zvConversionFixture.h"

#include <random>
#include <string>
#include <vector>

using namespace zvCvTest;

namespace
{
    class DifferentialTest : public ConversionTest
    {
    protected:
        /// A chain of nodes, so every node is owned, with random extra owning
        /// edges (backwards too when cycles are allowed), random weak edges and
        /// shared plain targets.
        zvDataObject randomNodes(std::mt19937& rng, bool cycles)
        {
            const int n = 2 + int(rng() % 12);
            std::vector<zvDataObject> nodes;
            std::vector<zvDataObject> plains;
            for (int i = 0; i < n; i++)
            {
                nodes.push_back(make("zvCvNode"));
                nodes.back()["value"].setInt(zvInt32(rng()));
            }
            // The bound is drawn anew on each pass. It is at least 1, so the first pass runs and
            // plains is never empty when its size serves as a divisor below; it is at most 3,
            // which caps the count at three.
            for (int i = 0; i < 1 + int(rng() % 3); i++)
            {
                plains.push_back(make("zvCvPlain"));
                plains.back()["a"].setInt(zvInt32(rng()));
            }
            for (int i = 0; i < n; i++)
            {
                if (i + 1 < n)
                {
                    nodes[i]["next"].setObject(nodes[i + 1]);
                }
                // Without cycles, owning edges run forward only: with n = 5 and i = 2, lo is 3 and
                // the target is node 3 or 4. For the last node lo equals n, and the lo < n test
                // keeps the modulo from dividing by zero.
                const int lo = cycles ? 0 : i + 1;
                if (lo < n && rng() % 2)
                {
                    nodes[i]["other"].setObject(nodes[lo + int(rng() % unsigned(n - lo))]);
                }
                if (rng() % 2)
                {
                    nodes[i]["weak"].setObject(nodes[rng() % unsigned(n)]);
                }
                if (rng() % 2)
                {
                    nodes[i]["plain"].setObject(plains[rng() % plains.size()]);
                }
            }
            return nodes[0];
        }

        zvDataObject randomMembers(std::mt19937& rng)
        {
            zvDataObject obj = make("zvCvMembers");
            // Multiples of 0.5 from -16 to 15.5 need at most five significant bits, so narrowing
            // to a half does not round them.
            obj["half"].setReal(0.5f * zvReal(int(rng() % 64) - 32));
            obj["flag"].setInt(int(rng() % 2));
            if (rng() % 2)
            {
                obj["name"].setString(std::to_string(rng()).c_str());
            }
            zvDataArray ints = arrayOf(obj, "ints", int(rng() % 9));
            for (int i = 0; i < ints.getSize(); i++)
            {
                ints[i].setInt(zvInt32(rng()));
            }
            obj["withDefault"].setInt(zvInt32(rng()));
            zvDataObject inner = obj["inner"].asObject();
            inner["p"].setInt(zvInt32(rng()));
            inner["q"].setInt(zvInt32(rng()));
            zvDataArray fixed = obj["fixed"].asArray();
            for (int i = 0; i < fixed.getSize(); i++)
            {
                fixed[i].setInt(zvInt32(rng()));
            }
            // The shift spreads a 32-bit draw over as many as 52 bits, so a conversion that kept
            // just the low 32 would lose part of it.
            obj["wide"].setInt64(zvInt64(rng()) << 20);
            zvDataArray inners = arrayOf(obj, "inners", int(rng() % 4));
            for (int i = 0; i < inners.getSize(); i++)
            {
                zvDataObject row = inners[i].asObject();
                row["p"].setInt(zvInt32(rng()));
                row["q"].setInt(zvInt32(rng()));
            }
            return obj;
        }

        zvDataObject randomRel(std::mt19937& rng)
        {
            zvDataObject obj = make("zvCvRel");
            obj["a"].setInt(zvInt32(rng()));
            obj["c"].setInt(zvInt32(rng()));
            zvDataArray r16 = arrayOf(obj, "r16", int(rng() % 20));
            for (int i = 0; i < r16.getSize(); i++)
            {
                r16[i].setInt(zvInt16(rng()));
            }
            zvDataArray rr = arrayOf(obj, "rr", int(rng() % 20));
            for (int i = 0; i < rr.getSize(); i++)
            {
                rr[i].setReal(zvReal(int(rng() % 1000)) * 0.25f);
            }
            return obj;
        }

        /// Converts in one mode and compares a native view of the result with the source.
        void check(const zvDataObject& src, bool live)
        {
            zvResource* res =
                live ? static_cast<zvResource*>(zvDataObjectUtil::toObjectResource(src, classes(), types()))
                     : zvDataObjectUtil::toPackfileData(src, classes());
            ASSERT_NE(ZV_NULL, res);
            void* top = res->getContentsPointer(ZV_NULL, types());
            ASSERT_NE(ZV_NULL, top);
            const zvClass* klass = classes()->getClassByName(res->getContentsTypeName());
            ASSERT_NE(ZV_NULL, klass);
            zvDataWorldNative* view = new zvDataWorldNative();
            view->setContents(top, *klass);
            {
                zvTest::DataWorldComparer compare;
                EXPECT_EQ("", compare.compareObjects(src, view->getContents()));
            }
            // The view points into memory held by the resource, so it is released first; the scope
            // above has already ended the comparer.
            view->removeReference();
            res->removeReference();
        }
    };
} // namespace

TEST_F(DifferentialTest, RandomGraphsSurviveBothModes)
{
    for (unsigned seed = 1; seed <= 40; seed++)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const bool cycles = seed % 2 == 0;
        const zvDataObject nodes = randomNodes(rng, cycles);
        // Live nodes are counted and let go of their owning pointers when destroyed, so a ring of
        // them would keep itself alive. Graphs from even seeds may hold such rings and are
        // converted as packfile data only.
        if (!cycles)
        {
            check(nodes, true);
        }
        check(nodes, false);
        const zvDataObject members = randomMembers(rng);
        check(members, true);
        check(members, false);
        const zvDataObject rel = randomRel(rng);
        check(rel, true);
        check(rel, false);
    }
}
