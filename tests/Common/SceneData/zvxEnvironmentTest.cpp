/*
 * Checks the environment, an ordered list of name and value strings, and its text form. Text is
 * parsed into variables and written back, with quotes around names or values that could not be
 * read back bare. The table fixes the grammar and what a failed parse leaves behind, and the
 * seeded test runs arbitrary bytes through both directions. One test also finishes an environment
 * from copied bytes, as for a loaded object.
 */
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/SceneData/Environment/zvxEnvironment.h>
#include <Common/SceneData/Reflection/zvxSceneDataClassRecords.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <random>
#include <string>

namespace
{
    // A map drops the order of the variables, so comparisons made through it are about names and
    // values alone.
    std::map<std::string, std::string> contents(const zvxEnvironment& env)
    {
        std::map<std::string, std::string> out;
        for (int i = 0; i < env.getNumVariables(); ++i)
            out[env.getNameAt(i)] = env.getValueAt(i);
        return out;
    }

    // A text parsed into an environment that already holds a=0, with the result and the full
    // contents expected afterwards.
    struct ParseCase
    {
        const char* text;
        bool ok;
        std::map<std::string, std::string> expected;
    };

    // Assignments completed before an error stay: "a=1;c" fails yet leaves a at 1, while "a=b=c"
    // fails before a is changed from 0. An empty value removes the variable, as "a=" shows, but a
    // quoted empty value stores an empty string. Quotes also keep blanks, semicolons and equals
    // signs as plain text.
    const ParseCase s_parseCases[] = {
        {"", true, {{"a", "0"}}},
        {"a=1; b = 2", true, {{"a", "1"}, {"b", "2"}}},
        {";; a = 1 ;", true, {{"a", "1"}}},
        {"a=1;c", false, {{"a", "1"}}},
        {"a=b=c", false, {{"a", "0"}}},
        {"a=", true, {}},
        {"a=;b=2", true, {{"b", "2"}}},
        {"a=\"\"", true, {{"a", ""}}},
        {"\"x y\" = \"1; 2=3\"", true, {{"a", "0"}, {"x y", "1; 2=3"}}},
        {"a=1 2", false, {{"a", "1"}}},
        {"a=\"unterminated", false, {{"a", "0"}}},
        {"=1", false, {{"a", "0"}}},
        // 0xE9 is a blank: it ends the name, and the next byte must then be an equals sign.
        {"n\xE9=1", true, {{"a", "0"}, {"n", "1"}}},
        {"n\xE9x=1", false, {{"a", "0"}}},
    };

    TEST(zvxEnvironmentTest, ParsesTheTableOfTexts)
    {
        for (const ParseCase& c : s_parseCases)
        {
            SCOPED_TRACE(c.text);
            zvxEnvironment env;
            // Gives each case something to overwrite, remove or leave alone; without it "a=" and
            // "" would give the same contents.
            env.setValue("a", "0");
            zvTest::MessageCapture capture;
            EXPECT_EQ(env.parse(c.text), c.ok ? ZV_SUCCESS : ZV_FAILURE);
            EXPECT_EQ(contents(env), c.expected);
            // The message must appear exactly when the parse fails, so a message on success is an
            // error too.
            EXPECT_EQ(capture.hasId(0xABBA7881), !c.ok);
            if (!c.ok)
            {
                EXPECT_TRUE(capture.contains(std::string("Error parsing environment string: '") + c.text + "'"));
            }
        }
    }

    TEST(zvxEnvironmentTest, SetValueKeepsTheStoredNameAndRemovesByNull)
    {
        zvxEnvironment env;
        EXPECT_EQ(env.setValue("a", "1"), ZV_SUCCESS);
        EXPECT_EQ(env.setValue("b", "2"), ZV_SUCCESS);
        EXPECT_EQ(env.setValue("c", "3"), ZV_SUCCESS);
        // The name is found without regard to case, so this changes the value of "a" and adds
        // nothing; the stored spelling stays "a".
        EXPECT_EQ(env.setValue("A", "9"), ZV_SUCCESS);
        EXPECT_STREQ(env.getNameAt(0), "a");
        EXPECT_STREQ(env.getValue("a"), "9");
        EXPECT_EQ(env.indexOf(ZV_NULL), -1);
        EXPECT_EQ(env.getValue("zz"), nullptr);

        // Removal moves the last variable into the freed slot.
        EXPECT_EQ(env.setValue("A", ZV_NULL), ZV_SUCCESS);
        EXPECT_STREQ(env.getNameAt(0), "c");
        // The variable is already gone, and removing an absent one is a failure.
        EXPECT_EQ(env.setValue("a", ZV_NULL), ZV_FAILURE);
        env.clear();
        EXPECT_EQ(env.getNumVariables(), 0);
    }

