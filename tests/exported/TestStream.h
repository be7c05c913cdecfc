// The data stream of the test producer.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "framework/EnumerationInfo.h"
#include "framework/IStream.h"

// The record of the one stream a test device offers ("Stream0").
boost::shared_ptr<IEnumerationInfo> CreateTestStreamInfo();
// A closed stream whose "camera" fills every queued buffer at once while acquiring.
boost::shared_ptr<IStream> CreateTestStream(const boost::shared_ptr<IEnumerationInfo>& info, uint64_t parentHandle);
