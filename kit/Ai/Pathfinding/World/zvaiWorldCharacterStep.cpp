#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceProperties.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiAvoidanceSolverUtils.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringFilter.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiObstacleCollector.h>
#include <Ai/Pathfinding/Character/Utilities/zvaiCharacterUtil.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>
#include <Ai/Pathfinding/Common/zvaiReferenceFrame.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/World/zvaiWorldCharacterStepStages.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Common/Base/Thread/Pool/zvThreadPool.h>
#include <Common/Base/Thread/Spin/zvSpinWait.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

namespace
{
    using zvaiCharacterStepStages::Inputs;
    using zvaiCharacterStepStages::Records;

    bool isAngular(const zvaiAvoidanceProperties* properties)
    {
        return properties != ZV_NULL && properties->m_movementProperties.m_kinematicConstraintType ==
                                            zvaiMovementProperties::CONSTRAINTS_LINEAR_AND_ANGULAR;
    }

    /// The step writes into the characters it was handed; the inputs only name them.
    zvaiCharacter& mutableCharacter(const zvaiLocalSteeringInput& input)
    {
        return const_cast<zvaiCharacter&>(*input.m_character);
    }

    struct PointerLess
    {
        bool operator()(const zvaiCharacter* a, const zvaiCharacter* b) const { return zvUlong(a) < zvUlong(b); }
    };

    /// Whether a character occurs twice in the array; true also when the table is refused, which
    /// leaves the answer to the sorted check.
    bool mayRepeat(const zvArrayBase<zvaiCharacter*>& characters)
    {
        const int n = characters.getSize();
        int slots = 16;
        while (slots < 2 * n)
        {
            slots *= 2;
        }
        zvArray<const zvaiCharacter*, zvContainerTempAllocator> table;
        if (table.reserveExactly(slots).isFailure())
        {
            return true;
        }
        table.setSize(slots);
        for (const zvaiCharacter*& slot : table)
        {
            slot = ZV_NULL;
        }
        const int shift = 64 - std::countr_zero(zvUint64(slots));
        bool repeated = false;
        for (int i = 0; i < n && !repeated; ++i)
        {
            const zvaiCharacter* c = characters[i];
            // A null entry cannot be told from an empty slot: the sorted check takes it.
            repeated = c == ZV_NULL;
            int at = int((zvUint64(zvUlong(c)) * 0x9E3779B97F4A7C15ull) >> shift);
            while (!repeated && table[at] != ZV_NULL)
            {
                repeated = table[at] == c;
                at = (at + 1) & (slots - 1);
            }
            table[at] = c;
        }
        table.clearAndDeallocate();
        return repeated;
    }

    /// The character array must hold exactly the behaviours' characters, each once.
    void checkCharacterSets(const zvArrayBase<zvaiCharacter*>& characters, const zvArrayBase<zvaiBehavior*>& behaviors)
    {
        zvArray<zvaiCharacter*> driven;
        driven.reserve(2 * characters.getSize());
        for (int b = 0; b < behaviors.getSize(); ++b)
        {
            behaviors[b]->getCharacters(driven);
        }
        // The behaviours usually list the characters in the array's order: then the sets agree
        // unless a character repeats, which a table finds without sorting either array.
        bool sameOrder = driven.getSize() == characters.getSize();
        for (int i = 0; i < driven.getSize() && sameOrder; ++i)
        {
            sameOrder = driven[i] == characters[i];
        }
        if (sameOrder && !mayRepeat(characters))
        {
            driven.clearAndDeallocate();
            return;
        }
        zvArray<zvaiCharacter*> sorted;
        sorted.reserve(characters.getSize());
        for (int i = 0; i < characters.getSize(); ++i)
        {
            sorted.pushBack(characters[i]);
        }
        zvAlgorithm::sort(sorted.begin(), sorted.getSize(), PointerLess());
        zvAlgorithm::sort(driven.begin(), driven.getSize(), PointerLess());
        ZV_ASSERT(0x1A71752F, sorted.getSize() == driven.getSize(),
                  "Mismatch in zvaiCharacter array and zvaiBehavior array: different numbers of characters.");
        for (int j = 0; j < sorted.getSize(); ++j)
        {
            ZV_ASSERT(0x3CDB82A9, j >= driven.getSize() || driven[j] == sorted[j],
                      "Mismatch in zvaiCharacter array and zvaiBehavior array: different characters.");
            ZV_ASSERT(0x3BDE3E79, j == 0 || sorted[j] != sorted[j - 1], "Duplicate characters.");
        }
        driven.clearAndDeallocate();
        sorted.clearAndDeallocate();
    }

    /// Whether the pair's velocities are equal within a few ulps of the faster one's speed limit.
    bool sameVelocity(const zvaiCharacter& a, const zvaiCharacter& b)
    {
        const zvReal maxA =
            a.getAvoidanceProperties() ? a.getAvoidanceProperties()->m_movementProperties.m_maxVelocity : 0.0f;
        const zvReal maxB =
            b.getAvoidanceProperties() ? b.getAvoidanceProperties()->m_movementProperties.m_maxVelocity : 0.0f;
        const zvReal tolerance = 4.0f * 1.1920929e-7f * zvMax2(maxA, maxB);
        const zvVector4f& va = a.getLinearVelocity();
        const zvVector4f& vb = b.getLinearVelocity();
        return std::fabs(va.getComponent<0>() - vb.getComponent<0>()) <= tolerance &&
               std::fabs(va.getComponent<1>() - vb.getComponent<1>()) <= tolerance &&
               std::fabs(va.getComponent<2>() - vb.getComponent<2>()) <= tolerance;
    }