    TEST(zvxEnvironmentTest, WritesQuotedWhereNeeded)
    {
        zvxEnvironment env;
        env.setValue("a", "1");
        env.setValue("x", "1; 2");
        env.setValue("e", "");
        // The byte 0xE9 counts as a blank to the parser, so this name has to be quoted to survive
        // a round trip.
        env.setValue("n\xE9", "v");
        // The old content must be gone afterwards, which shows that writing replaces the text and
        // does not append to it.
        zvStringBuf text("stale");
        env.toText(text);
        EXPECT_STREQ(text.cString(), "a=1; x=\"1; 2\"; e=\"\"; \"n\xE9\"=v");

        zvxEnvironment back;
        EXPECT_EQ(back.parse(text), ZV_SUCCESS);
        EXPECT_EQ(contents(back), contents(env));
    }

    // A double quote inside a value has no form the parser could read back. The text is still
    // written, as it stands, and a message tells of it.
    TEST(zvxEnvironmentTest, ReportsATextThatCannotBeReadBack)
    {
        zvxEnvironment env;
        env.setValue("q", "say\"hi");
        zvTest::MessageCapture capture;
        zvStringBuf text;
        env.toText(text);
        EXPECT_STREQ(text.cString(), "q=say\"hi");
        EXPECT_TRUE(capture.contains("double quote"));
    }

    TEST(zvxEnvironmentTest, ALoadedEnvironmentIsFinishedInPlace)
    {
        zvxEnvironment env;
        env.parse("a=1; b=2");
        // The loaded bytes share the original's arrays, so the finished copy is read but never destroyed.
        zvTest::ZeroedBlock block(sizeof(zvxEnvironment));
        std::memcpy(block.get(), static_cast<void*>(&env), sizeof(zvxEnvironment));
        // Clears the leading pointer, where common ABIs keep the virtual table pointer. The
        // virtual calls below work only if the finishing call has put it back.
        std::memset(block.get(), 0, sizeof(void*));
        zvxEnvironment_finishCtor(block.get(), 1);
        const zvxEnvironment* loaded = static_cast<const zvxEnvironment*>(block.get());
        EXPECT_EQ(loaded->getReflectedClass(), &zvxEnvironmentClass);
        EXPECT_STREQ(loaded->getValue("B"), "2");
        zvStringBuf text;
        loaded->toText(text);
        EXPECT_STREQ(text.cString(), "a=1; b=2");
    }

    TEST(zvxEnvironmentTest, SeededSetsRoundTrip)
    {
        // A fixed seed gives the same 200 rounds on each run, so a failure can be repeated.
        std::mt19937 rng(135);
        for (int round = 0; round < 200; ++round)
        {
            zvxEnvironment env;
            const int n = int(rng() % 6);
            for (int i = 0; i < n; ++i)
            {
                std::string name, value;
                // Counting down to and including zero gives names of one to five characters, so no
                // name is empty. The value loop stops above zero and gives none to five.
                for (int k = int(rng() % 5); k >= 0; --k)
                {
                    char c;
                    do
                        c = char(1 + rng() % 255);
                    while (c == '"');
                    name.push_back(c);
                }
                for (int k = int(rng() % 6); k > 0; --k)
                {
                    char c;
                    do
                        c = char(1 + rng() % 255);
                    while (c == '"');
                    value.push_back(c);
                }
                env.setValue(name.c_str(), value.c_str());
            }
            zvStringBuf text;
            env.toText(text);
            SCOPED_TRACE(text.cString());
            zvxEnvironment back;
            ASSERT_EQ(back.parse(text), ZV_SUCCESS);
            // Compared with the count in env and not with n, since a name drawn twice, even in
            // another case, takes up one variable.
            ASSERT_EQ(back.getNumVariables(), env.getNumVariables());
            for (int i = 0; i < env.getNumVariables(); ++i)
            {
                // Compares position by position, so the order of the variables must survive as
                // well.
                EXPECT_STREQ(back.getNameAt(i), env.getNameAt(i));
                EXPECT_STREQ(back.getValueAt(i), env.getValueAt(i));
            }
        }
    }
} // namespace
