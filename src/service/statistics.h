#pragma once
// Facts about the last model handled, sent once at unload as "S_statistics". Each record
// replaces the previous value: the event reports the last values, not totals.
#include <string>
#include <vector>

void RecordMeshCount(int count);
// Reached from the pool threads of a sync pass too.
void RecordMapFormats(std::vector<std::string> formats);
void RecordLightStatistics(int count, std::vector<std::string> kinds);
void ReportStatistics();
