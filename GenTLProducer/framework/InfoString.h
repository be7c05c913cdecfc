// Reading single values out of an info record, as the modules fill their
// registers from their records.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/EnumerationInfo.h"

// The record's STRING answer to the command (GetPrivateInfo when isPrivate),
// up to its first NUL; the empty text for an empty record, a failed query,
// another data type, an empty answer or a text needing more than 1024 bytes.
std::string GetInfoString(const boost::shared_ptr<IEnumerationInfo>& info, uint32_t command, bool isPrivate);

// The record's INT32 answer to the command, or 0 unless the query succeeds with
// INFO_DATATYPE_INT32 and a nonzero size.
int32_t GetInfoInt32(const boost::shared_ptr<IEnumerationInfo>& info, uint32_t command, bool isPrivate);
