#pragma once
// Serialising and parsing of property lists (XML and binary). Parsing and
// XML writing go through the platform's property-list library (this layer is
// the only place it is used); binary writing is the layer's own, linear in
// the size of the tree (see PlistBinaryWriter.h).
//
// Parsing is bounded: input larger than kMaxPlistBytes, nested deeper than
// kMaxPlistDepth, a binary list whose objects (each counted once per
// reference to it) would decode to more than kDecodedBytesPerByte bytes per
// byte of input, a NUL inside a string, and malformed input of any kind give
// a null Node, never a crash. The checks run before the library sees the
// input. Writing reports failure by an empty result or false.
//
// Time: linear in the input and in the tree it decodes to, whatever the
// keys: the key tables hash under a key of the process's own (see
// PlistKeyHash.h), and the library is never asked to build a dictionary
// of the XML form, which it would do in time quadratic in keys chosen to
// collide or repeated; this layer builds them.
#include "platform/plist/PlistNode.h"

#include <string>

namespace plist {

enum class Format { Xml, Binary };

// Largest input the parser accepts, in bytes.
constexpr std::size_t kMaxPlistBytes = 64u * 1024u * 1024u;
// Deepest nesting of dictionaries and arrays the parser accepts.
constexpr int kMaxPlistDepth = 256;

// Bound on the decoded size of a binary list: this many bytes per byte of
// input, and 1 MiB more. An object counts 32 bytes, and its text, data or
// references besides.
constexpr std::size_t kDecodedBytesPerByte = 32;

// What the checks before the library walked: XML tags or binary objects.
struct ParseWork {
    uint64_t visited = 0;
};

// The serialised bytes of `root`; empty when the tree holds a null node,
// nests deeper than kMaxPlistDepth or holds a date that is not finite or
// lies outside 32-bit seconds (what the parser could not read back), or on
// failure.
std::string ToBytes(const Node& root, Format format);
// Writes the serialised bytes to `path` (created or replaced). False when
// the node is null or the file cannot be written.
bool WriteFile(const Node& root, const std::string& path, Format format);

// Parses an XML or a binary property list (told apart by its first bytes);
// work, when given, gets what the checks walked.
Node FromBytes(const std::string& bytes, ParseWork* work = nullptr);
// Reads and parses the file at `path`; null when it is missing, unreadable,
// larger than kMaxPlistBytes or malformed.
Node FromFile(const std::string& path);

} // namespace plist
