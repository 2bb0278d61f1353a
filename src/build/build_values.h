#pragma once
// The values that differ between the five deliverables. The add-on's code is compiled
// once; each deliverable links one definition of kBuild.
#include "build/help_pages.h" // kEnglishHelpPage, kChineseHelpPage: set at configure time

#include <cstddef>
#include <cstdint>

struct BuildValues {
    int hostVersion;               // 29, 26, 25, 22
    const char* languageTag;       // "en" or "ch", as in "zorvic_29_en.apx"
    uint32_t interfaceVersionWord; // host version << 16 | 1
    uint32_t hostVersionNumber;    // 29000 ...
    size_t apiTableBytes;          // how much of the host's API table this host hands over
    const char* dccLanguage;       // "English" or "Chinese"
    bool hasExportOptions;         // export options dialog, layer export, window thumbnail
    bool hasCategoryGrouping;      // category grouping and instancing in the live link
    bool resyncsOnAttributeEdits;  // attribute event handlers
    const char* helpPageAddress;   // what the help command opens
};

extern const BuildValues kBuild;
