/*
 * Shows the not-found dialog, each localized key falling back to its given default, with an OK
 * button.
 */
#include "link/not_found_message.h"

#include "util/localized_text.h"
#include "util/message_dialogs.h"

void ShowNotFoundMessage(const char* titleKey, const char* titleDefault, const char* textKey,
                         const char* textDefault) {
    ShowOKDialog(32617, GetLocalizedUniString(titleKey, titleDefault),
                 GetLocalizedUniString(textKey, textDefault), GetLocalizedUniString("kOK", "OK"));
}
