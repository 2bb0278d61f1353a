/*
 * Holds a single set of link hooks, replaced as a whole by SetLinkHooks.
 */
#include "link/link_hooks.h"

namespace {
LinkHooks hooks;
}

void SetLinkHooks(const LinkHooks& newHooks) {
    hooks = newHooks;
}

const LinkHooks& GetLinkHooks() {
    return hooks;
}
