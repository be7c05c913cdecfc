/*
 * Implements the access checks shared by all register nodes and the byte helpers that build and
 * patch their little-endian images. The default Read and Write never move data; they only report
 * why a node without its own override refuses the access. CheckRead and CheckWrite test the flags
 * in a fixed order, so the first failing flag decides the status.
 */
#include "camera/regmodel/RegisterBase.h"

#include <algorithm>
#include <boost/endian/conversion.hpp>
#include <cstring>

#include "camera/regmodel/RegisterStatus.h"

using namespace RegisterStatus;

std::uint16_t RegisterBase::Read(std::uint32_t, void*, std::uint32_t) {
    if (!Has(RegisterFlags::Implemented)) {
        return kNotImplemented;
    }
    // An implemented, available node that keeps this Read reports kReadLocked rather than
    // kNotReadable.
    return Has(RegisterFlags::Available) ? kReadLocked : kNotReadable;
}

std::uint16_t RegisterBase::Write(std::uint32_t, const void*, std::uint32_t) {
    // Here Unchecked gives no access: a node that keeps this Write still refuses.
    if (Has(RegisterFlags::Unchecked)) {
        return kWriteProtect;
    }
    if (!Has(RegisterFlags::Implemented)) {
        return kNotImplemented;
    }
    return Has(RegisterFlags::Available) ? kWriteProtect : kNotWritable;
}

std::uint16_t RegisterBase::CheckRead() const {
    if (!Has(RegisterFlags::Implemented)) {
        return kNotImplemented;
    }
    if (!Has(RegisterFlags::Available)) {
        return kNotReadable;
    }
    if (Has(RegisterFlags::ReadLocked)) {
        return kReadLocked;
    }
    return kSuccess;
}

std::uint16_t RegisterBase::CheckWrite() const {
    // Unchecked passes ahead of every other flag, even Implemented and Available.
    if (Has(RegisterFlags::Unchecked)) {
        return kSuccess;
    }
    if (!Has(RegisterFlags::Implemented)) {
        return kNotImplemented;
    }
    if (!Has(RegisterFlags::Available)) {
        return kNotWritable;
    }
    if (Has(RegisterFlags::WriteLocked)) {
        return kWriteProtect;
    }
    return kSuccess;
}

void RegisterBase::CopyHeader(std::uint32_t& offset, std::uint8_t*& destination, std::uint32_t& length,
                              const std::uint8_t* header, std::uint32_t headerSize) const {
    if (Has(RegisterFlags::ValueOnly)) {
        return;
    }
    if (offset < headerSize) {
        const std::uint32_t n = std::min(headerSize - offset, length);
        std::memcpy(destination, header + offset, n);
        destination += n;
        length -= n;
        // Setting offset to headerSize makes the subtraction below give 0. A read that starts past
        // the header is simply shifted to be relative to the value.
        offset = headerSize;
    }
    offset -= headerSize;
}

void CopyImage(const std::uint8_t* image, std::uint32_t imageSize, std::uint32_t offset, std::uint8_t* destination,
               std::uint32_t length) {
    // A piece that starts beyond the image copies nothing and leaves the caller's bytes as they
    // were.
    if (offset < imageSize) {
        std::memcpy(destination, image + offset, std::min(length, imageSize - offset));
    }
}

void PatchImage(std::uint8_t* image, std::uint32_t imageSize, std::uint32_t offset, const void* data,
                std::uint32_t length) {
    if (offset < imageSize) {
        std::memcpy(image + offset, data, std::min(length, imageSize - offset));
    }
}

void StoreLe32(std::uint8_t* image, std::uint32_t value) {
    boost::endian::store_little_u32(image, value);
}

std::uint32_t LoadLe32(const std::uint8_t* image) {
    return boost::endian::load_little_u32(image);
}

void StoreLe64(std::uint8_t* image, std::uint64_t value) {
    boost::endian::store_little_u64(image, value);
}
