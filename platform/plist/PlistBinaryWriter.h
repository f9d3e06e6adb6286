#pragma once
// The binary property-list form (bplist00) written from a Node tree by code
// of our own, in time and memory linear in the number of nodes; ToBytes
// uses it for Format::Binary. Internal to the property-list layer.
//
// The bytes are those libplist 2.2 writes for the same tree: objects
// numbered depth first (a dictionary's key before its value), equal
// strings, equal keys, numbers, dates and booleans written once, data
// written each time, a real that a float holds exactly in 4 bytes, object
// references as wide as the object count needs and offsets as wide as the
// offset table's position needs (1, 2, 3, 4 or 8 bytes). Three things
// differ, where libplist loses the value: a string that is not valid UTF-8
// keeps all its text (each ill-formed sequence becomes U+FFFD, where
// libplist ends the string), an unsigned integer beyond INT64_MAX is written
// in the 16-byte form (libplist's tree, built from a Node, holds no sign and
// wrote it as a negative number), and a date is written as the number of
// seconds it holds (libplist's tree keeps microseconds).
#include "platform/plist/PlistNode.h"

#include <string>

namespace plist::binary {

// The serialised bytes of `root`; empty when the tree holds a null node,
// nests deeper than kMaxPlistDepth or holds a date DateWritable refuses.
std::string Write(const Node& root);

// Whether a date can be written: finite and within the 32-bit seconds the
// parser reads back.
bool DateWritable(double secondsSince2001);

} // namespace plist::binary
