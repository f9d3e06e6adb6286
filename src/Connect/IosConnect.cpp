/*
 * Tries the short way first, starting a session on the connection as it stands, and only when that
 * fails rebuilds connection, pairing and session in that order, ending at the first step that
 * fails.
 */
#include "src/Connect/IosConnect.h"

#include <cstdio>

bool ios_connect(am_device* device)
{
    if (AMDeviceStartSession(device) == 0)
        return true;
    AMDeviceStopSession(device);
    AMDeviceDisconnect(device);

    int result = AMDeviceConnect(device);
    std::printf("[RET]AMDeviceConnect() = %d\n", result);
    if (result != 0)
        return false;
    result = AMDeviceIsPaired(device);
    std::printf("[RET]AMDeviceIsPaired() = %d\n", result);
    // Unlike the other calls here, this one answers yes or no, so 0 means not paired.
    if (result == 0)
        return false;
    result = AMDeviceValidatePairing(device);
    std::printf("[RET]AMDeviceValidatePairing() = %d\n", result);
    if (result != 0)
        return false;
    result = AMDeviceStartSession(device);
    std::printf("[RET]AMDeviceStartSession() = %d\n", result);
    std::fflush(stdout);
    return result == 0;
}

bool IOSConnect(am_device* device, const tagiTunesMobileDevice*)
{
    return ios_connect(device);
}
