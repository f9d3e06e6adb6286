/*
 * Wraps the plist codec for callers that use raw buffers and C paths, turning unusable input into
 * a null node.
 */
#include "src/Connect/PlistUtil.h"

#include "platform/plist/PlistCodec.h"
#include "src/util/MXUtils.h"

#include <cstdlib>
#include <cstring>

bool plistToBin(const plist::Node& plist, char*& buffer, unsigned& length)
{
    const std::string bytes = plist::ToBytes(plist, plist::Format::Binary);
    length = unsigned(bytes.size());
    // The byte for the NUL also keeps the request above zero when the list gave no bytes.
    buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!buffer) {
        length = 0;
        return true;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

bool plistFromBin(plist::Node* out, char* buffer, unsigned& length)
{
    // A null buffer is fine when length is 0, as it is then not read.
    if (!out || (!buffer && length))
        return false;
    *out = length ? plist::FromBytes(std::string(buffer, length)) : plist::Node();
    return true;
}

plist::Node ParsePList(const char* path)
{
    if (!path || !*path || !FileExist(path))
        return plist::Node();
    return plist::FromFile(path);
}
