// The message loop of the DeviceLink backup client and the handlers of the
// device's requests. Every request is answered (a device waits for its
// reply), every element is checked for its type, and any frame that breaks
// the protocol ends the loop with kStatusProtocol so nothing later is misread.
#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include <QLoggingCategory>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceBackup)

namespace {

// File-transfer frame codes.
enum : unsigned char {
    kCodeSuccess = 0x00,
    kCodeLocalError = 0x06,
    kCodeRemoteError = 0x0b,
    kCodeFileData = 0x0c,
};

constexpr uint32_t kMaxNameBytes = 4096;
// The device may stay silent between messages for minutes (it prepares a
// snapshot before its first request, and asks for its passcode first),
// up to the channel's kMaxPauseMs; the log says so every 2 seconds.
constexpr unsigned kNotReadyWaitMs = 2000;
constexpr size_t kSendChunk = 32 * 1024;
constexpr const char* kEmptyParameter = "___EmptyParameterString___";
constexpr double kAppleEpochOffset = 978307200.0;

bool AllStrings(const plist::Node& array)
{
    if (!array.isArray())
        return false;
    for (size_t i = 0; i < array.size(); ++i) {
        if (array.at(i).type() != plist::Node::Type::String)
            return false;
    }
    return true;
}

const plist::Node* StringAt(const plist::Node& message, size_t i)
{
    const plist::Node& n = message.at(i);
    return n.type() == plist::Node::Type::String ? &n : nullptr;
}

// A number element (the device sends reals; integers are accepted too).
bool NumberOf(const plist::Node& n, double& value)
{
    switch (n.type()) {
    case plist::Node::Type::Real: value = n.realValue(); return true;
    case plist::Node::Type::Integer: value = double(n.integerValue()); return true;
    case plist::Node::Type::Unsigned: value = double(n.unsignedValue()); return true;
    default: return false;
    }
}

bool IsInfoPlist(const std::string& relative)
{
    return relative.size() == 10 && ::strncasecmp(relative.c_str(), "Info.plist", 10) == 0;
}

} // namespace

CDeviceBackup::Step CDeviceBackup::FromChannel(DLResult result)
{
    if (result == DLResult::Ok)
        return Step::Continue;
    qCWarning(lcDeviceBackup, "backup exchange ended: %s", DLResultText(result));
    return Step::Fail;
}

