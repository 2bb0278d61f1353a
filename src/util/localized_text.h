#pragma once
// Texts shown to the user, looked up by (key, default text) in the language file of the
// host's user-interface language.
#include "GSRoot.hpp"

#include <string>

// The display text under (key, defaultText), UTF-8, or defaultText. Reads the language
// file afresh on every call, so an edited file shows at the next lookup.
std::string GetLocalizedText(const char* key, const char* defaultText);
// The same text as the host's string, in the host's default character code.
GS::UniString GetLocalizedUniString(const char* key, const char* defaultText);

// The host's user-interface language code ("USA", "CHI", ...); empty when it gives none.
GS::UniString GetHostLanguageCode();
