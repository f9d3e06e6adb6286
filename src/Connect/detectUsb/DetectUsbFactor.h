#pragma once
// Makes the detector for a kind of USB device.
#include "src/Connect/detectUsb/IDetectUsb.h"

// 1 is the iOS kind, the only one with a detector; 0, 2 and 3 are reserved.
// Fixed to int so that any other int is a valid (unknown) kind, not one
// outside the enumeration's range.
enum tagUsbDeviceType : int {
    USB_DEVICE_RESERVED_0 = 0,
    USB_DEVICE_IOS = 1,
    USB_DEVICE_RESERVED_2 = 2,
    USB_DEVICE_RESERVED_3 = 3,
};

class DetectUsbFactor {
public:
    // A new detector that the caller owns: a CDetectIOS for the iOS kind,
    // null for an unknown kind. Asking for a reserved kind is a programming
    // error and stops the program (in every build type).
    static IDetectUsb* GetDetectUsb(tagUsbDeviceType type);
};
