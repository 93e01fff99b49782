/*
 * Checks how zvOptionalComponent objects link themselves into a list, answer requests through a
 * callback or a pointer slot, and are sorted into a report by whether they were requested and
 * used. One component is set up for each of the four combinations.
 */
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
    int s_requests = 0;
    void onRequest(zvOptionalComponent*)
    {
        s_requests++;
    }
} // namespace

TEST(zvOptionalComponent, RequestsAndReport)
{
    void* target = ZV_NULL;
    int value = 0, other = 0;
    zvOptionalComponent plain("zvTestPlain", onRequest);
    zvOptionalComponent slotted("zvTestSlotted", &target, &value);
    zvOptionalComponent usedOnly("zvTestUsedOnly", onRequest);
    zvOptionalComponent both("zvTestBoth", onRequest);
    // Construction puts a component at the head of the list, so the last one made comes first.
    EXPECT_EQ(zvOptionalComponent::getFirst(), &both);

    zvTest::MessageCapture cap;
    slotted.request();
    EXPECT_EQ(target, &value);
    slotted.request();
    EXPECT_FALSE(cap.hasId(0x4F6156C6));
    // Repeating a request with the slot already holding &value is silent; a foreign pointer in the
    // slot is reported and then replaced.
    target = &other;
    slotted.request();
    EXPECT_TRUE(cap.hasId(0x4F6156C6));
    EXPECT_TRUE(cap.contains("Optional component 'zvTestSlotted' has been overwritten."));
    EXPECT_EQ(target, &value);

    both.request();
    both.setUsed();
    usedOnly.setUsed();
    EXPECT_EQ(s_requests, 1);

    char buf[8192];
    {
        // The inner scope ends the stream before buf is read as a string.
        zvOstream os(buf, sizeof(buf), true);
        zvOptionalComponent::printReport(os);
    }
    std::string text(buf);
    auto at = [&](const char* s) { return text.find(s); };
    EXPECT_LT(at("Linked but not requested"), at("zvTestPlain"));
    EXPECT_LT(at("zvTestPlain"), at("Requested but not used"));
    EXPECT_LT(at("Requested but not used"), at("zvTestSlotted"));
    EXPECT_LT(at("zvTestSlotted"), at("Not requested but used"));
    EXPECT_LT(at("Not requested but used"), at("zvTestUsedOnly"));
    EXPECT_LT(at("zvTestUsedOnly"), at("Requested and Used\nThis is the normal case"));
    EXPECT_LT(at("Requested and Used"), at("zvTestBoth"));
    EXPECT_NE(at("\n\n========================================================\n"), std::string::npos);

    // The components are locals, so they leave the list before they are destroyed.
    both.unlink();
    usedOnly.unlink();
    slotted.unlink();
    plain.unlink();
}
