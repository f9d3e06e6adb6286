#pragma once
// Reads whole files from a device's AFC file service.
//
// Order of use: SetDeviceHandle (and optionally setitunes), StartAFCService,
// any number of GetFileData, then StopFileService or destruction. Every
// failure is reported by the result and a line on standard output.
#include "platform/device/MobileDevice.h"
#include "src/Connect/IosConnect.h"

class FileManager {
public:
    // Largest device file GetFileData reads, in bytes; a larger size is
    // refused like a missing one.
    static constexpr unsigned kMaxFileBytes = 256u * 1024u * 1024u;
    // Bytes asked for per AFC read.
    static constexpr unsigned kReadChunk = 131072;

    FileManager() = default;
    // Calls StopFileService.
    ~FileManager();
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;

    void SetDeviceHandle(long device) { m_deviceHandle = device; }
    long GetDeviceHandle() const { return m_deviceHandle; }
    void setitunes(const tagiTunesMobileDevice* itunes) { m_itunes = itunes; }

    // Connects (IOSConnect), starts "com.apple.afc" and opens the AFC
    // connection on it; the lockdown session is then closed (the AFC
    // connection stays usable). False on any failure.
    bool StartAFCService();
    // Reads the whole file at `path`: 0 with `data` a new buffer of
    // `length` bytes plus a NUL (the caller frees it with free()), else an
    // AFC error code or -1 with `data` untouched or null and `length` 0.
    int GetFileData(const char* path, unsigned char*& data, unsigned& length);
    int FmGetFileData(char* path, unsigned char*& data, unsigned& length);
    // Closes the AFC connection when one is open.
    void StopFileService();

private:
    am_device_service_connection* m_afcService = nullptr;
    afc_connection* m_afcConnection = nullptr;
    long m_deviceHandle = 0;
    const tagiTunesMobileDevice* m_itunes = nullptr;
};
