#pragma once
// The view toolkit as a whole.

namespace platform {

class Toolkit {
public:
    // Forgets every piece of process-wide toolkit state: windows, the first
    // responder, the keyboard, orientation, animations, visible alerts, sheets
    // and popovers, recorders, cached images, injected font metrics, the table
    // inconsistency count, the presentation observer and the installed
    // appearance (tests). Interface-file builders and the inconsistency
    // handler stay.
    static void reset();
};

}  // namespace platform
