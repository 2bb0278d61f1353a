// The names the notification handler's trace line gives an event value.
#include "addon/notify_events.h"

#include <gtest/gtest.h>

// Each bit with a known name adds that name, lowest bit first, joined by |. Bits without a name,
// such as 0x20000 and 0x100, add nothing, and 0 gives an empty string.
TEST(NotifyEvents, NamesEveryKnownBitInAscendingOrder) {
    struct Case {
        API_NotifyEventID event;
        const char* names;
    };
    for (const Case& c : {Case{0x80000, "APINotify_ChangeWindow"}, Case{0x5, "APINotify_New|APINotify_Open"},
                          Case{0x20000, ""}, Case{0x0, ""}, Case{0x100, ""},
                          Case{0x10000040, "APINotify_Quit|APINotify_ShowIn3DChanged"}})
        EXPECT_EQ(fmt::format("{}", NotifyEventToString{c.event}), c.names) << std::hex << c.event;
}
