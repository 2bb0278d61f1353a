#pragma once
// The small menu commands: settings, online help and the palette.

// Opens the build's help page in the user's browser; an address that cannot be opened
// fails silently.
void OpenHelpPage();
// Shows the palette, refreshed, when menu item 32513 has no check mark, hides it
// otherwise, and sets the mark to match.
void TogglePalette();
