#pragma once
// What the plain and the layer-structured export share inside the exporter.
#include "GSRoot.hpp"

#include <string>

namespace KVN {

// Every bridge function the export calls: without one of them it cannot write a mesh file.
bool BridgeCanExport(bool layered);
// The notice of an export the bridge cannot serve: a function or a session is missing.
void ShowBridgeRefused();
// The notice of an export that has nothing to do or cannot run.
void ShowNotice(const char* key, const char* defaultText);
// The report of an export that failed on the way, as the export dialog gives it.
void ShowFailure();
GS::UniString HostText(const char* text);
void ReportExportUsage(bool selectedOnly, const char* group);

} // namespace KVN
