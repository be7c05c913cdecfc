// Printers of the camera enumerations: the value's name, nothing for a value
// outside the enumeration.
#pragma once

#include <ostream>

#include "camera/ICameraModule.h"

std::ostream& operator<<(std::ostream& out, AntiFlicker value);
std::ostream& operator<<(std::ostream& out, ColorSpace value);
std::ostream& operator<<(std::ostream& out, TriggerSelector value);
std::ostream& operator<<(std::ostream& out, TriggerSource value);
std::ostream& operator<<(std::ostream& out, TriggerActivation value);
std::ostream& operator<<(std::ostream& out, PeriodicSignalSource value);
