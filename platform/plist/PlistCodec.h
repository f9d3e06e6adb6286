#pragma once
// Serialising and parsing of property lists (XML and binary), over the
// platform's property-list library. The only place that library is used.
//
// Parsing is bounded: input larger than kMaxPlistBytes, or nested deeper than
// kMaxPlistDepth, and malformed input of any kind give a null Node, never a
// crash. Writing reports failure by an empty result or false.
#include "platform/plist/PlistNode.h"

#include <string>

namespace plist {

enum class Format { Xml, Binary };

// Largest input the parser accepts, in bytes.
constexpr std::size_t kMaxPlistBytes = 64u * 1024u * 1024u;
// Deepest nesting of dictionaries and arrays the parser accepts.
constexpr int kMaxPlistDepth = 256;

// The serialised bytes of `root`; empty for a null node or on failure.
std::string ToBytes(const Node& root, Format format);
// Writes the serialised bytes to `path` (created or replaced). False when
// the node is null or the file cannot be written.
bool WriteFile(const Node& root, const std::string& path, Format format);

// Parses an XML or a binary property list (told apart by its first bytes).
Node FromBytes(const std::string& bytes);
// Reads and parses the file at `path`; null when it is missing, unreadable,
// larger than kMaxPlistBytes or malformed.
Node FromFile(const std::string& path);

} // namespace plist