    /// The most the step can change the character's velocity: within its movement limits when the
    /// step applies them to a linear-only character, else to anything up to the larger of its top
    /// and desired speeds.
    zvReal maxVelocityChange(const zvaiLocalSteeringInput& input, zvReal timestep)
    {
        static const zvaiMovementProperties s_defaults;
        const zvaiAvoidanceProperties* properties = input.m_character->getAvoidanceProperties();
        const zvaiMovementProperties& movement = properties != ZV_NULL ? properties->m_movementProperties : s_defaults;
        const zvReal speed = input.m_character->getLinearVelocity().length<3>().getReal();
        const zvReal top = zvMax2(movement.m_maxVelocity, input.m_desiredVelocity.length<3>().getReal());
        const zvReal anyChange = top + speed;
        if (input.m_applyKinematicConstraints &&
            movement.m_kinematicConstraintType == zvaiMovementProperties::CONSTRAINTS_LINEAR_ONLY &&
            speed <= movement.m_maxVelocity)
        {
            return zvMin2(anyChange, zvMax2(movement.m_maxAcceleration, movement.m_maxDeceleration) * timestep);
        }
        return anyChange;
    }

    /// Whether the two bodies touch now or can by the end of the step. A pair moving with the same
    /// velocity stays apart only while neither changes it: two that stand side by side and set off
    /// towards each other's place, each not seeing the other, walk into each other.
    bool inStepReach(const zvaiLocalSteeringInput& a, const zvaiLocalSteeringInput& b, zvReal timestep)
    {
        zvVector4f d;
        d.setSub(a.m_character->getPosition(), b.m_character->getPosition());
        const zvReal reach = a.m_character->getRadius() + b.m_character->getRadius() +
                             (maxVelocityChange(a, timestep) + maxVelocityChange(b, timestep)) * timestep;
        return d.lengthSquared<3>().getReal() <= reach * reach;
    }

    bool samePosition(const zvaiCharacter& a, const zvaiCharacter& b)
    {
        const zvVector4f& pa = a.getPosition();
        const zvVector4f& pb = b.getPosition();
        return pa.getComponent<0>() == pb.getComponent<0>() && pa.getComponent<1>() == pb.getComponent<1>() &&
               pa.getComponent<2>() == pb.getComponent<2>();
    }

    bool seesCharacter(const zvaiCharacter& character, const zvaiCharacter& other)
    {
        const zvaiLocalSteeringFilter* filter = character.getSteeringFilter();
        return filter == ZV_NULL || filter->isCharacterEnabled(&character, &other);
    }

    /// Something found for the character of input m_record, in the order the sweep found it.
    template <typename T> struct Found
    {
        int m_record;
        T m_item;
    };

    /// Writes the fields into the slot: a record built aside and copied in as one 16-byte load
    /// right after its two narrower stores stalls on every pair the sweep finds. Sets refused
    /// when the list could not grow.
    template <typename T> ZV_FORCE_INLINE void addFound(zvArray<Found<T>>& found, int record, T item, bool& refused)
    {
        if (found.getSize() < found.getCapacity())
        {
            Found<T>& slot = *found.expandByUnchecked(1);
            slot.m_record = record;
            slot.m_item = item;
        }
        else
        {
            const int before = found.getSize();
            found.pushBack({record, item});
            refused |= found.getSize() == before;
        }
    }

    void addGenerator(const zvaiCharacter& character, int record, const zvaiObstacleGenerator* generator,
                      zvArray<Found<const zvaiObstacleGenerator*>>& found, bool& refused)
    {
        const zvaiLocalSteeringFilter* filter = character.getSteeringFilter();
        if (filter == ZV_NULL || filter->isObstacleGeneratorEnabled(&character, generator))
        {
            addFound(found, record, generator, refused);
        }
    }

    /// What one range of the sweep's boxes found, in sweep order.
    struct SweepRange
    {
        zvArray<zvKeyPair> m_pairs;
        zvArray<Found<const zvaiCharacter*>> m_characters;
        zvArray<Found<const zvaiObstacleGenerator*>> m_generators;
        bool m_refused = false;
    };

    /// The most ranges the neighbour sweep is cut into.
    constexpr int s_maxSweepRanges = 32;

    /// One kind of find joined into one buffer, each record's slice holding its finds in range
    /// order, and in the order found within a range: one allocation for the whole step instead of
    /// a growing list per character.
    template <typename T> struct Join
    {
        zvArray<Found<T>> SweepRange::*m_found;
        zvArray<T> zvaiWorld::CharacterStepRecord::*m_list;
        zvArray<T>* m_buffer;
        /// Per range, one row of a count per record; after the prefix items, the record's first
        /// slot for that range's finds, from its chunk's start, which the writes move on. A last
        /// row holds each record's first slot.
        zvArray<int> m_counts;
        /// Finds in each chunk of records.
        int m_chunkTotals[s_maxSweepRanges];
    };

