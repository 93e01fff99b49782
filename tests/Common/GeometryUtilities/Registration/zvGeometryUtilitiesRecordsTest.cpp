// The geometry utilities' records and tracker layouts against their golden
// rows, and the golden against the figures of the table it transcribes.

#include <Common/Base/Reflection/zvClassMember.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include "zvGeometryUtilitiesRecordsGolden.h"

#include <Support/zvRecordsGolden.h>
#include <Support/zvRecordsGoldenCounts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
#define ZV_TEST_RECORD(NAME, KIND) &NAME##Class,
    const zvClass* const s_records[] = {ZV_GEOMETRY_UTILITIES_CLASS_RECORDS(ZV_TEST_RECORD) ZV_NULL};
#undef ZV_TEST_RECORD
} // namespace

TEST(zvGeometryUtilitiesRecords, GoldenHoldsTheTableFigures)
{
    zvTest::expectGoldenCounts(zvGeometryUtilitiesRecordsGolden,
                               {31, 10, 5, 12, 0, {{"zvGeometryUtilities", 154, 80}}});
}

TEST(zvGeometryUtilitiesRecords, TableMatchesTheGoldenForTheRowsBuilt)
{
    const std::vector<std::string> notBuilt =
        zvTest::expectRecordsMatchGolden(s_records, zvGeometryUtilitiesRecordsGolden);
    // Of the records only the compressed mass properties wait for their class.
    std::vector<std::string> records;
    std::copy_if(notBuilt.begin(), notBuilt.end(), std::back_inserter(records),
                 [](const std::string& row) { return row.rfind("record ", 0) == 0; });
    EXPECT_EQ(std::vector<std::string>{"record zvCompressedMassProperties"}, records);
    // The inertia tools' layouts are all built.
    for (const char* layout : {"zvMassProperties", "zvMassElement", "zvInertiaTensorComputer"})
    {
        EXPECT_EQ(notBuilt.end(),
                  std::find(notBuilt.begin(), notBuilt.end(), std::string("layout zvGeometryUtilities ") + layout))
            << layout;
    }
}

TEST(zvGeometryUtilitiesRecords, SectionRecordsShareOneEnumAndTheFormatHoldsAllItsElements)
{
    const zvClass* const sections[] = {&zvMeshSectionClass, &zvMeshSectionCinfoClass, &zvMemoryMeshShapeSectionClass};
    for (const zvClass* k : sections)
    {
        const zvClassMember* primitiveType = k->getDeclaredMemberByName("primitiveType");
        ASSERT_NE(nullptr, primitiveType) << k->getName();
        EXPECT_EQ(zvMeshSectionClass.getDeclaredEnumByName("PrimitiveType"), primitiveType->getEnumClass())
            << k->getName();
    }
    // Whatever numElements says, the elements are stored in place.
    EXPECT_EQ(260, zvVertexFormatClass.getObjectSize());
    const zvClassMember* elements = zvVertexFormatClass.getDeclaredMemberByName("elements");
    ASSERT_NE(nullptr, elements);
    EXPECT_EQ(32, elements->getCstyleArraySize());
    EXPECT_EQ(80, zvMassPropertiesClass.getObjectSize());
}
