#pragma once
// libplist's own binary writer, reached through a libplist tree built from
// `root`: the baseline that tests and the benchmark hold the layer's writer
// against. Quadratic in the entries of a dictionary; the program never
// calls it. Empty where ToBytes would fail, or where libplist does.
#include "platform/plist/PlistNode.h"

#include <string>

namespace plist::library {

std::string WriteBinary(const Node& root);

} // namespace plist::library
