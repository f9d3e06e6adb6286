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

// The DeviceLink multi-status reply to a download of `paths`, none of which
// exists: one error dictionary per path, in the order given.
plist::Node MissingFilesReply(const std::vector<std::string>& paths);

// What the shell command `command` prints on its standard output; empty
// when it cannot be started.
using fixture::CommandOutput;

} // namespace plistfixture
