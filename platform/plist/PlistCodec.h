#pragma once
// Serialising and parsing of property lists (XML and binary). Parsing and
// XML writing go through the platform's property-list library (this layer is
// the only place it is used); binary writing is the layer's own, linear in
// the size of the tree (see PlistBinaryWriter.h).
//
// Parsing is bounded: input larger than kMaxPlistBytes, nested deeper than
// kMaxPlistDepth, whose decode would take more memory than DecodeBudget
// allows, a NUL inside a string, and malformed input of any kind give a null
// Node, never a crash; ParseWork says which. The checks run before the
// library sees the input. Writing reports failure by an empty result or
// false.
//
// Memory: parsing n bytes takes at most DecodeBudget(n) bytes besides the
// input, and so never more than kMaxDecodedBytes, whatever the input: a
// DeviceLink frame (at most 16 MiB), Info.plist, Manifest.plist, Status.plist
// or a pairing record alike. The checks estimate from the input alone what
// the library's tree and this layer's take together while both are held,
// with the sizes measured on libplist 2.2 and glibc's allocator: each
// object once for every reference to it (a binary list may refer to one
// value millions of times), with the text or data it copies; input whose
// estimate exceeds the budget is refused (ParseStatus::TooCostly).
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

// The memory a parse of `inputBytes` bytes may take: kDecodedBytesPerByte a
// byte and kDecodedBytesBase besides, at most kMaxDecodedBytes. A decoded
// object takes some 250 bytes (a node of the library's and one of ours), so
// this admits about an object for every byte of input, as many as a binary
// list can refer to where each reference takes a byte.
constexpr std::size_t kDecodedBytesPerByte = 256;
constexpr std::size_t kDecodedBytesBase = 4u * 1024u * 1024u;
constexpr std::size_t kMaxDecodedBytes = 512u * 1024u * 1024u;
constexpr std::size_t DecodeBudget(std::size_t inputBytes)
{
    return inputBytes >= (kMaxDecodedBytes - kDecodedBytesBase) / kDecodedBytesPerByte
               ? kMaxDecodedBytes
               : kDecodedBytesBase + inputBytes * kDecodedBytesPerByte;
}

// Why a parse gave what it gave.
enum class ParseStatus {
    Parsed,     // a tree
    Unreadable, // FromFile: no such file, or it cannot be read
    TooLarge,   // more than kMaxPlistBytes
    TooDeep,    // nested deeper than kMaxPlistDepth
    TooCostly,  // its decode would take more than DecodeBudget of memory
    Malformed,  // anything else: not a property list this layer reads
};

// What the checks before the library found: the XML tags or binary objects
// they walked, the memory they estimate the decode takes (as far as they
// got: a refused input stops them early) and the outcome.
struct ParseWork {
    uint64_t visited = 0;
    uint64_t cost = 0;
    ParseStatus status = ParseStatus::Parsed;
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
// work, when given, gets what the checks walked and the outcome. A refusal
// for size, depth or memory is logged (without any of the content).
Node FromBytes(const std::string& bytes, ParseWork* work = nullptr);
// Reads and parses the file at `path`; null when it is missing, unreadable,
// larger than kMaxPlistBytes or refused as FromBytes refuses. The file's
// bytes are held while it is parsed, besides the parse's own budget.
Node FromFile(const std::string& path, ParseWork* work = nullptr);

} // namespace plist
