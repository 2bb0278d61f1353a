#pragma once
// What the add-on reads from the renderer's bridge at start-up.
#include <optional>
#include <string>

// The renderer's version text, UTF-8; empty when the bridge has none.
std::string ReadRendererVersion();
// The renderer's client identifier (8-bit text); empty when the bridge has none.
std::string ReadRendererClientId();
// The bridge's log folder; none when it fills the bridge's buffer and so may have been cut.
std::optional<std::u16string> ReadRendererLogDir();
