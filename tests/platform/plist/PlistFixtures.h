#pragma once
// Generated property lists too large to keep as files, shared by the tests
// and the benchmark of the property-list layer.
#include <string>
#include <vector>

namespace plistfixture {

// A binary property list of one dictionary whose entry i has the key
// keys[i] (at most 255 bytes, repeats allowed) and the integer i.
std::string BigDictionary(const std::vector<std::string>& keys);

// The keys of the 100,000-key dictionary the benchmark decodes:
// names as a backup's files have them, every one different.
std::vector<std::string> BenchKeys(std::size_t count = 100000);

} // namespace plistfixture
