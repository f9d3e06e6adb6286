#pragma once
// Reads a named stream out of a compound file (OLE2 structured storage,
// versions 3 and 4), held in memory.
//
// Nothing in the file is trusted: every sector number is checked against the
// file size before it is followed, chains are walked at most once per sector
// (a loop is reported as corruption), and sizes are checked against the
// chain that holds them. Streams below the mini-stream cutoff are read from
// the mini stream.

#include <cstdint>
#include <string>
#include <vector>

namespace ole {

enum class ReadStatus {
    Ok,
    NotCompound,   // no compound-file signature, or an unknown sector size
    Corrupt,       // a table, chain or directory entry points outside the file
    NoSuchStream,  // the file holds no stream of that name
};

// Finds the stream named streamName (compared without regard to ASCII case,
// as the format does) among the entries of the file's directory and copies
// its bytes to out. error receives a short English description on failure.
ReadStatus ReadCompoundStream(const std::vector<uint8_t>& file,
                              const std::u16string& streamName,
                              std::vector<uint8_t>& out, std::string& error);

} // namespace ole
