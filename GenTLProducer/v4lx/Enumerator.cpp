/*
 * Discovers cameras by globbing the video nodes, probing each with GetDeviceInfo and keeping only
 * the nodes whose model text equals the build's model name. Each match becomes a
 * DeviceDiscoveryInfo, with its fixed-size text fields cut at their NUL. At detail level it is
 * traced field by field, and then it is handed to the callee; the record lives on the stack for
 * that one call. A failed probe or a model mismatch skips the node with no trace beyond the
 * probe's own.
 */
#include "v4lx/Enumerator.h"

#include <glob.h>

#include <cstring>

#include "models/Model.h"
#include "v4lx/DriverQueries.h"
#include "v4lx/V4lTrace.h"

namespace V4lX {
namespace {

// A text field of the record, up to its NUL and never past the field.
std::string Text(const char (&field)[kDeviceTextSize]) {
    // strnlen stops at 65, so a field without a NUL yields all 65 bytes and nothing past them.
    return std::string(field, strnlen(field, kDeviceTextSize));
}

}  // namespace

std::vector<std::string> GetFileList(const std::string& pattern) {
    std::vector<std::string> list;
    glob_t result;
    // The zeroed struct lets globfree run on every path, including a failed glob.
    std::memset(&result, 0, sizeof result);
    // Flags 0 keep glob's sorted order, and a pattern with no match is returned as an error and
    // traced.
    const int ret = glob(pattern.c_str(), 0, nullptr, &result);
    if (ret == 0) {
        for (std::size_t i = 0; i < result.gl_pathc; ++i) {
            list.emplace_back(result.gl_pathv[i]);
        }
    } else {
        V4LX_TRACE(kTraceDiscovery, kTraceFailure, "%s: glob(%s) failed: ret = %d", "GetFileList", pattern.c_str(),
                   ret);
    }
    globfree(&result);
    return list;
}

void Enumerator::Discover(Callee* callee) {
    if (callee == nullptr) {
        return;
    }
    const std::string model = model::kModelName;
    bool reported = false;
    for (const std::string& path : GetFileList("/dev/video*")) {
        V4LX_TRACE(kTraceDiscovery, kTraceDetail, "%s: trying %s for '%s'", "Discover", path.c_str(), model.c_str());
        DeviceInformationRecord record;
        // Zeroed so that fields the probe never fills hold zeros instead of stack contents.
        std::memset(&record, 0, sizeof record);
        if (GetDeviceInfo(path, &record) == 0) {
            continue;
        }
        if (Text(record.modelName) != model) {
            continue;
        }
        DeviceDiscoveryInfo info;
        info.gencpVersion = record.gencpVersion;
        info.manufacturerName = Text(record.manufacturerName);
        info.modelName = Text(record.modelName);
        info.familyName = Text(record.familyName);
        info.deviceVersion = Text(record.deviceVersion);
        info.manufacturerInfo = Text(record.manufacturerInfo);
        info.serialNumber = Text(record.serialNumber);
        info.userDefinedName = Text(record.userDefinedName);
        info.devicePath = path;
        if (TraceEnabled(kTraceDiscovery, kTraceDetail)) {
            LogMessage("%s: using %s for '%s'", "Discover", path.c_str(), model.c_str());
            // Example: a gencpVersion of 0x00010001 prints as 1.1.
            LogMessage("%s:  gencpVersion=%d.%d", "Discover", static_cast<int>(info.gencpVersion >> 16),
                       static_cast<int>(info.gencpVersion & 0xFFFF));
            LogMessage("%s:  manufacturerName=%s", "Discover", info.manufacturerName.c_str());
            LogMessage("%s:  modelName=%s", "Discover", info.modelName.c_str());
            LogMessage("%s:  familyName=%s", "Discover", info.familyName.c_str());
            LogMessage("%s:  deviceVersion=%s", "Discover", info.deviceVersion.c_str());
            LogMessage("%s:  manufacturerInfo=%s", "Discover", info.manufacturerInfo.c_str());
            LogMessage("%s:  serialNumber=%s", "Discover", info.serialNumber.c_str());
            LogMessage("%s:  userDefinedName=%s", "Discover", info.userDefinedName.c_str());
        }
        callee->OnDevice(&info);
        reported = true;
    }
    // One notable line after the whole loop when no node matched, rather than one per rejected
    // node.
    if (!reported) {
        V4LX_TRACE(kTraceDiscovery, kTraceNotable, "Didn't find a matching capture device for '%s'", model.c_str());
    }
}

}  // namespace V4lX