int CDeviceBackup::ParseDLMessage()
{
    int result = kStatusNoFinalMessage;
    uint64_t lastMessage = m_channel->Now();
    for (;;) {
        if (m_stopped) {
            SendDisconnect();
            return kStatusStopped;
        }
        plist::Node message;
        std::string name;
        const DLResult r = m_channel->ReceiveMessage(message, name, kNotReadyWaitMs);
        if (r == DLResult::TimedOut) {
            qCDebug(lcDeviceBackup, "Device is not ready yet. Going to try again in 2 seconds...");
            if (m_channel->Now() - lastMessage >= CDeviceLinkChannel::kMaxPauseMs) {
                qCWarning(lcDeviceBackup, "the device has been silent too long");
                return kStatusProtocol;
            }
            continue;
        }
        if (r != DLResult::Ok) {
            FromChannel(r);
            return r == DLResult::Stopped ? kStatusStopped : kStatusProtocol;
        }

        Step step = Step::Fail;
        if (name == "DLMessageDownloadFiles") {
            NoteProgress(message, 3, false);
            step = AllStrings(message.at(1)) ? SendFileToDevice(message.at(1)) : Step::Fail;
        } else if (name == "DLMessageUploadFiles") {
            // The figure an upload carries counts once its files are here.
            step = RecvFileFromDevice();
            if (step == Step::Continue)
                NoteProgress(message, 2, true);
        } else if (name == "DLContentsOfDirectory") {
            const plist::Node* path = StringAt(message, 1);
            step = path ? SendListDirectory(path->stringValue()) : Step::Fail;
        } else if (name == "DLMessageCreateDirectory") {
            const plist::Node* path = StringAt(message, 1);
            step = path ? CreateDirectory(path->stringValue()) : Step::Fail;
        } else if (name == "DLMessageMoveFiles" || name == "DLMessageMoveItems") {
            NoteProgress(message, 3, false);
            step = MoveItems(message.at(1), result);
        } else if (name == "DLMessageRemoveFiles" || name == "DLMessageRemoveItems") {
            NoteProgress(message, 3, false);
            step = AllStrings(message.at(1)) ? RemoveItems(message.at(1), result) : Step::Fail;
        } else if (name == "DLMessageCopyItem") {
            const plist::Node* from = StringAt(message, 1);
            const plist::Node* to = StringAt(message, 2);
            step = from && to ? CopyItem(from->stringValue(), to->stringValue()) : Step::Fail;
        } else if (name == "DLMessageGetFreeDiskSpace") {
            step = SendFreeDiskSpace();
        } else if (name == "DLMessagePurgeDiskSpace") {
            // Nothing of the host's is purged, and the device hears so, as
            // later versions of libimobiledevice's backup tool answer it.
            const std::string unsupported = "Operation not supported";
            step = SendStatusResponse(-1, &unsupported, plist::Node::dict());
        } else if (name == "DLMessageDisconnect") {
            return result;
        } else if (name == "DLMessageProcessMessage") {
            step = ProcessMessage(message.at(1), result);
            if (step == Step::End)
                return result;
        } else {
            qCDebug(lcDeviceBackup, "ignoring an unknown message");
            step = Step::Continue;
        }
        if (step == Step::Fail) {
            qCWarning(lcDeviceBackup, "malformed or broken request; the backup ends");
            return m_stopped ? kStatusStopped : kStatusProtocol;
        }
        lastMessage = m_channel->Now();
    }
}

void CDeviceBackup::NoteProgress(const plist::Node& message, size_t index, bool upload)
{
    // An upload's figure is the device's own, 0 included; elsewhere a device
    // sends 0 where it has no figure, so only a value above 0 moves the bar.
    // A value outside 0 to 100 is no percentage and is not believed.
    double progress = 0;
    if (!NumberOf(message.at(index), progress) || !(progress >= 0 && progress <= 100) || (!upload && progress == 0))
        return;
    m_progress = progress;
    if (m_observer)
        m_observer(false, progress, 0);
}

CDeviceBackup::Step CDeviceBackup::ProcessMessage(const plist::Node& body, int& result)
{
    if (!body.isDict())
        return Step::Fail;
    const std::optional<double> code = body.numberAt("ErrorCode");
    if (!code)
        return Step::Fail;
    if (*code == 0)
        result = 0;
    else if (*code >= INT_MIN && *code <= INT_MAX && int(*code) != 0)
        result = int(*code);
    else
        result = -1; // a code that is no whole int is a failure all the same
    if (result != 0) {
        const std::string description = body.stringAt("ErrorDescription").value_or(std::string());
        if (description.find("Invalid password") != std::string::npos)
            result = -1;
        qCWarning(lcDeviceBackup, "the device reports error %d", result);
    }
    qCDebug(lcDeviceBackup, "send Disconnect Message");
    if (!SendDisconnect() && result == 0)
        result = -1;
    return Step::End;
}

CDeviceBackup::Step CDeviceBackup::SendStatusResponse(int code, const std::string* text, plist::Node fourth)
{
    plist::Node message = plist::Node::array();
    message.append(plist::Node::string("DLMessageStatusResponse"))
        .append(plist::Node::integer(code))
        .append(plist::Node::string(text ? *text : kEmptyParameter))
        .append(fourth.isNull() ? plist::Node::string(kEmptyParameter) : std::move(fourth));
    return FromChannel(m_channel->SendMessage(message));
}