    /// The neighbour sweep over sorted boxes, cut into ranges of the boxes that start a scan:
    /// each range's pairs and finds depend on the range alone, so the ranges may run on any
    /// thread and, joined in range order, give the one-range lists. The join runs as items too,
    /// in stages: counting each range's finds per record, then per chunk of records the slots
    /// each range's finds take, then each range writing its finds into them and each chunk
    /// handing its records their slices. An item of a stage waits for every item of the stages
    /// before it, which were all taken before it and wait for nothing later: whichever threads
    /// take the items, and however few, every item runs and the lists are those of one thread.
    struct NeighborSweep
    {
        static constexpr int MIN_BOXES_TO_SHARE = zvaiCharacterStepStages::MIN_BOXES_TO_SHARE_SWEEP;
        /// Each range takes lists of its own: ranges of 32 boxes measured slower than of 128.
        static constexpr int BOXES_PER_RANGE = 128;
        static constexpr int MAX_RANGES = s_maxSweepRanges;

        const zvaiWorld* m_world;
        zvReal m_timestep;
        const Inputs* m_inputs;
        Records* m_records;
        const zv1AxisSweep::AabbInt* m_boxes;
        int m_numBoxes;
        int m_numRanges;
        /// Records are joined in chunks of this many, as many chunks as ranges.
        int m_chunkSize;
        SweepRange m_ranges[MAX_RANGES];
        Join<const zvaiCharacter*> m_characters;
        Join<const zvaiObstacleGenerator*> m_generators;
        std::atomic<int> m_numSwept{0};
        /// The thread that steps; the buffers are its to allocate.
        std::thread::id m_caller;
        /// Set once the buffers have their room or were refused.
        std::atomic<int> m_joinReady{0};
        std::atomic<bool> m_refused{false};
        std::atomic<int> m_numCounted{0};

        int numItems() const { return 4 * m_numRanges; }
        int chunkBegin(int c) const { return zvMin2(m_inputs->getSize(), c * m_chunkSize); }

        static void run(void* context, int item) { static_cast<NeighborSweep*>(context)->runItem(item); }

        static void waitFor(const std::atomic<int>& counter, int value)
        {
            const auto reached = [&counter, value] { return counter.load(std::memory_order_acquire) >= value; };
            while (!zvSpinWait::spinUntil(reached))
            {
                std::this_thread::yield();
            }
        }

