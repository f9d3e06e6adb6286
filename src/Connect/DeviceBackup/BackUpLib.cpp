/*
 * Puts the device backup client behind the IBackUp interface: BackUpNew checks its arguments and
 * creates a session, which copies the udid and folder but keeps only the caller's device pointer,
 * and BackUpDelete ends it.
 */
#include "src/Connect/DeviceBackup/BackUpLib.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include <string>

namespace {

class CBackUpSession : public IBackUp {
public:
    CBackUpSession(std::string udid, void* device, std::string folder)
        : m_udid(std::move(udid)), m_device(device), m_folder(std::move(folder)) {}

    bool Start(BackUpProgressCallback callback, void* context) override
    {
        // Checked first so that a refused second Start leaves the running backup's progress
        // observer in place.
        if (m_client.IsBackuping())
            return false;
        // The context is captured as a bare pointer, so it must outlive the progress reports.
        m_client.SetProgressObserver([callback, context](bool finished, double progress, int status) {
            if (callback)
                callback(context, BackUpProgressInfo{finished, progress, status});
        });
        return m_client.BackupStartInto(m_device, m_folder.c_str(), m_udid.c_str());
    }
    bool Pause() override { return false; }
    bool Stop() override { return m_client.BackupStop(); }
    bool AwaitingPasscode() override { return m_client.IsAwaitingPasscode(); }

private:
    std::string m_udid;
    void* m_device;
    std::string m_folder;
    CDeviceBackup m_client; // last: its destructor joins the worker first
};

} // namespace

IBackUp* BackUpNew(const char* udid, void* device, const char* folder)
{
    if (!udid || !ValidDeviceUdid(udid) || !device || !folder || !*folder)
        return nullptr;
    return new CBackUpSession(udid, device, folder);
}

void BackUpDelete(IBackUp*& object)
{
    delete object;
    // Nulling the caller's own pointer makes a repeated call harmless.
    object = nullptr;
}
