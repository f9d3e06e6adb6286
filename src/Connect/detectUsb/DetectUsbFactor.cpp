/*
 * Picks the detector class for a device kind, so that callers deal with just the IDetectUsb
 * interface.
 */
#include "src/Connect/detectUsb/DetectUsbFactor.h"

#include "src/Connect/DetectIOS.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Prints the text of a failed assertion and aborts by hand, because assert() itself does nothing
// under NDEBUG.
[[noreturn]] void ReservedKind()
{
    std::fprintf(stderr, "%s:%d: DetectUsbFactor::GetDetectUsb: Assertion `false' failed.\n", __FILE__, __LINE__);
    std::abort();
}

} // namespace

IDetectUsb* DetectUsbFactor::GetDetectUsb(tagUsbDeviceType type)
{
    switch (static_cast<int>(type)) {
    case USB_DEVICE_IOS:
        return new CDetectIOS;
    case USB_DEVICE_RESERVED_0:
    case USB_DEVICE_RESERVED_2:
    case USB_DEVICE_RESERVED_3:
        ReservedKind();
    default:
        return nullptr;
    }
}
