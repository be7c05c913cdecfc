// Version checks and the firmware version-string parser of the module microcontroller.
#pragma once

#include <cstdint>
#include <string>

// Passes when `major` equals `requiredMajor` and `minor` is at least
// `requiredMinor`; otherwise writes an ERROR line and returns false.
bool CheckVersion(std::int32_t requiredMajor, std::int32_t requiredMinor, std::int32_t major, std::int32_t minor);

// Fields of a version text "p=<product>/s=<stage>/v=<major>.<minor>/h=<hash>".
struct McmVersionRecord {
    std::string p;
    std::string s;
    std::string v;
    std::string h;
    std::int32_t major = -1;  // read from v when s is "r" or "p"
    std::int32_t minor = -1;
};

McmVersionRecord ExtractVersionstring(const std::string& text);
