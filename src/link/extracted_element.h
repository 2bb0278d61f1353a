#pragma once
// A new or changed element of a category, extracted and held until its category's node is
// sent.
#include "link/direct_linker.h"
#include "link/node_recorder.h"
#include "util/string_conv.h"

#include <string>

// Its entry's name in the cache, made on the pool thread, and what its extraction recorded.
struct DirectLinker::ExtractedElement {
    ExtractedElement(const GS::Guid& id, DirectLinker& linker) : name(GuidText(id)), recorder(linker) {}

    std::u16string name;
    NodeRecorder recorder;
};
