#pragma once
// The menu items' texts in the host's language, set once at start-up.

void LocalizeMenuItems();
