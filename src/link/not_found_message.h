#pragma once
// The message that the project holds nothing of what a command sends (dialog 32617).
void ShowNotFoundMessage(const char* titleKey, const char* titleDefault, const char* textKey,
                         const char* textDefault);