        void runItem(int item)
        {
            const int r = m_numRanges;
            if (item < r)
            {
                sweep(item);
                countFinds(item, m_characters);
                countFinds(item, m_generators);
                m_numSwept.fetch_add(1, std::memory_order_release);
                return;
            }
            waitForRoom();
            const bool refused = m_refused.load(std::memory_order_relaxed);
            if (item < 2 * r)
            {
                if (!refused)
                {
                    placeChunk(item - r, m_characters);
                    placeChunk(item - r, m_generators);
                }
                m_numCounted.fetch_add(1, std::memory_order_release);
                return;
            }
            waitFor(m_numCounted, r);
            if (refused)
            {
                return;
            }
            if (item < 3 * r)
            {
                writeFinds(item - 2 * r, m_characters);
                writeFinds(item - 2 * r, m_generators);
            }
            else
            {
                const int c = item - 3 * r;
                handOut(c, m_characters);
                handOut(c, m_generators);
                for (int i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
                {
                    const zvaiLocalSteeringInput& input = (*m_inputs)[i];
                    if (input.m_enableLocalSteering)
                    {
                        mutableCharacter(input).updateAdaptiveRange((*m_records)[i].m_nearbyCharacters.getSize());
                    }
                }
            }
        }

        template <typename T> void countFinds(int r, Join<T>& join)
        {
            const int n = m_inputs->getSize();
            int* counts = join.m_counts.begin() + zvInt64(r) * n;
            for (int i = 0; i < n; ++i)
            {
                counts[i] = 0;
            }
            for (const Found<T>& f : m_ranges[r].*join.m_found)
            {
                ++counts[f.m_record];
            }
        }

        /// The buffers' room, or the refusal, on the calling thread: its allocator is the step's.
        /// Once every range is swept; the calling thread makes it while it waits, in an item of
        /// its own or for the items of the others.
        void makeRoomOnce()
        {
            if (m_joinReady.load(std::memory_order_relaxed) == 0 &&
                m_numSwept.load(std::memory_order_acquire) == m_numRanges)
            {
                makeRoom();
                m_joinReady.store(1, std::memory_order_release);
            }
        }

        static void whileWaiting(void* context) { static_cast<NeighborSweep*>(context)->makeRoomOnce(); }

        void waitForRoom()
        {
            const bool caller = std::this_thread::get_id() == m_caller;
            const auto ready = [this, caller]
            {
                if (caller)
                {
                    makeRoomOnce();
                }
                return m_joinReady.load(std::memory_order_acquire) != 0;
            };
            while (!zvSpinWait::spinUntil(ready))
            {
                std::this_thread::yield();
            }
        }

        void makeRoom()
        {
            bool refused = false;
            int characters = 0;
            int generators = 0;
            for (int r = 0; r < m_numRanges; ++r)
            {
                refused |= m_ranges[r].m_refused;
                characters += m_ranges[r].m_characters.getSize();
                generators += m_ranges[r].m_generators.getSize();
            }
            refused = refused || m_characters.m_buffer->reserveExactly(characters).isFailure() ||
                      m_generators.m_buffer->reserveExactly(generators).isFailure();
            if (!refused)
            {
                m_characters.m_buffer->setSize(characters);
                m_generators.m_buffer->setSize(generators);
            }
            m_refused.store(refused, std::memory_order_relaxed);
        }

        /// The chunk's records' slots, range by range, from the chunk's start.
        template <typename T> void placeChunk(int c, Join<T>& join)
        {
            const int n = m_inputs->getSize();
            const int r = m_numRanges;
            int* counts = join.m_counts.begin();
            int at = 0;
            for (int i = chunkBegin(c); i < chunkBegin(c + 1); ++i)
            {
                counts[zvInt64(r) * n + i] = at;
                for (int k = 0; k < r; ++k)
                {
                    const int count = counts[zvInt64(k) * n + i];
                    counts[zvInt64(k) * n + i] = at;
                    at += count;
                }
            }
            join.m_chunkTotals[c] = at;
        }

        template <typename T> int chunkStart(int c, const Join<T>& join) const
        {
            int start = 0;
            for (int k = 0; k < c; ++k)
            {
                start += join.m_chunkTotals[k];
            }
            return start;
        }

        template <typename T> void writeFinds(int r, Join<T>& join)
        {
            const int n = m_inputs->getSize();
            int starts[MAX_RANGES];
            for (int c = 0, start = 0; c < m_numRanges; start += join.m_chunkTotals[c], ++c)
            {
                starts[c] = start;
            }
            int* slots = join.m_counts.begin() + zvInt64(r) * n;
            T* buffer = join.m_buffer->begin();
            for (const Found<T>& f : m_ranges[r].*join.m_found)
            {
                buffer[starts[f.m_record / m_chunkSize] + slots[f.m_record]++] = f.m_item;
            }
        }

        /// Each record of the chunk its slice: from its first range's slot to the next record's.
        template <typename T> void handOut(int c, Join<T>& join)
        {
            const int start = chunkStart(c, join);
            const int* first = join.m_counts.begin() + zvInt64(m_numRanges) * m_inputs->getSize();
            const int end = chunkBegin(c + 1);
            T* buffer = join.m_buffer->begin();
            for (int i = chunkBegin(c); i < end; ++i)
            {
                const int begin = first[i];
                const int next = i + 1 < end ? first[i + 1] : join.m_chunkTotals[c];
                if (next > begin)
                {
                    ((*m_records)[i].*join.m_list).setDataUserFree(buffer + start + begin, next - begin, next - begin);
                }
            }
        }

        void sweep(int r)
        {
            SweepRange& range = m_ranges[r];
            const int begin = int(zvInt64(m_numBoxes) * r / m_numRanges);
            const int end = int(zvInt64(m_numBoxes) * (r + 1) / m_numRanges);
            range.m_refused = zv1AxisSweep::collideAARange(m_boxes, m_numBoxes, begin, end, range.m_pairs).isFailure();
            const Inputs& inputs = *m_inputs;
            const zvaiWorld& world = *m_world;
            const int n = inputs.getSize();
            zvArray<Found<const zvaiCharacter*>>& characters = range.m_characters;
            zvArray<Found<const zvaiObstacleGenerator*>>& generators = range.m_generators;
            bool refused = range.m_refused || characters.reserve(2 * range.m_pairs.getSize()).isFailure();
            for (const zvKeyPair& pair : range.m_pairs)
            {
                const int a = int(pair.m_keyA);
                const int b = int(pair.m_keyB);
                if (a < n && b < n)
                {
                    const zvaiCharacter& ca = *inputs[a].m_character;
                    const zvaiCharacter& cb = *inputs[b].m_character;
                    if (sameVelocity(ca, cb) && !inStepReach(inputs[a], inputs[b], m_timestep))
                    {
                        continue;
                    }
                    if (seesCharacter(ca, cb))
                    {
                        if (samePosition(ca, cb))
                        {
                            ZV_WARN(0x66E9FF19, "AI characters have identical positions. This can cause collision "
                                                "resolution to fail.");
                        }
                        addFound(characters, a, &cb, refused);
                    }
                    if (seesCharacter(cb, ca))
                    {
                        addFound(characters, b, &ca, refused);
                    }
                }
                else if (a < n && b >= n)
                {
                    addGenerator(*inputs[a].m_character, a, world.m_obstacleGenerators[b - n], generators, refused);
                }
                else if (b < n && a >= n)
                {
                    addGenerator(*inputs[b].m_character, b, world.m_obstacleGenerators[a - n], generators, refused);
                }
            }
            range.m_refused = refused;
            range.m_pairs.clearAndDeallocate();
        }

        ~NeighborSweep()
        {
            for (SweepRange& range : m_ranges)
            {
                range.m_pairs.clearAndDeallocate();
                range.m_characters.clearAndDeallocate();
                range.m_generators.clearAndDeallocate();
            }
            m_characters.m_counts.clearAndDeallocate();
            m_generators.m_counts.clearAndDeallocate();
        }
    };

