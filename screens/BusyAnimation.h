#pragma once
// The host's busy animation over the main window while a server call runs.
// It stops when the scope ends, so on a failure it is gone before the failure
// passes on.

class BusyAnimation {
public:
    BusyAnimation();
    ~BusyAnimation();
    BusyAnimation(const BusyAnimation&) = delete;
    BusyAnimation& operator=(const BusyAnimation&) = delete;
};
