#pragma once
// Property lists of the device layer: to and from their binary form in
// memory, and read from a file on this computer.
#include "platform/plist/PlistNode.h"

// Serialises `plist` in binary form into a new malloc'd `buffer` of
// `length` bytes followed by a NUL (the caller frees it with free());
// `length` is 0 when the list cannot be written. Always true.
bool plistToBin(const plist::Node& plist, char*& buffer, unsigned& length);
// Parses `length` bytes of `buffer` (binary or XML) into *out, a null node
// when they are not a property list. False only for a null `out` or a null
// buffer with a non-zero length.
bool plistFromBin(plist::Node* out, char* buffer, unsigned& length);
// The property list in the file at `path` (a POSIX path); a null node for
// a null or empty path, a missing or unreadable file, or one that is not a
// property list.
plist::Node ParsePList(const char* path);