    /// Neighbours of every input among the inputs and the world's obstacle generators, by a
    /// sweep along x over the integer sensor boxes; a pair with the same velocity only within a
    /// step's reach of each other. The sweep's ranges run on the session's workers when it is
    /// open. The records' lists point into the buffers, which must outlive them. False, with no
    /// character touched, when a block is refused.
    bool findNeighbors(const zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records,
                       zvArray<const zvaiCharacter*>& characterBuffer,
                       zvArray<const zvaiObstacleGenerator*>& generatorBuffer,
                       zvaiCharacterStepStages::EarlySteering& early, zvaiCharacterStepStages::TaskSession& session)
    {
        ZV_TIMER_BEGIN_LIST("Ltbroadphase", "Stsetup");
        const int n = inputs.getSize();
        const int g = world.m_obstacleGenerators.getSize();
        zvArray<zv1AxisSweep::AabbInt, zvContainerTempAllocator> boxes;
        if (boxes.reserveExactly(n + g + zv1AxisSweep::NUM_PADDING).isFailure())
        {
            ZV_TIMER_END_LIST();
            return false;
        }
        boxes.setSize(n + g + zv1AxisSweep::NUM_PADDING);
        for (int i = 0; i < n; ++i)
        {
            zvAabb box;
            inputs[i].m_character->getSensorAabb(box);
            boxes[i].set(box, zvUint32(i));
        }
        for (int j = 0; j < g; ++j)
        {
            zvAabb box;
            world.m_obstacleGenerators[j]->getAabb(box);
            boxes[n + j].set(box, zvUint32(n + j));
        }
        for (int k = 0; k < zv1AxisSweep::NUM_PADDING; ++k)
        {
            boxes[n + g + k].setEndMarker();
        }

        ZV_TIMER_SPLIT_LIST("StsortAabbs");
        // Unsorted, the sweep would stop short and miss neighbours: a refused sort fails the step.
        if (zv1AxisSweep::sortAabbs(boxes.begin(), n + g).isFailure())
        {
            boxes.clearAndDeallocate();
            ZV_TIMER_END_LIST();
            return false;
        }

        ZV_TIMER_SPLIT_LIST("Stscan");
        NeighborSweep sweep;
        sweep.m_world = &world;
        sweep.m_timestep = timestep;
        sweep.m_inputs = &inputs;
        sweep.m_boxes = boxes.begin();
        sweep.m_numBoxes = n + g;
        sweep.m_numRanges = (early.isStarted() || session.isOpen()) && n + g >= NeighborSweep::MIN_BOXES_TO_SHARE
                                ? zvClamp((n + g) / NeighborSweep::BOXES_PER_RANGE, 1, int(NeighborSweep::MAX_RANGES))
                                : 1;
        sweep.m_records = &records;
        sweep.m_caller = std::this_thread::get_id();
        sweep.m_chunkSize = zvMax2(1, n / sweep.m_numRanges + (n % sweep.m_numRanges != 0 ? 1 : 0));
        sweep.m_characters.m_found = &SweepRange::m_characters;
        sweep.m_characters.m_list = &zvaiWorld::CharacterStepRecord::m_nearbyCharacters;
        sweep.m_characters.m_buffer = &characterBuffer;
        sweep.m_generators.m_found = &SweepRange::m_generators;
        sweep.m_generators.m_list = &zvaiWorld::CharacterStepRecord::m_obstacleGenerators;
        sweep.m_generators.m_buffer = &generatorBuffer;
        const zvInt64 numCounts = zvInt64(n) * (sweep.m_numRanges + 1);
        if (numCounts > 0x7FFFFFFF || sweep.m_characters.m_counts.reserveExactly(int(numCounts)).isFailure() ||
            sweep.m_generators.m_counts.reserveExactly(int(numCounts)).isFailure())
        {
            boxes.clearAndDeallocate();
            ZV_TIMER_END_LIST();
            return false;
        }
        sweep.m_characters.m_counts.setSize(int(numCounts));
        sweep.m_generators.m_counts.setSize(int(numCounts));
        if (sweep.m_numRanges > 1)
        {
            zvaiCharacterStepStages::runShared(&NeighborSweep::run, &sweep, sweep.numItems(), early, session,
                                               &NeighborSweep::whileWaiting);
        }
        else
        {
            for (int item = 0; item < sweep.numItems(); ++item)
            {
                NeighborSweep::run(&sweep, item);
            }
        }
        boxes.clearAndDeallocate();
        ZV_TIMER_END_LIST();
        // Refused, the join wrote no record and no character.
        return !sweep.m_refused.load(std::memory_order_relaxed);
    }

    int numSteered(const Inputs& inputs)
    {
        int n = 0;
        for (const zvaiLocalSteeringInput& input : inputs)
        {
            n += input.m_enableLocalSteering && input.m_applyAvoidanceSteering ? 1 : 0;
        }
        return n;
    }

    /// How many characters ahead the write-back asks for the lines it reads and writes.
    const int s_writeBackAhead = 4;

