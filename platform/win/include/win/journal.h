#pragma once
// One ordered journal of everything the stand-ins see: host calls, dialogs shown and
// answered, files touched and bridge calls. Tests read it to check what happened.
#include <string>
#include <string_view>
#include <vector>

namespace journal {

struct Record {
    std::string source; // "host", "dialog", "file", "bridge", "win"
    std::string text;
};

void Append(std::string_view source, std::string_view text);
std::vector<Record> Records();
// The texts of one source, in order.
std::vector<std::string> Texts(std::string_view source);
// True when some record of the source starts with the prefix.
bool Contains(std::string_view source, std::string_view prefix);
size_t Count(std::string_view source, std::string_view prefix);
void Clear();

} // namespace journal
