#include <Common/Visualize/Serialize/zvDisplayStepWriter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /// Takes at most m_limit bytes a call (all when negative) and records each call.
    class Inner : public zvStreamWriter
    {
    public:
        bool isOk() const override { return m_ok; }
        int write(const void* buf, int nbytes) override
        {
            const int n = m_limit >= 0 && nbytes > m_limit ? m_limit : nbytes;
            m_bytes.append(static_cast<const char*>(buf), size_t(n));
            m_calls.push_back(nbytes);
            return n;
        }
        void flush() override { ++m_flushes; }
        std::string m_bytes;
        std::vector<int> m_calls;
        int m_limit = -1;
        int m_flushes = 0;
        bool m_ok = true;
    };
} // namespace

TEST(zvDisplayStepWriter, HoldsAStepAndHandsItOverInOneWrite)
{
    Inner* inner = new Inner();
    zvDisplayStepWriter* w = new zvDisplayStepWriter(inner);
    EXPECT_TRUE(w->isBuffered());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(3, w->write("abc", 3));
    EXPECT_TRUE(inner->m_calls.empty());
    EXPECT_EQ(3000, w->getPendingSize());
    w->flush();
    EXPECT_EQ(std::vector<int>({3000}), inner->m_calls);
    EXPECT_EQ(1, inner->m_flushes);
    EXPECT_EQ(0, w->getPendingSize());
    // An empty step writes nothing.
    w->flush();
    EXPECT_EQ(1u, inner->m_calls.size());

    // What the inner writer does not take waits, in order, for the next flush.
    inner->m_limit = 0;
    ASSERT_EQ(4, w->write("wxyz", 4));
    w->flush();
    EXPECT_EQ(4, w->getPendingSize());
    inner->m_limit = 3;
    ASSERT_EQ(2, w->write("12", 2));
    w->flush();
    EXPECT_EQ(inner->m_bytes.substr(3000), "wxyz12");

    // A writer whose inner writer failed takes nothing more.
    inner->m_ok = false;
    EXPECT_FALSE(w->isOk());
    EXPECT_EQ(0, w->write("q", 1));
    EXPECT_EQ(0, w->write(ZV_NULL, 0));
    w->removeReference();
    inner->removeReference();
}