    void writeBack(const Inputs& inputs, const Records& records)
    {
        // After steering on workers the outputs were written, and the characters read, on other
        // cores: fetched one after the other those lines are most of the loop.
        for (int i = 0; i < inputs.getSize(); ++i)
        {
            if (i + s_writeBackAhead < inputs.getSize())
            {
                const zvaiCharacter& ahead = *inputs[i + s_writeBackAhead].m_character;
                zvPrefetchForWrite(&ahead.m_velocity);
                zvPrefetchForWrite(&ahead.m_avoidanceState);
                __builtin_prefetch(&records[i + s_writeBackAhead].m_output, 0, 3);
            }
            const zvaiLocalSteeringInput& input = inputs[i];
            if (!input.m_enableLocalSteering)
            {
                continue;
            }
            const zvaiLocalSteeringOutput& output = records[i].m_output;
            zvVector4f velocity;
            zvVector4f forward;
            if (input.m_referenceFrame != ZV_NULL)
            {
                input.m_referenceFrame->transformVelocityToWorld(input.m_currentPosition, output.m_velocity, velocity);
                forward.setRotatedDir(input.m_referenceFrame->getTransform().getRotation(), output.m_forward);
                forward.setComponent<3>(0.0f);
            }
            else
            {
                velocity = output.m_velocity;
                forward = output.m_forward;
                forward.setComponent<3>(0.0f);
            }
            zvaiCharacter& character = mutableCharacter(input);
            character.setLinearVelocity(velocity);
            if (isAngular(character.getAvoidanceProperties()))
            {
                character.setForward(forward);
            }
            character.updateAvoidanceState(
                zvaiCharacter::AvoidanceState(zvaiLocalSteeringOutput::unpackResult(output.m_forward)));
        }
    }

    /// A step whose scratch is refused writes no character's velocity, forward, avoidance state or
    /// range and updates no behaviour: the characters stay as the last whole step left them.
    void reportRefusedStep()
    {
        ZV_WARN(0x6C904DCE, "Out of memory for the character step; no character was stepped.");
    }

