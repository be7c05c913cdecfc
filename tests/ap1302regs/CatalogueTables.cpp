// The catalogue files of the three thirds, read through the same X-macro the
// accessor units expand.
#include "CatalogueTables.h"

namespace catalogue {

using ap1302regs::Access;
using ap1302regs::Kind;

// Each AP1302_ACCESSOR line in a .def file becomes one Entry initializer. The name is stringized,
// and the kind and access tokens become Kind:: and Access:: enumerators. The trailing comma lets
// the lines of one file stack into a single braced list. The argument order must match Entry's
// members, because the braces initialize them by position.
#define AP1302_ACCESSOR(NAME, ADDR, WIDTH, HI, LO, KIND, F, ACCESS) \
    {#NAME, ADDR, WIDTH, HI, LO, Kind::KIND, F, Access::ACCESS},

// Six blocks, in the order first_third_catalogue_test pairs with its expected counts by index.
// Adding, dropping or reordering a block here shifts every comparison after it.
const std::vector<Block> kFirst = {
    {"first_block1",
     {
#include "ap1302regs/catalogue/first_block1.def"
     }},
    {"first_block2",
     {
#include "ap1302regs/catalogue/first_block2.def"
     }},
    {"first_block3",
     {
#include "ap1302regs/catalogue/first_block3.def"
     }},
    {"first_block4",
     {
#include "ap1302regs/catalogue/first_block4.def"
     }},
    {"first_block5",
     {
#include "ap1302regs/catalogue/first_block5.def"
     }},
    {"first_block6",
     {
#include "ap1302regs/catalogue/first_block6.def"
     }},
};

// The second third: eleven catalogue files, in list order, each block named after its file.
const std::vector<Block> kSecond = {
    {"second_camera",
     {
#include "ap1302regs/catalogue/second_camera.def"
     }},
    {"second_status",
     {
#include "ap1302regs/catalogue/second_status.def"
     }},
    {"second_control",
     {
#include "ap1302regs/catalogue/second_control.def"
     }},
    {"second_jpegq",
     {
#include "ap1302regs/catalogue/second_jpegq.def"
     }},
    {"second_osd",
     {
#include "ap1302regs/catalogue/second_osd.def"
     }},
    {"second_context",
     {
#include "ap1302regs/catalogue/second_context.def"
     }},
    {"second_aeaf",
     {
#include "ap1302regs/catalogue/second_aeaf.def"
     }},
    {"second_awb_cc",
     {
#include "ap1302regs/catalogue/second_awb_cc.def"
     }},
    {"second_awb_calib",
     {
#include "ap1302regs/catalogue/second_awb_calib.def"
     }},
    {"second_awb_zone",
     {
#include "ap1302regs/catalogue/second_awb_zone.def"
     }},
    {"second_pipeline",
     {
#include "ap1302regs/catalogue/second_pipeline.def"
     }},
};

// The last third. The macro is undefined right after it, so the name cannot reach anything
// included later in this unit.
const std::vector<Block> kLast = {
    {"last_block1",
     {
#include "ap1302regs/catalogue/last_block1.def"
     }},
    {"last_block2",
     {
#include "ap1302regs/catalogue/last_block2.def"
     }},
    {"last_block3",
     {
#include "ap1302regs/catalogue/last_block3.def"
     }},
    {"last_block4",
     {
#include "ap1302regs/catalogue/last_block4.def"
     }},
    {"last_regs32",
     {
#include "ap1302regs/catalogue/last_regs32.def"
     }},
};
#undef AP1302_ACCESSOR

}  // namespace catalogue
