#pragma once
// A long run of the user's edits for soak runs and benchmarks: move an element, add one,
// delete one and change a material's colour, in turn.
#include "hostsim/host.h"

#include <string>

namespace hostsim {

enum class EditKind { Move, Add, Delete, Material };

struct RotatingEdit {
    EditKind kind;
    std::string changed; // the element's GUID text, or the material's name
};

// "move", "add", "delete", "material".
const char* EditKindName(EditKind kind);

// Edit n (from 1) of the rotation, made through the host's edit calls on its model, which
// must hold elements and a named material. Each kind goes through the elements with a stride
// of its own; a moved element is one under observation where there is one (the host tells
// the add-on only of those moving); an added element is a copy of one there under a fresh GUID; each change
// of a material's colour differs from the one before.
RotatingEdit PlayRotatingEdit(Host& host, int n);

} // namespace hostsim
