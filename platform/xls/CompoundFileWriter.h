#pragma once
// Writes one stream into a compound file (OLE2 structured storage, major
// version 3, 512-byte sectors), the container of an Excel 97 workbook.
//
// The file holds the root storage and the one stream. A stream shorter than
// the 4096-byte mini-stream cutoff is padded with zero bytes to that size so
// that it lives in ordinary sectors. The sector allocation table grows past
// the 109 entries of the header through DIFAT sectors, so streams of any size
// up to the format's 2 GiB limit can be written.

#include <cstdint>
#include <string>
#include <vector>

namespace ole {

// Returns the bytes of a compound file whose root holds the stream
// streamName (at most 31 UTF-16 units of the name are kept) with the given
// content. Returns an empty vector when the content exceeds 2 GiB - 1.
std::vector<uint8_t> BuildCompoundFile(const std::u16string& streamName,
                                       const std::vector<uint8_t>& content);

// The same file in three parts, so a large stream need not be copied: the
// file is head, then content, then tail. False when the content exceeds
// 2 GiB - 1.
bool BuildCompoundParts(const std::u16string& streamName, size_t contentSize,
                        std::vector<uint8_t>& head, std::vector<uint8_t>& tail);

} // namespace ole
