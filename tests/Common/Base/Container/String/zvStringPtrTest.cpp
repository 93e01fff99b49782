/*
 * Checks a string handle of one pointer-sized word whose low bit tells whether the text belongs to
 * it. Borrowed text must therefore start at an even address, and copying a handle duplicates the
 * text instead of sharing it. Null and the empty text are distinct values in comparison and
 * search.
 */
#include <Common/Base/Container/String/zvStringPtr.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(zvStringPtrTest, CopyOfBorrowedTextIsOwned)
{
    // The alignment keeps the low address bit free for the ownership mark, and static storage lets
    // the text outlive the handle that borrows it.
    alignas(2) static const char literal[] = "borrowed";
    zvStringPtr borrowed;
    borrowed.setPointerAligned(literal);
    EXPECT_FALSE(borrowed.isOwned());
    EXPECT_EQ(literal, borrowed.cString());

    zvStringPtr copy(borrowed);
    EXPECT_TRUE(copy.isOwned());
    EXPECT_NE(literal, copy.cString());
    EXPECT_STREQ("borrowed", copy.cString());
    // The raw word is the text's address with the low bit set, so it can't be used as a pointer
    // without masking.
    EXPECT_EQ(1u, zvUlong(copy.getRawWord()) & 1);

    zvStringPtr assigned;
    assigned = borrowed;
    EXPECT_TRUE(assigned.isOwned());

    // Same text pointer: nothing changes.
    const char* before = copy.cString();
    // Releasing the old text first would destroy the source here, so the handle must notice that
    // the pointer is its own.
    copy = copy.cString();
    EXPECT_EQ(before, copy.cString());
    zvStringPtr& self = copy;
    copy = self;
    EXPECT_EQ(before, copy.cString());
}

TEST(zvStringPtrTest, LengthsSetAndPrintf)
{
    zvStringPtr none;
    EXPECT_EQ(0, none.getLength());
    EXPECT_EQ(ZV_NULL, none.cString());

    zvStringPtr part("abcdef", 3);
    EXPECT_STREQ("abc", part.cString());
    EXPECT_EQ(3, part.getLength());
    // The length is an upper limit: copying stops at the terminator, well before 100.
    part.set("longer text", 100);
    EXPECT_STREQ("longer text", part.cString());
    part = static_cast<const char*>(ZV_NULL);
    // A null handle carries no ownership bit either; the whole word is zero.
    EXPECT_EQ(ZV_NULL, part.getRawWord());

    zvStringPtr fmt;
    fmt.printf("%s-%d-%.1f", "x", 12, 2.5);
    EXPECT_STREQ("x-12-2.5", fmt.cString());
    EXPECT_TRUE(fmt.isOwned());

    const std::string big(1000, 'k');
    fmt.printf("%s!", big.c_str());
    EXPECT_EQ(big + "!", fmt.cString());

    // A source inside the handle's own copy survives the store.
    zvStringPtr self("prefix-suffix");
    // Skips the seven characters of "prefix-". The new copy has to be made before the old one is
    // released.
    self = self.cString() + 7;
    EXPECT_STREQ("suffix", self.cString());
}

TEST(zvStringPtrTest, OddPointerIsRefused)
{
    zvTest::MessageCapture cap;
    alignas(2) static const char text[] = "xodd";
    zvStringPtr p;
    // The array is 2-aligned, so one past its start is odd, and the set low bit would read as the
    // ownership mark.
    p.setPointerAligned(text + 1);
    EXPECT_TRUE(cap.contains("The pointer must refer to a 2-aligned storage"));
    EXPECT_FALSE(p.isOwned());
}

TEST(zvStringPtrTest, EqualsCStringAndIndexOfTellNullFromEmpty)
{
    const zvStringPtr null;
    const zvStringPtr empty("");
    const zvStringPtr abc("abc");
    EXPECT_FALSE(null.equalsCString(""));
    EXPECT_TRUE(null.equalsCString(ZV_NULL));
    EXPECT_FALSE(empty.equalsCString(ZV_NULL));
    EXPECT_TRUE(empty.equalsCString(""));
    EXPECT_TRUE(abc.equalsCString("abc"));
    EXPECT_FALSE(abc.equalsCString("ab"));

    const zvStringPtr items[] = {zvStringPtr("a"), zvStringPtr(), zvStringPtr("b"), zvStringPtr("a")};
    // Null matches the null entry at index 1, whereas the empty text in the last check finds
    // nothing.
    EXPECT_EQ(1, zvStringPtr::indexOf(items, 4, null));
    EXPECT_EQ(0, zvStringPtr::indexOf(items, 4, zvStringPtr("a")));
    EXPECT_EQ(3, zvStringPtr::indexOf(items, 4, zvStringPtr("a"), 1));
    // The end index is exclusive, so the "a" at 3 is not reached.
    EXPECT_EQ(-1, zvStringPtr::indexOf(items, 4, zvStringPtr("a"), 1, 3));
    EXPECT_EQ(-1, zvStringPtr::indexOf(items, 4, empty));
}