void CDeviceBackup::NoteFileError(int& code, std::string& text, int err)
{
    code = DeviceErrorCode(err);
    text = ErrorText(err);
}

DLResult CDeviceBackup::ReceiveFileName(std::string& name)
{
    name.clear();
    uint32_t length = 0;
    DLResult r = m_channel->ReceiveU32(length);
    if (r != DLResult::Ok || length == 0)
        return r;
    if (length > kMaxNameBytes)
        return DLResult::TooLong;
    name.resize(length);
    return m_channel->Receive(&name[0], length);
}

// ---- DLMessageDownloadFiles: the device asks for files of the backup ------

CDeviceBackup::Step CDeviceBackup::SendFileToDevice(const plist::Node& paths)
{
    plist::Node errors = plist::Node::dict();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (m_stopped)
            return Step::Fail;
        if (SendOneFile(paths.at(i).stringValue(), errors) != Step::Continue)
            return Step::Fail;
    }
    if (FromChannel(m_channel->SendU32(0)) != Step::Continue)
        return Step::Fail;
    if (errors.size() == 0)
        return SendStatusResponse(0, nullptr, plist::Node::dict());
    const std::string multi = "Multi status";
    return SendStatusResponse(-13, &multi, std::move(errors));
}

CDeviceBackup::Step CDeviceBackup::SendOneFile(const std::string& devicePath, plist::Node& errors)
{
    if (devicePath.empty() || devicePath.size() > kMaxNameBytes)
        return Step::Fail;
    if (FromChannel(m_channel->SendU32(uint32_t(devicePath.size()))) != Step::Continue
        || FromChannel(m_channel->Send(devicePath.data(), devicePath.size())) != Step::Continue)
        return Step::Fail;

    std::string local;
    int err = m_files.Map(devicePath, local);
    int fd = -1;
    if (err == 0)
        err = m_files.OpenRead(local, fd);
    if (err == 0) {
        // An empty file goes out as its end block alone.
        char header[5];
        for (;;) {
            const ssize_t n = ::read(fd, m_buffer.data(), std::min(m_buffer.size(), kSendChunk));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = errno;
                break;
            }
            if (n == 0)
                break;
            PutU32(header, uint32_t(n) + 1);
            header[4] = char(kCodeFileData);
            if (FromChannel(m_channel->Send(header, 5)) != Step::Continue
                || FromChannel(m_channel->Send(m_buffer.data(), size_t(n))) != Step::Continue) {
                ::close(fd);
                return Step::Fail;
            }
        }
        ::close(fd);
        if (err == 0) {
            PutU32(header, 1);
            header[4] = char(kCodeSuccess);
            return FromChannel(m_channel->Send(header, 5));
        }
    }
    // The device learns of the failure in an error block, and again in the
    // multi-status reply after the last file.
    const std::string text = ErrorText(err);
    if (err != ENOENT)
        qCWarning(lcDeviceBackup, "a requested file cannot be read: %s", text.c_str());
    plist::Node entry = plist::Node::dict();
    entry.set("DLFileErrorString", plist::Node::string(text))
        .set("DLFileErrorCode", plist::Node::integer(DeviceErrorCode(err)));
    errors.set(devicePath, entry);
    std::string block(5, '\0');
    PutU32(&block[0], uint32_t(text.size()) + 1);
    block[4] = char(kCodeLocalError);
    block += text;
    return FromChannel(m_channel->Send(block.data(), block.size()));
}

// ---- DLMessageUploadFiles: the device sends files of the backup -----------

