#pragma once
// Generated property lists too large to keep as files, shared by the tests
// and the benchmark of the property-list layer, and what the tests share to
// run the independent readers.
#include "platform/plist/PlistNode.h"
#include "tests/fixture/CommandOutput.h"

#include <string>
#include <vector>

namespace plistfixture {

// A binary property list of one dictionary whose entry i has the key
// keys[i] (at most 255 bytes, repeats allowed) and the integer i.
std::string BigDictionary(const std::vector<std::string>& keys);

// The keys of the 100,000-key dictionary the benchmark decodes:
// names as a backup's files have them, every one different.
std::vector<std::string> BenchKeys(std::size_t count = 100000);

// Fixture for the colliding-keys fault: `count` different keys of `length`
// ASCII characters (none of them NUL) that the hash the layer's tables
// once used, libstdc++'s unkeyed std::hash, maps to the same low 32 bits
// when the key is hashed after `framing` (what a table puts before it).
// framing.size() + length must be a multiple of 8, and length at least 13.
// Made by running the hash backwards, so 200,000 of them take a moment.
std::vector<std::string> StdHashCollidingKeys(std::size_t count, std::size_t length, const std::string& framing = "");

// Fixture for the same fault in libplist's XML reader: `count` different
// keys of letters and digits that libplist 2.2's dictionaries file under
// one of their 4,096 hash chains.
std::vector<std::string> LibplistChainCollidingKeys(std::size_t count);

// An XML property list of one dictionary whose entry i has the key keys[i]
// (letters and digits, repeats allowed) and the integer i.
std::string BigXmlDictionary(const std::vector<std::string>& keys);

// Fixture for the decoded-memory fault: a binary list of one array of
// `references` two-byte references to one object, encoded as `object`
// (an integer unless given). 3,999,999 of them make an 8 MB list whose
// naive decode takes a node of libplist's and one of ours for each: 900 MB.
std::string ManyReferencesToOneValue(std::size_t references, const std::string& object = std::string("\x10\x2a"));

// The DeviceLink multi-status reply to a download of `paths`, none of which
// exists: one error dictionary per path, in the order given.
plist::Node MissingFilesReply(const std::vector<std::string>& paths);

// What the shell command `command` prints on its standard output; empty
// when it cannot be started.
using fixture::CommandOutput;

} // namespace plistfixture
