/*
 * Reaches a device's files by turning the stored handle into a paired session, a service
 * connection and, on its socket, an AFC connection. GetFileData works on that AFC connection
 * alone: it asks for the file's size first, allocates once, then copies the contents in pieces
 * until that size is reached. The two connection pointers are the shared state; StopFileService
 * closes what they hold and nulls them, after a failed open as well as at destruction.
 */
#include "src/Connect/FileManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

am_device* Device(long handle)
{
    return reinterpret_cast<am_device*>(handle);
}

// The "st_size" value: decimal digits only, at most FileManager's limit;
// 0 for anything else (an empty, signed, malformed or too large value).
unsigned ParseSize(const char* text)
{
    if (!text || !*text)
        return 0;
    unsigned long long size = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        size = size * 10 + unsigned(*p - '0');
        // Checked after every digit, so size never passes ten times the limit plus 9 and cannot
        // overflow: "268435456" is accepted, "268435457" gives 0.
        if (size > FileManager::kMaxFileBytes)
            return 0;
    }
    return unsigned(size);
}

} // namespace

FileManager::~FileManager()
{
    StopFileService();
}

bool FileManager::StartAFCService()
{
    if (!IOSConnect(Device(m_deviceHandle), m_itunes))
        return false;
    int result = AMDeviceSecureStartService(Device(m_deviceHandle), "com.apple.afc", nullptr, &m_afcService);
    std::printf("[RET] AMDeviceSecureStartService(AMSVC_AFC) = %d\n", result);
    std::fflush(stdout);
    if (result != 0) {
        m_afcService = nullptr;
        return false;
    }
    const int socket = AMDServiceConnectionGetSocket(m_afcService);
    // AFCConnectionOpen is given just the bare socket, so a connection that comes with a secure
    // I/O context is refused here.
    if (AMDServiceConnectionGetSecureIOContext(m_afcService)) {
        StopFileService();
        return false;
    }
    if (AFCConnectionOpen(socket, 0, &m_afcConnection) != 0) {
        m_afcConnection = nullptr;
        StopFileService();
        return false;
    }
    std::printf("start afc service success\n");
    std::fflush(stdout);
    AMDeviceStopSession(Device(m_deviceHandle));
    AMDeviceDisconnect(Device(m_deviceHandle));
    return true;
}

int FileManager::GetFileData(const char* path, unsigned char*& data, unsigned& length)
{
    length = 0;
    if (!path)
        return -1;
    afc_dictionary* info = nullptr;
    int result = AFCFileInfoOpen(m_afcConnection, path, &info);
    if (result != 0) {
        std::printf("%s doesn't exist\n", path);
        std::fflush(stdout);
        return result;
    }
    unsigned size = 0;
    for (;;) {
        const char* key = nullptr;
        const char* value = nullptr;
        if (AFCKeyValueRead(info, &key, &value) != 0 || !key || !value) {
            if (key || value)
                std::printf("\t%s = %s\n", key ? key : "", value ? value : "");
            break;
        }
        std::printf("\t%s = %s\n", key, value);
        // The match ignores case and looks at the first seven characters; attributes before this
        // one are only printed.
        if (strncasecmp(key, "st_size", 7) == 0) {
            size = ParseSize(value);
            break;
        }
    }
    AFCKeyValueClose(info);
    // An empty file ends here just like one without a usable size, so success always means at
    // least one byte.
    if (size == 0) {
        std::printf("%s has a null size\n", path);
        std::fflush(stdout);
        return -1;
    }

    afc_file_ref file = 0;
    result = AFCFileRefOpen(m_afcConnection, path, kAFCFileModeRead, &file);
    if (result != 0) {
        std::printf("[RET]AFCFileRefOpen() = %d\n", result);
        std::fflush(stdout);
        return result;
    }
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(size) + 1, 1));
    if (!buffer) {
        AFCFileRefClose(m_afcConnection, file);
        return -1;
    }
    std::vector<unsigned char> piece(kReadChunk);
    unsigned done = 0;
    // A short read just moves done forward by what came. With full reads, a file of 300000 bytes
    // takes pieces of 131072, 131072 and 37856 bytes.
    while (done < size) {
        const uint32_t wanted = std::min(size - done, kReadChunk);
        uint32_t got = wanted;
        // No bytes before size is reached counts as a failure, so the loop cannot spin and a
        // partly filled buffer is never handed out.
        if (AFCFileRefRead(m_afcConnection, file, piece.data(), &got) != 0 || got == 0) {
            AFCFileRefClose(m_afcConnection, file);
            std::free(buffer);
            data = nullptr;
            std::fflush(stdout);
            return -1;
        }
        // Never more than asked for, whatever the service reports.
        got = std::min(got, wanted);
        std::memcpy(buffer + done, piece.data(), got);
        done += got;
    }
    AFCFileRefClose(m_afcConnection, file);
    data = buffer;
    length = size;
    std::fflush(stdout);
    return 0;
}

int FileManager::FmGetFileData(char* path, unsigned char*& data, unsigned& length)
{
    return GetFileData(path, data, length);
}

void FileManager::StopFileService()
{
    // Nulling the pointers lets the destructor run after an explicit stop without closing anything
    // twice.
    if (m_afcConnection) {
        // Closing the AFC connection closes the service under it.
        AFCConnectionClose(m_afcConnection);
        m_afcConnection = nullptr;
        m_afcService = nullptr;
    } else if (m_afcService) {
        AMDServiceConnectionInvalidate(m_afcService);
        m_afcService = nullptr;
    }
    std::printf("stop service success\n");
    std::fflush(stdout);
}
