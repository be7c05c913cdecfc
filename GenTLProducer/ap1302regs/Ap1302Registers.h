// Declarations of every AP1302 register accessor: get_NAME(IspSensor&) for each
// register and field of the catalogue, set_NAME(IspSensor&, value) for each
// writable one. Only the camera module includes this header.
//
// Adding accessors: put a catalogue file into ap1302regs/catalogue/ (name it
// <block>.def, one line per accessor in list order):
//     AP1302_ACCESSOR(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS)
//   NAME    accessor name without get_/set_
//   ADDR    16-bit register address, e.g. 0x2014
//   WIDTH   register width, 16 or 32
//   HI, LO  bit range (15, 0 or 31, 0 for the whole register)
//   KIND    U (unsigned integer), B (bool), UF / SF (unsigned / signed fixed point)
//   F       fraction bits (0 for U and B)
//   ACCESS  R (getter only), RW (getter and setter), RWU (setter without range
//           check: the signed fixed-point whole 32-bit registers)
// Nothing else needs editing: the build lists every .def file of that folder in
// the generated "ap1302regs/Ap1302Catalogue.inc" included below and compiles
// each file into its own unit (see CMakeLists.txt).
#pragma once

#include "ap1302regs/AccessorKinds.h"
#include "ap1302regs/IspSensor.h"

#define AP1302_DECLARE_SETTER_R(NAME, WIDTH, HI, LO, KIND)
#define AP1302_DECLARE_SETTER_RW(NAME, WIDTH, HI, LO, KIND) \
    void set_##NAME(IspSensor& isp, ::ap1302regs::Value<WIDTH, HI, LO, ::ap1302regs::Kind::KIND> value);
#define AP1302_DECLARE_SETTER_RWU AP1302_DECLARE_SETTER_RW

#define AP1302_ACCESSOR(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS)                          \
    ::ap1302regs::Value<WIDTH, HI, LO, ::ap1302regs::Kind::KIND> get_##NAME(IspSensor& isp); \
    AP1302_DECLARE_SETTER_##ACCESS(NAME, WIDTH, HI, LO, KIND)
#include "ap1302regs/Ap1302Catalogue.inc"
#undef AP1302_ACCESSOR
#undef AP1302_DECLARE_SETTER_R
#undef AP1302_DECLARE_SETTER_RW
#undef AP1302_DECLARE_SETTER_RWU
