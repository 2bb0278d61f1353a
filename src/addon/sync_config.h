#pragma once
// The sync-mode file "zorvi_config.json" in the add-on's data folder: whether syncing
// starts in live mode ("isVellio") or once mode ("isOnceSync"), kept between host runs.
#include <nlohmann/json.hpp>

#include <string>

// The file's narrow full path; empty when the data folder cannot be named within the
// host's 260-character buffers.
std::string GetSyncConfigPath();
// The file's value; null when it cannot be opened, is not JSON, or is JSON of another shape
// (not an object, or a "ZorviSync" that is not a text). Each problem is one line on
// standard error.
nlohmann::json ReadSyncConfig();
// Replaces the file with the value: 4-space indent, sorted members, CR LF line ends, no
// final line end. Written whole or not at all; a failure is one line on standard error.
void WriteSyncConfig(nlohmann::json value);

// Null, an empty object or an empty array: what an absent file reads as.
bool IsEmptySyncConfig(const nlohmann::json& value);
// Live mode, as start-up and the start command read the value: empty, absent member or
// "isVellio".
bool IsLiveSyncConfig(const nlohmann::json& value);
