#pragma once
// Bringing a device into an open lockdown session: connect, check and
// validate the pairing, start the session. Each step's result is printed
// ("[RET]AMDeviceConnect() = %d\n" and its kin) to standard output.
#include "platform/device/MobileDevice.h"

// Opaque; only pointers to it are passed.
struct tagiTunesMobileDevice;

// True when the device is connected, paired and in an open lockdown
// session. A session that is open already counts at once; otherwise the
// stale session and connection are closed and the sequence runs anew. The
// session stays open.
bool ios_connect(am_device* device);
// The same sequence; `itunes` is not read.
bool IOSConnect(am_device* device, const tagiTunesMobileDevice* itunes);
