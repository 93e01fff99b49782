#pragma once

// Many interval partitions kept in two flat arrays, so that a stored
// annotation library reads them back without rebuilding partition objects.
// Partition i is record i; its block of m_data holds the 2n x bounds, then
// (when stored) n offset/slope pairs, then (when stored) the n integer data
// words bit for bit. Partitions are only ever appended.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

class zvaiIntervalPartitionLibrary
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiIntervalPartitionLibrary)

    static constexpr zvUint32 INVALID_PARTITION_INDEX = 0xFFFFFFFFu;

    struct PartitionRecord
    {
        /// Index in m_data of the block's first value.
        zvUint32 m_intervalDataOffset;
        zvUint16 m_numIntervals;
        bool m_hasYData;
        bool m_hasIntData;

        /// Floats in the block.
        int getBlockSize() const { return int(m_numIntervals) * (2 + (m_hasYData ? 2 : 0) + (m_hasIntData ? 1 : 0)); }
    };

    zvaiIntervalPartitionLibrary() {}
    ~zvaiIntervalPartitionLibrary();

    /// The new partition's index; a partition of more than 0xFFFF intervals or a malformed one is
    /// reported, not stored, and answers -1.
    int addPartition(const zvaiIntervalPartition& intervalPartition, bool storeYData, bool storeIntData);

    int getNumPartitions() const { return m_partitionRecords.getSize(); }
    /// 0 for a bad partition index (reported).
    int getNumIntervals(int partitionIndex) const;
    /// False, with the interval untouched, for a bad partition or interval index (reported).
    bool getInterval(int partitionIndex, int intervalIndex, zvaiIntervalPartition::Interval& intervalOut) const;
    bool isInside(int partitionIndex, zvReal x) const;
    /// Writes y only when x lies in an interval.
    bool evaluateY(int partitionIndex, zvReal x, zvReal& yOut) const;
    /// Writes the data only when x lies in an interval.
    bool getIntData(int partitionIndex, zvReal x, int& intDataOut) const;
    /// Moves x onto the nearest covered point (a tie goes to the later interval); false only for a
    /// partition without intervals (and for a bad index), x then unchanged.
    bool clampX(int partitionIndex, zvReal& x) const;

    /// Whether every record's block lies inside m_data; the first fault is reported. A loaded
    /// library is checked with this before anything reads it.
    bool validate() const;

    zvArray<zvReal> m_data;
    zvArray<PartitionRecord> m_partitionRecords;

private:
    /// The record of a valid index whose block lies inside m_data, else null after the report.
    const PartitionRecord* getRecord(int partitionIndex) const;
    /// Whether the record's block lies inside m_data; reported when not.
    bool hasBlockInside(int partitionIndex, const PartitionRecord& pr) const;
    /// Index of the interval holding x (ends inclusive), or -1.
    int findInterval(const PartitionRecord& pr, zvReal x) const;
};

static_assert(sizeof(zvaiIntervalPartitionLibrary::PartitionRecord) == 8, "a partition record is two words");