CDeviceBackup::Step CDeviceBackup::RecvFileFromDevice()
{
    int errorCode = 0;
    std::string errorText;
    for (;;) {
        if (m_stopped)
            return Step::Fail;
        std::string folderName, devicePath;
        if (FromChannel(ReceiveFileName(folderName)) != Step::Continue)
            return Step::Fail;
        if (folderName.empty())
            break; // the end of the list
        if (FromChannel(ReceiveFileName(devicePath)) != Step::Continue)
            return Step::Fail;
        if (devicePath.empty())
            break;

        uint32_t length = 0;
        unsigned char code = 0;
        if (FromChannel(m_channel->ReceiveU32(length)) != Step::Continue
            || FromChannel(m_channel->Receive(&code, 1)) != Step::Continue)
            return Step::Fail;
        if (length == 0)
            return Step::Fail; // a block counts its code byte: 0 cannot be

        std::string local, relative;
        int err = m_files.Map(devicePath, local, &relative);
        if (err == 0 && relative.empty())
            err = EISDIR; // the backup folder itself is no file
        else if (err == 0 && devicePath.find('/') == std::string::npos)
            err = EINVAL; // a device's file always lies in its folder
        else if (err == 0 && IsInfoPlist(relative))
            err = EPERM; // the host writes Info.plist
        CNewFile file;
        if (err == 0)
            err = m_files.OpenWrite(local, file);
        if (err != 0)
            NoteFileError(errorCode, errorText, err);

        bool hadData = false;
        while (code == kCodeFileData) {
            uint64_t left = length - 1;
            while (left > 0) {
                const size_t part = size_t(std::min<uint64_t>(left, m_buffer.size()));
                const DLResult r = m_channel->Receive(m_buffer.data(), part);
                if (r != DLResult::Ok)
                    return FromChannel(r == DLResult::TimedOut ? DLResult::Stalled : r);
                if (file.IsOpen()) {
                    if (int werr = file.Write(m_buffer.data(), part)) {
                        // The rest of this file is read and dropped so the
                        // stream stays in step; the device hears of it.
                        file.Discard();
                        NoteFileError(errorCode, errorText, werr);
                    }
                }
                left -= part;
            }
            hadData = true;
            if (FromChannel(m_channel->ReceiveU32(length)) != Step::Continue)
                return Step::Fail;
            if (length == 0)
                break;
            if (FromChannel(m_channel->Receive(&code, 1)) != Step::Continue)
                return Step::Fail;
        }
        if (file.IsOpen()) {
            if (int cerr = file.Commit())
                NoteFileError(errorCode, errorText, cerr);
        }
        if (length == 0)
            break; // the device ended the list right after the data

        if (code == kCodeRemoteError) {
            // The device's text names the file on the device, so it is read
            // and dropped; the log says only that an error came.
            if (FromChannel(m_channel->Discard(length - 1)) != Step::Continue)
                return Step::Fail;
            // After data this code only marks the end of the file.
            if (!hadData)
                qCWarning(lcDeviceBackup, "Received an error message from device (%u bytes)", unsigned(length - 1));
        } else if (FromChannel(m_channel->Discard(length - 1)) != Step::Continue) {
            return Step::Fail; // the end block carries nothing; a longer one is skipped
        }
    }
    return SendStatusResponse(errorCode, errorCode ? &errorText : nullptr, plist::Node::dict());
}

// ---- DLContentsOfDirectory ----------------------------------------------

CDeviceBackup::Step CDeviceBackup::SendListDirectory(const std::string& path)
{
    std::string local;
    plist::Node entries = plist::Node::dict();
    if (m_files.Map(path, local) == 0) {
        if (DIR* dir = ::opendir(local.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                // A file the host is writing, or one an ended run left, is
                // no file of the backup.
                if (name == "." || name == ".." || CBackupFolder::IsPartialName(name))
                    continue;
                struct stat st;
                if (::lstat((local + "/" + name).c_str(), &st) != 0)
                    continue;
                const char* type = S_ISDIR(st.st_mode) ? "DLFileTypeDirectory"
                                   : S_ISREG(st.st_mode) ? "DLFileTypeRegular" : "DLFileTypeUnknown";
                plist::Node item = plist::Node::dict();
                item.set("DLFileType", plist::Node::string(type))
                    .set("DLFileSize", plist::Node::unsignedInteger(uint64_t(st.st_size)))
                    .set("DLFileModificationDate", plist::Node::date(double(st.st_mtime) - kAppleEpochOffset));
                entries.set(name, item);
            }
            ::closedir(dir);
        }
    }
    return SendStatusResponse(0, nullptr, std::move(entries));
}