    void checkCharacters(const zvArrayBase<zvaiCharacter*>& characters)
    {
        for (int i = 0; i < characters.getSize(); ++i)
        {
            const zvaiCharacter& character = *characters[i];
            const zvaiAvoidanceProperties* properties = character.getAvoidanceProperties();
            if (properties == ZV_NULL)
            {
                continue;
            }
            const zvaiMovementProperties& movement = properties->m_movementProperties;
            const zvReal limit = movement.getTurnVelocityLimit();
            ZV_ASSERT(0x538AC4F7, movement.m_minVelocity <= limit && limit <= movement.m_maxVelocity,
                      "zvaiAvoidanceSolver::MovementProperties::m_maxTurnVelocity out of range. Recommeneded values "
                      "are between 50% and 80% of maximum velocity.");
            if (isAngular(properties) && (character.getAvoidanceEnabledMask() & zvaiCharacter::AVOID_ALL) != 0)
            {
                const zvReal d = std::fabs(character.getUp().dot<3>(character.getForward()).getReal());
                ZV_ASSERT(0x44CC0253, d < 0.003921569f,
                          "A zvaiCharacter's forward-vector must be perpendicular to its up-vector (even on sloped "
                          "surfaces).");
            }
        }
    }
} // namespace

void zvaiCharacterStepStages::calcUnsteered(zvSimdReal timestep, const zvaiLocalSteeringInput& input,
                                            zvaiLocalSteeringOutput& output)
{
    const zvaiAvoidanceProperties* properties = input.m_character->getAvoidanceProperties();
    const zvaiMovementProperties defaults;
    const zvaiMovementProperties& movement = properties != ZV_NULL ? properties->m_movementProperties : defaults;
    zvVector4f forward;
    zvaiAvoidanceSolverUtils::calcUnsteeredVelocity(timestep, input.m_currentUp, movement, input, output.m_velocity,
                                                    forward);
    zvaiLocalSteeringOutput::packResult(0, forward);
    output.m_forward = forward;
}

bool zvaiCharacterStepStages::calcDesiredVelocities(zvReal timestep, const zvArrayBase<zvaiBehavior*>& behaviors,
                                                    int numCharacters, Inputs& inputs)
{
    if (inputs.reserveExactly(numCharacters).isFailure())
    {
        return false;
    }
    inputs.setSize(numCharacters);
    int written = 0;
    for (int b = 0; b < behaviors.getSize(); ++b)
    {
        zvaiBehavior& behavior = *behaviors[b];
        // Faces are the behaviour's world's to keep, as in the behaviour tasks.
        for (int k = 0; k < behavior.getNumCharacters() && behavior.m_world != ZV_NULL; ++k)
        {
            zvaiCharacter* character = behavior.getCharacter(k);
            if (character->getState() != zvaiCharacter::STATE_MANUAL_CONTROL)
            {
                behavior.m_world->updateCharacterFace(*character);
            }
        }
        const int room = numCharacters - written;
        int n = behavior.calcVelocities(timestep, inputs.begin() + written, room);
        ZV_ASSERT(0x6ECD8A9A, n <= room, "numOutputsWritten <= outputsBufferSize");
        // What lies past the room was never the step's; what is below 0 was never written.
        n = zvMax2(0, zvMin2(n, room));
        written += n;
    }
    ZV_ASSERT(0x29032E1C, written == numCharacters, "Mismatch in number of characters returned by calcVelocities");
    // An input no behaviour wrote names no character: later stages must not see it.
    inputs.setSize(written);
    return true;
}

void zvaiCharacterStepStages::steer(const zvaiWorld& world, zvReal timestep, const Inputs& inputs, Records& records,
                                    const WorldVertices& worldVertices)
{
    const zvSimdReal step(timestep);
    zvaiObstacleCollector collector;
    zvaiAvoidanceSolver::SteeringAgent agent;
    for (int i = 0; i < inputs.getSize(); ++i)
    {
        const zvaiLocalSteeringInput& input = inputs[i];
        if (!input.m_enableLocalSteering)
        {
            continue;
        }
        zvaiWorld::CharacterStepRecord& record = records[i];
        if (!input.m_applyAvoidanceSteering)
        {
            calcUnsteered(step, input, record.m_output);
            continue;
        }
        const zvaiCharacter& character = *input.m_character;
        const zvVector4f& up = input.m_currentUp;
        const zvaiPackedKey face = character.getCurrentNavMeshFace();
        const zvReal erosion = world.getErosionRadiusForFace(face);
        collector.reset(record.m_nearbyCharacters.getSize(), character.getPosition(), up);
        zvaiAvoidanceSolverUtils::setupAgent(input, world.m_streamingCollection, face, erosion,
                                             record.m_nearbyCharacters, record.m_obstacleGenerators,
                                             world.m_avoidancePairProps, agent, collector, worldVertices.get());
        zvVector4f forward;
        const zvResult result =
            zvaiAvoidanceSolverUtils::calcSteerVel(step, up, agent, record.m_output.m_velocity, forward);
        zvaiLocalSteeringOutput::packResult(result.isFailure() ? 1u : 0u, forward);
        record.m_output.m_forward = forward;
    }
}

zvaiCharacterStepStages::WorldVertices::WorldVertices(const zvaiStreamingCollection* collection, int numSteered,
                                                      int numThreads)
{
    if (collection == ZV_NULL || numSteered == 0)
    {
        return;
    }
    // A flood around a sensor box reads some hundreds of vertices, but the serial fill delays
    // every steering thread: the table pays only below 64 vertices for each character a thread
    // steers (measured; at 100 characters on 8 workers the floods transform fewer than the fill).
    const zvInt64 limit = 64 * zvInt64(numSteered) / zvMax2(1, numThreads);
    const int numSections = collection->getNumInstanceInfos();
    zvInt64 total = 0;
    for (int s = 0; s < numSections; ++s)
    {
        const zvaiNavMeshInstance* instance = collection->m_instances[s].m_instancePtr;
        total += instance != ZV_NULL ? instance->getNumVertices() : 0;
    }
    if (total == 0 || total > limit)
    {
        return;
    }
    // Without the room the floods transform as they read.
    if (m_positions.reserveExactly(int(total)).isFailure() || m_bySection.reserveExactly(numSections).isFailure())
    {
        m_bySection.clearAndDeallocate();
        m_positions.clearAndDeallocate();
        return;
    }
    m_positions.setSize(int(total));
    m_bySection.setSize(numSections);
    int at = 0;
    for (int s = 0; s < numSections; ++s)
    {
        const zvaiNavMeshInstance* instance = collection->m_instances[s].m_instancePtr;
        const int n = instance != ZV_NULL ? instance->getNumVertices() : 0;
        m_bySection[s] = instance != ZV_NULL ? m_positions.begin() + at : ZV_NULL;
        for (int v = 0; v < n; ++v)
        {
            instance->getVertexPositionWorld(v, m_positions[at + v]);
        }
        at += n;
    }
}

zvaiCharacterStepStages::WorldVertices::~WorldVertices()
{
    m_bySection.clearAndDeallocate();
    m_positions.clearAndDeallocate();
}

zvaiWorld::CharacterStepRecord::CharacterStepRecord()
{
    m_output.m_forward.setZero();
    m_output.m_velocity.setZero();
}

void zvaiWorld::stepCharacters(zvReal timestep, const zvArrayBase<zvaiCharacter*>& characters,
                               const zvArrayBase<zvaiBehavior*>& behaviors, zvTaskQueue* taskQueue,
                               zvThreadPool* threadPool)
{
    ZV_TIMER_BEGIN_LIST("LtstepCharacters", "Stsetup");
    checkCharacterSets(characters, behaviors);
    const int numCharacters = characters.getSize();
    if (numCharacters == 0)
    {
        ZV_TIMER_END_LIST();
        return;
    }
    const bool onTasks = taskQueue != ZV_NULL && threadPool != ZV_NULL;
    for (int j = 0; j < m_obstacleGenerators.getSize(); ++j)
    {
        m_obstacleGenerators[j]->update();
    }
    Records records;
    if (records.reserveExactly(numCharacters).isFailure())
    {
        reportRefusedStep();
        ZV_TIMER_END_LIST();
        return;
    }
    records.setSize(numCharacters);
    Inputs inputs;

    ZV_TIMER_SPLIT_LIST("StcalcDesiredVel");
    // Listeners run between the stages and may hand work to the same pool, which cannot start
    // while the workers are held in the queue: only a step without them keeps the workers for
    // both stages.
    const bool sessionAllowed = onTasks && m_listeners.isEmpty();
    const int maxTasks =
        sessionAllowed ? zvaiCharacterStepStages::maxTasksOfStep(*this, behaviors.getSize(), numCharacters) : 0;
    zvaiCharacterStepStages::TaskSession session(taskQueue, threadPool, sessionAllowed, maxTasks);
    // Waking a sleeping worker takes longer than the serial stages before steering: woken now,
    // the workers wait for the first graph instead of the graph waiting for them.
    zvaiCharacterStepStages::EarlySteering early;
    if (maxTasks > 1 && session.open())
    {
        early.start(*this, behaviors.getSize(), numCharacters, session);
    }
    const bool haveInputs =
        onTasks ? zvaiCharacterStepStages::calcDesiredVelocitiesOnTasks(*this, timestep, behaviors, numCharacters,
                                                                        inputs, taskQueue, threadPool, session, early)
                : zvaiCharacterStepStages::calcDesiredVelocities(timestep, behaviors, numCharacters, inputs);
    if (!haveInputs)
    {
        reportRefusedStep();
        ZV_TIMER_END_LIST();
        return;
    }
    for (int i = 0; i < inputs.getSize(); ++i)
    {
        inputs[i].validate();
    }
    ZV_ASSERT(0x6C904DCD, inputs.getSize() == numCharacters, "localSteeringInputs.getSize() == numCharacters");
    checkCharacters(characters);

    if (!m_listeners.isEmpty())
    {
        ZV_TIMER_SPLIT_LIST("StpreStepCallbacks");
        const CharacterStepCallbackContext context(CALLBACK_PRECHARACTER_STEP, this, timestep, &characters, &inputs);
        forEachListener([&](Listener* listener) { listener->preCharacterStepCallback(&context); });
    }

    ZV_TIMER_SPLIT_LIST("Stbroadphase");
    zvArray<const zvaiCharacter*> neighborBuffer;
    zvArray<const zvaiObstacleGenerator*> generatorBuffer;
    if (!findNeighbors(*this, timestep, inputs, records, neighborBuffer, generatorBuffer, early, session))
    {
        reportRefusedStep();
        ZV_TIMER_END_LIST();
        return;
    }

    {
        const int steered = numSteered(inputs);
        const int steeringThreads = onTasks ? zvMin2(threadPool->getNumThreads() + 1,
                                                     zvaiCharacterStepStages::maxTasksOfStep(*this, 0, steered))
                                            : 1;
        const zvaiCharacterStepStages::WorldVertices worldVertices(m_streamingCollection, steered, steeringThreads);
        if (onTasks)
        {
            zvaiCharacterStepStages::steerOnTasks(*this, timestep, inputs, records, taskQueue, threadPool, session,
                                                  worldVertices, early);
            session.close();
        }
        else
        {
            ZV_TIMER_SPLIT_LIST("Ststeering");
            zvaiCharacterStepStages::steer(*this, timestep, inputs, records, worldVertices);
        }
    }

    ZV_TIMER_SPLIT_LIST("StsetVel");
    writeBack(inputs, records);

    if (!m_listeners.isEmpty())
    {
        ZV_TIMER_SPLIT_LIST("StpostStepCallbacks");
        const CharacterStepCallbackContext context(CALLBACK_POSTCHARACTER_STEP, this, timestep, &characters, ZV_NULL);
        forEachListener([&](Listener* listener) { listener->postCharacterStepCallback(&context); });
    }

    ZV_TIMER_SPLIT_LIST("StbehaviorCallbacks");
    for (int b = 0; b < behaviors.getSize(); ++b)
    {
        behaviors[b]->update(timestep);
    }

    ZV_TIMER_SPLIT_LIST("Stcleanup");
    records.clearAndDeallocate();
    generatorBuffer.clearAndDeallocate();
    neighborBuffer.clearAndDeallocate();
    inputs.clearAndDeallocate();
    ZV_TIMER_END_LIST();
}

void zvaiWorld::stepCharactersDefault(zvReal timestep, const zvArrayBase<zvaiCharacter*>& characters,
                                      const zvArrayBase<zvaiBehavior*>& behaviors)
{
    stepCharacters(timestep, characters, behaviors, ZV_NULL, ZV_NULL);
}

void zvaiWorld::updateCharacterFace(zvaiCharacter& character) const
{
    if (m_dynamicNavMeshMediator == ZV_NULL || m_streamingCollection == ZV_NULL)
    {
        character.setCurrentNavMeshFace(ZVAI_INVALID_PACKED_KEY);
        return;
    }
    zvaiNavMeshQueryMediator::QueryInputBase query;
    zvaiCharacterUtil::setupQueryInput(character, query);
    zvaiCharacterUtil::GetFaceForPathfindingSettings settings;
    settings.m_faceHint = character.getCurrentNavMeshFace();
    settings.m_applyClearance = false;
    zvVector4f unused;
    character.setCurrentNavMeshFace(zvaiCharacterUtil::getFaceForPath(*m_streamingCollection, character.getPosition(),
                                                                      character.getUp(), *m_dynamicNavMeshMediator,
                                                                      query, settings, unused));
}

zvReal zvaiWorld::getErosionRadiusForFace(zvaiPackedKey faceKey) const
{
    return m_streamingCollection != ZV_NULL ? zvaiCharacterUtil::getErosionRadius(*m_streamingCollection, faceKey)
                                            : 0.0f;
}

void zvaiWorld::addObstacleGenerator(zvaiObstacleGenerator* generator)
{
    generator->addReference();
    m_obstacleGenerators.pushBack(generator);
}

void zvaiWorld::removeObstacleGenerator(zvaiObstacleGenerator* generator)
{
    const int index = m_obstacleGenerators.indexOf(generator);
    if (index < 0)
    {
        return;
    }
    generator->removeReference();
    m_obstacleGenerators.removeAt(index);
}
