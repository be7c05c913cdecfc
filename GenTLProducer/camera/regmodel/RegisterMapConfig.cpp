/*
 * Turns register-node status codes into GenCP codes for the root and bootstrap maps, each map
 * through its own six-entry table indexed by the code minus 0xE001.
 */
#include "camera/regmodel/RegisterMapConfig.h"

#include "camera/regmodel/RegisterStatus.h"

using namespace RegisterStatus;

namespace {

using Table = std::uint16_t[6];

// Node codes 0xE001..0xE006 through a six-entry table; unknown codes in the
// node range pass unchanged.
std::uint16_t Translate(std::uint16_t status, const Table& table) {
    // Only values with both 0x2000 and 0x4000 set can be node codes; success and GenCP codes such
    // as 0x8003 fail this test and pass through.
    if ((status & 0x6000) != 0x6000) {
        return status;
    }
    // The subtraction is unsigned, so 0xE000 or 0x7000 wrap to a huge index and also pass
    // unchanged; 0xE003 gives index 2.
    const unsigned index = static_cast<unsigned>(status) - kNotImplemented;
    return index < 6 ? table[index] : status;
}

}  // namespace

std::uint16_t DefaultRegisterConfig::TranslateStatus(std::uint16_t status) {
    // Example: kNotReadable (0xE003) lands on index 2, kSuccess, which lets an unreadable register
    // read as zeros.
    static const Table table = {kSuccess,           kGenCpWriteProtect, kSuccess,
                                kGenCpWriteProtect, kGenCpAccessDenied, kGenCpInvalidParameter};
    return Translate(status, table);
}

DefaultRegisterConfig& DefaultRegisterConfig::Instance() {
    // Built on the first call; C++ runs this initialization once even if first calls race.
    static DefaultRegisterConfig instance;
    return instance;
}

std::uint16_t BootstrapRegisterConfig::GapReadStatus() {
    return kGenCpInvalidAddress;
}

std::uint16_t BootstrapRegisterConfig::GapWriteStatus() {
    return kGenCpInvalidAddress;
}

std::uint16_t BootstrapRegisterConfig::TranslateStatus(std::uint16_t status) {
    // Unlike the root table, not-implemented becomes an invalid address and not-readable an access
    // denial.
    static const Table table = {kGenCpInvalidAddress, kGenCpAccessDenied, kGenCpAccessDenied,
                                kGenCpWriteProtect,   kGenCpAccessDenied, kGenCpAccessDenied};
    return Translate(status, table);
}
