#pragma once

// Helpers of the stream and file tests: a scratch folder, the POSIX file
// system as the singleton, and a process locale whose decimal separator is ','.

#include <Common/Base/System/Io/FileSystem/zvFileSystem.h>
#include <Common/Base/System/Io/Platform/Posix/zvPosixFileSystem.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zvIoTest
{
    /// A fresh folder under the system's temp folder, removed with its contents.
    class ScratchFolder
    {
    public:
        ScratchFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "zvIoTestXXXXXX").string();
            if (::mkdtemp(pattern.data()))
            {
                m_path = pattern;
            }
        }
        ~ScratchFolder()
        {
            std::error_code ec;
            if (!m_path.empty())
            {
                std::filesystem::remove_all(m_path, ec);
            }
        }
        std::string file(const std::string& name) const { return m_path + "/" + name; }
        const std::string& path() const { return m_path; }

        void writeFile(const std::string& name, const std::string& contents) const
        {
            std::ofstream(file(name), std::ios::binary) << contents;
        }
        std::string readFile(const std::string& name) const
        {
            std::ifstream in(file(name), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }

    private:
        std::string m_path;
    };

    /// Installs the POSIX file system as the singleton for the fixture's lifetime.
    class FileSystemTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_previous = zvFileSystem::getInstancePtr();
            if (m_previous)
            {
                m_previous->addReference();
            }
            zvFileSystem::replaceInstance(new zvPosixFileSystem());
            ASSERT_FALSE(m_dir.path().empty());
        }
        void TearDown() override { zvFileSystem::replaceInstance(m_previous); }

        zvFileSystem& fs() { return zvFileSystem::getInstance(); }

        ScratchFolder m_dir;
        zvFileSystem* m_previous = ZV_NULL;
    };

    /// Switches LC_NUMERIC to a locale with ',' as the decimal separator: an
    /// installed one, or one compiled into a scratch folder. ok() is false
    /// when neither is possible.
    class ScopedCommaLocale
    {
    public:
        ScopedCommaLocale()
        {
            const char* previous = std::setlocale(LC_NUMERIC, ZV_NULL);
            m_saved = previous ? previous : "C";
            for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            {
                if (std::setlocale(LC_NUMERIC, name))
                {
                    m_ok = true;
                    return;
                }
            }
            const std::string src = m_dir.file("comma.src");
            std::ofstream(src)
                << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
            const std::string cmd =
                "localedef -c -i '" + src + "' -f UTF-8 '" + m_dir.file("xx_XX.UTF-8") + "' > /dev/null 2>&1";
            if (std::system(cmd.c_str()) == -1)
            {
                return;
            }
            ::setenv("LOCPATH", m_dir.path().c_str(), 1);
            m_ok = std::setlocale(LC_NUMERIC, "xx_XX.UTF-8") != ZV_NULL;
        }
        ~ScopedCommaLocale()
        {
            std::setlocale(LC_NUMERIC, m_saved.c_str());
            ::unsetenv("LOCPATH");
        }
        bool ok() const { return m_ok && std::localeconv()->decimal_point[0] == ','; }

    private:
        ScratchFolder m_dir;
        std::string m_saved;
        bool m_ok = false;
    };
} // namespace zvIoTest
