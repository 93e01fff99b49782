#pragma once

// Reading back what the Navora tests' runs wrote.

#include <fstream>
#include <string>
#include <vector>

namespace zvNavoraTest
{
    /// The file's lines; none when it cannot be read.
    inline std::vector<std::string> lines(const std::string& path)
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
        {
            out.push_back(line);
        }
        return out;
    }
} // namespace zvNavoraTest
