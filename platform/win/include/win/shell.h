#pragma once
// The shell's "open this" service: hands a document or web address to the program that
// the user's system opens it with.
#include <cstdint>

namespace win {

struct WindowObject;
using HWND = WindowObject*; // as the window services name a window
using HINSTANCE_RESULT = intptr_t;
constexpr int SW_SHOWNORMAL = 1;
constexpr HINSTANCE_RESULT SE_ERR_FILE_NOT_FOUND = 2;

// Journals "ShellExecuteW <verb> "<file>" <show mode>" under "win". Nothing is started
// here: an http or https address answers 42 (above 32: done), anything else
// SE_ERR_FILE_NOT_FOUND, as the shell answers for an address it cannot open; a test can
// set the answer instead.
HINSTANCE_RESULT ShellExecuteW(HWND window, const char16_t* verb, const char16_t* file,
                               const char16_t* parameters, const char16_t* directory, int showMode);

// Every later ShellExecuteW answers `answer`, until ResetShellExecuteAnswer.
void SetShellExecuteAnswer(HINSTANCE_RESULT answer);
void ResetShellExecuteAnswer();

} // namespace win
