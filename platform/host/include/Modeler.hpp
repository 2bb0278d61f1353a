#pragma once
// The host's 3D modeler.

namespace Modeler {

// The view of the 3D window. The host owns it; callers borrow it.
class Sight {
public:
    virtual ~Sight() = default;
};

} // namespace Modeler
