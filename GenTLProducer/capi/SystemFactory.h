// The factory of the producer's system module, called by TLOpen. Each producer
// library supplies it: the camera producer builds its camera system module, the
// test producer a generic one.
#pragma once

#include <boost/shared_ptr.hpp>

#include "framework/EnumerationInfo.h"
#include "framework/ISystem.h"

// A new, closed system module answering from `systemInfo`, the record that
// GCInitLib built. TLOpen opens it and registers it when the open succeeds.
boost::shared_ptr<ISystem> CreateSystemMCM(const boost::shared_ptr<IEnumerationInfo>& systemInfo);
