// The limit of every wait of the camera module in the deliverable built with
// QuickIspWaits.cpp, and the most polls one such wait makes: a read on entry and
// one after each 10 ms sleep.
#pragma once

#include <chrono>

namespace e2e {

constexpr std::chrono::milliseconds kQuickIspWait(100);
constexpr int kPollsPerQuickWait = kQuickIspWait / std::chrono::milliseconds(10) + 1;

}  // namespace e2e
