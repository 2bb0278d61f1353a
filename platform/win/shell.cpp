/*
 * Journals every ShellExecuteW call, then answers with the answer a test set in an atomic, or else
 * by the address's scheme. The value -1 stands for "no answer set", so setting -1 acts like a
 * reset.
 */
#include "win/shell.h"

#include "win/codepage.h"
#include "win/journal.h"

#include <atomic>
#include <cctype>
#include <string>

namespace win {

namespace {
constexpr HINSTANCE_RESULT kNoAnswerSet = -1;
std::atomic<HINSTANCE_RESULT> gAnswer{kNoAnswerSet};

// The shell reads a scheme in any case.
bool IsWebAddress(const std::string& address) {
    std::string scheme = address.substr(0, address.find("://"));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return address.find("://") != std::string::npos && (scheme == "https" || scheme == "http");
}
} // namespace

void SetShellExecuteAnswer(HINSTANCE_RESULT answer) {
    gAnswer = answer;
}

void ResetShellExecuteAnswer() {
    gAnswer = kNoAnswerSet;
}

HINSTANCE_RESULT ShellExecuteW(HWND, const char16_t* verb, const char16_t* file, const char16_t*,
                               const char16_t*, int showMode) {
    std::string address = Utf16ToUtf8(file ? file : u"");
    journal::Append("win", "ShellExecuteW " + Utf16ToUtf8(verb ? verb : u"") + " \"" + address + "\" " +
                               std::to_string(showMode));
    if (HINSTANCE_RESULT answer = gAnswer; answer != kNoAnswerSet)
        return answer;
    return IsWebAddress(address) ? 42 : SE_ERR_FILE_NOT_FOUND;
}

} // namespace win
