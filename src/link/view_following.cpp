#include "link/view_following.h"

void DetachSightObserver() {
    // Nothing to detach yet: the observer is attached by the view commands.
}
