// The factory-access setting, read from FACTORY_ACCESS each time a camera's
// register model is built.
#pragma once

// True (locked) unless FACTORY_ACCESS holds exactly the factory access code. The
// code is a build setting (CMake cache variable XOLM_FACTORY_ACCESS_CODE).
bool IsFactoryAccessLocked();
