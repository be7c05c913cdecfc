/*
 * Compares a module's version against a required one and splits a firmware version text into its
 * fields; both report problems through McmTrace instead of throwing.
 */
#include "mcm/McmVersion.h"

#include <cstdio>
#include <sstream>

#include "mcm/LogStream.h"

bool CheckVersion(std::int32_t requiredMajor, std::int32_t requiredMinor, std::int32_t major, std::int32_t minor) {
    // Only minor is a minimum; a greater major fails just as a smaller one does, e.g. a
    // requirement of 2.0 rejects 3.0.
    if (major == requiredMajor && minor >= requiredMinor) {
        return true;
    }
    McmTrace(kMcmError, kMcmCatGeneral, "ERROR: Version incompatible, need at least %d.%d, connected: %d.%d\n",
             requiredMajor, requiredMinor, major, minor);
    return false;
}

McmVersionRecord ExtractVersionstring(const std::string& text) {
    McmVersionRecord record;
    std::istringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, '/')) {
        // Pieces shorter than two characters or without '=' second are skipped silently; a later
        // duplicate key overwrites an earlier one.
        if (piece.size() < 2 || piece[1] != '=') {
            continue;
        }
        const std::string value = piece.substr(2);
        switch (piece[0]) {
            case 'p':
                record.p = value;
                break;
            case 's':
                record.s = value;
                break;
            case 'v':
                record.v = value;
                break;
            case 'h':
                record.h = value;
                break;
            default:
                McmTrace(kMcmError, kMcmCatGeneral, "ERROR: %s: Unexpected field '%s' in version string ignored.\n",
                         "ExtractVersionstring", piece.c_str());
        }
    }
    // For other stages major and minor stay -1, and sscanf leaves a field untouched when v lacks
    // it; e.g. v=3 sets only major.
    if (record.s == "r" || record.s == "p") {
        std::sscanf(record.v.c_str(), "%d.%d", &record.major, &record.minor);
    }
    return record;
}
