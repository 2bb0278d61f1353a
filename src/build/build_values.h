#pragma once
// The values that differ between the five deliverables. The add-on's code is compiled
// once; each deliverable links one definition of kBuild.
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

// The help pages: the add-on's topic in the user forum for the English builds, its page on
// the documentation site for the Chinese ones.
inline constexpr const char* kEnglishHelpPage = "https://forum.zorvirender.com/t/zorvic-sync-add-on/37";
inline constexpr const char* kChineseHelpPage = "https://docs.zorvirender.cn/zorvic/sync.html";

extern const BuildValues kBuild;
