// Build tool: turns the list of CSI PLL settings into the records of the CSI PLL
// table (CsiPllSetting initialisers, one per line, for inclusion in an array).
//
// The records are stand-ins for the settings an ISP firmware release comes with:
// they keep the relations the loader and the ISP rely on, not a release's choices.
// Each line of the list names one record's PLL_1_DIV and its MIPI divider D (half
// steps, bits 7-0 of PREVIEW_DIV_HINF_MIPI); '#' starts a comment. From these:
//   PLL frequency = 48 MHz x FB_DIV / (REF_DIV + 1), doubled when bit 0 of
//                   PLL_1_DIV is clear (FB_DIV bits 21-16, REF_DIV bits 10-8),
//   lane data rate = PLL frequency x 2 / (D + 2), rounded to 0.001 Mbit/s,
// and the other dividers follow the PLL frequency band (kBands below). The list
// must hold 331 records in strictly ascending rate from 80 to 1200 Mbit/s.
// Usage: MakeCsiPllTable <settings list> <output.inc>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kRefClockMhz = 48.0;
constexpr std::size_t kRecords = 331;
constexpr std::uint32_t kMipiFieldBits = 0x30000;  // bits 17-16 of PREVIEW_DIV_HINF_MIPI
constexpr std::uint32_t kDivSpi = 0x3E;
constexpr std::uint32_t kDivSecSensor = 0x100FF;

// Dividers per PLL frequency band: the first band whose bound exceeds the frequency.
struct Band {
    double belowMhz;
    std::uint32_t pll0Div, divCpu, divIpipe, divSinf, divHinf, divIp, divPriSensor;
};
constexpr Band kBands[] = {
    {600.0, 0x1A0100, 0x10008, 0x10009, 0x30000, 0x30005, 0x10009, 0x10012},
    {885.0, 0x2F0301, 0x10003, 0x10003, 0x10000, 0x10005, 0x10003, 0x2D},
    {1160.0, 0x2F0301, 0x30007, 0x10003, 0x10000, 0x10005, 0x10003, 0x2D},
    {1200.0, 0x2F0301, 0x30008, 0x10003, 0x10000, 0x30006, 0x10003, 0x2D},
    {1200.5, 0x1A0100, 0x10008, 0x10009, 0x30003, 0x30006, 0x10009, 0x10030},
};

struct Record {
    double rate;
    double pllMhz;
    std::uint32_t pll1Div;
    std::uint32_t divHinfMipi;
    const Band* band;
};

Record MakeRecord(std::uint32_t pll1Div, std::uint32_t d) {
    const unsigned fbDiv = (pll1Div >> 16) & 0x3F;
    const unsigned refDiv = (pll1Div >> 8) & 0x7;
    if (fbDiv == 0 || d > 0xFF || (pll1Div & ~0x3F07FFu) != 0) {
        throw std::runtime_error("setting out of its fields");
    }
    Record r{};
    r.pll1Div = pll1Div;
    r.divHinfMipi = kMipiFieldBits | d;
    r.pllMhz = kRefClockMhz * fbDiv / (refDiv + 1) * ((pll1Div & 1) != 0 ? 1 : 2);
    r.rate = std::round(r.pllMhz * 2 / (d + 2) * 1000.0) / 1000.0;
    for (const Band& band : kBands) {
        if (r.pllMhz < band.belowMhz) {
            r.band = &band;
            break;
        }
    }
    if (r.band == nullptr) {
        throw std::runtime_error("PLL frequency above every band");
    }
    return r;
}

std::vector<Record> ReadSettings(const char* path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    std::vector<Record> records;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string pll1Div;
        unsigned d = 0;
        if (!(fields >> pll1Div)) {
            continue;
        }
        if (!(fields >> d)) {
            throw std::runtime_error(std::string(path) + ":" + std::to_string(number) + ": expected PLL_1_DIV and D");
        }
        records.push_back(MakeRecord(static_cast<std::uint32_t>(std::stoul(pll1Div, nullptr, 0)), d));
    }
    if (records.size() != kRecords || records.front().rate != 80.0 || records.back().rate != 1200.0) {
        throw std::runtime_error(std::string(path) + ": expected 331 records from 80 to 1200 Mbit/s");
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (!(records[i - 1].rate < records[i].rate)) {
            throw std::runtime_error(std::string(path) + ": rates not strictly ascending at record " +
                                     std::to_string(i));
        }
    }
    return records;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string Real(double value) {
    // The shortest plain decimal text that reads back as the same double.
    char text[32];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value && std::string(text).find('e') == std::string::npos) {
            break;
        }
    }
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos) {
        out += ".0";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: MakeCsiPllTable <settings list> <output.inc>\n";
        return 2;
    }
    try {
        const std::vector<Record> records = ReadSettings(argv[1]);
        std::ofstream out(argv[2]);
        out << "// Generated by the build from " << argv[1] << " (tools/MakeCsiPllTable.cpp).\n"
            << "// laneDatarateMbps, pllFrequencyMhz, refClockMhz, pll0Div, pll1Div, divCpu, divIpipe, divSinf,\n"
            << "// divHinf, divHinfMipi, divIp, divSpi, divPriSensor, divSecSensor, reserved\n";
        for (const Record& r : records) {
            const Band& b = *r.band;
            out << "{" << Real(r.rate) << ", " << Real(r.pllMhz) << ", " << Real(kRefClockMhz) << ", " << Hex(b.pll0Div)
                << ", " << Hex(r.pll1Div) << ", " << Hex(b.divCpu) << ", " << Hex(b.divIpipe) << ", " << Hex(b.divSinf)
                << ", " << Hex(b.divHinf) << ", " << Hex(r.divHinfMipi) << ", " << Hex(b.divIp) << ", " << Hex(kDivSpi)
                << ", " << Hex(b.divPriSensor) << ", " << Hex(kDivSecSensor) << ", 0x0},\n";
        }
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "MakeCsiPllTable: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
