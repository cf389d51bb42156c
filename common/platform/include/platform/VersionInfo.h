#pragma once
// Version resources: the VS_VERSIONINFO block, found in any file (a Windows executable, or our
// own ELF binaries, which carry the same block in a section written at build time).
#include <map>
#include <string>

namespace plat {

enum class VersionReadResult { Found, NoBlock, Unreadable };

// Reads the string table of one language block ("041B04E2") from a host file.
// values receives every string of that block.
VersionReadResult readVersionStrings(const std::string& winPath, const std::string& langBlock,
                                     std::map<std::string, std::string>& values);

// The same for the bytes of a file already read (never Unreadable).
VersionReadResult readVersionStringsFromBytes(const std::string& bytes, const std::string& langBlock,
                                              std::map<std::string, std::string>& values);

// Builds a complete VS_VERSIONINFO block (UTF-16LE, 32-bit aligned) holding one string table
// with the given values, for the given language block, plus the translation entry.
std::string buildVersionBlock(const std::string& langBlock, const std::map<std::string, std::string>& values);

}  // namespace plat
