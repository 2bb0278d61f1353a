#pragma once
// The names of the host's project events, for the notification handler's trace line.
#include "HostAddOn.hpp"

#include <fmt/format.h>

#include <string>

// The names of every known bit set in `event`, in ascending bit order, joined by "|";
// empty when no known bit is set. The host-26, 25 and 22 builds know four more events.
std::string NotifyEventNames(API_NotifyEventID event);

// An event value as "{}" prints it: its names.
struct NotifyEventToString {
    API_NotifyEventID event;
};

template <> struct fmt::formatter<NotifyEventToString> : fmt::formatter<fmt::string_view> {
    template <class Context> auto format(const NotifyEventToString& value, Context& ctx) const {
        std::string names = NotifyEventNames(value.event);
        return fmt::format_to(ctx.out(), "{}", names);
    }
};
