#pragma once
// A file's bytes as the tests compare them: read in binary, so line ends stay as written.
// A file that cannot be opened reads as empty.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of `text` without their '\n'; a last line without one counts as well.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    return SplitLines(ReadFile(file));
}