// ---- DLMessageCreateDirectory --------------------------------------------

CDeviceBackup::Step CDeviceBackup::CreateDirectory(const std::string& path)
{
    std::string local;
    int err = m_files.Map(path, local);
    if (err == 0)
        err = m_files.MakeDirs(local);
    std::string text;
    int code = 0;
    if (err)
        NoteFileError(code, text, err);
    return SendStatusResponse(code, err ? &text : nullptr);
}

// ---- DLMessageMoveFiles / DLMessageMoveItems: source -> destination ------

CDeviceBackup::Step CDeviceBackup::MoveItems(const plist::Node& moves, int& result)
{
    if (!moves.isDict())
        return Step::Fail;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (moves.at(i).type() != plist::Node::Type::String)
            return Step::Fail;
    }
    int code = 0;
    std::string text;
    for (size_t i = 0; i < moves.size(); ++i) {
        std::string from, to, fromRelative, toRelative;
        int err = m_files.Map(moves.keys()[i], from, &fromRelative);
        if (err == 0)
            err = m_files.Map(moves.at(i).stringValue(), to, &toRelative);
        if (err == 0 && (IsInfoPlist(fromRelative) || IsInfoPlist(toRelative)))
            err = EPERM; // the host's own Info.plist is neither replaced nor taken away
        if (err == 0)
            err = m_files.Move(from, to);
        if (err) {
            NoteFileError(code, text, err);
            break;
        }
    }
    // The loop's result follows the request: a device that disconnects
    // after its last moves has ended well when they did.
    result = code;
    return SendStatusResponse(code, code ? &text : nullptr, plist::Node::dict());
}

// ---- DLMessageRemoveFiles / DLMessageRemoveItems -------------------------

CDeviceBackup::Step CDeviceBackup::RemoveItems(const plist::Node& paths, int& result)
{
    int code = 0;
    std::string text;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string local, relative;
        int err = m_files.Map(paths.at(i).stringValue(), local, &relative);
        if (err == 0 && IsInfoPlist(relative))
            continue; // the host's own Info.plist stays
        if (err == 0)
            err = m_files.Remove(local);
        if (err == ENOENT)
            continue; // what is not there is removed already
        if (err) {
            NoteFileError(code, text, err);
            break;
        }
    }
    result = code;
    return SendStatusResponse(code, code ? &text : nullptr, plist::Node::dict());
}

// ---- DLMessageCopyItem -----------------------------------------------------

CDeviceBackup::Step CDeviceBackup::CopyItem(const std::string& from, const std::string& to)
{
    std::string source, target, targetRelative;
    int err = m_files.Map(from, source);
    if (err == 0)
        err = m_files.Map(to, target, &targetRelative);
    if (err == 0 && IsInfoPlist(targetRelative))
        err = EPERM; // the host's own Info.plist stays
    if (err == 0)
        err = m_files.Copy(source, target);
    int code = 0;
    std::string text;
    if (err)
        NoteFileError(code, text, err);
    return SendStatusResponse(code, err ? &text : nullptr, plist::Node::dict());
}

// ---- DLMessageGetFreeDiskSpace ---------------------------------------------

CDeviceBackup::Step CDeviceBackup::SendFreeDiskSpace()
{
    uint64_t free = 0;
    if (const int err = m_files.FreeBytes(free)) {
        int code = 0;
        std::string text;
        NoteFileError(code, text, err);
        return SendStatusResponse(code, &text, plist::Node::unsignedInteger(0));
    }
    return SendStatusResponse(0, nullptr, plist::Node::unsignedInteger(free));
}
