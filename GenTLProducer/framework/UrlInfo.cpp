/*
 * Builds and serves the records that say where a port's GenApi documents lie. The constructor
 * turns file name, register address and size into the URL text, and the hexadecimal digest into
 * raw bytes. GetInfo answers each URL_INFO command from those stored fields. CUrlInfoVector holds
 * a port's records; it serves their URLs as one NUL-separated block or passes a per-index query to
 * a record.
 */
#include "framework/UrlInfo.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include <boost/algorithm/hex.hpp>

#include "framework/InfoAnswer.h"

namespace {

// Up to 16 hex digits plus the NUL fit in 17 bytes, so no 64-bit value is cut; 0x10000 gives
// "10000".
std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// The 20 bytes that 40 hexadecimal characters stand for; empty for any other text.
std::string DigestBytes(const char* text) {
    std::string bytes;
    // Any length other than 40, including an empty text, yields no digest before decoding starts.
    // A non-hex character among the 40 makes unhex throw, and the partial bytes are dropped.
    if (text == nullptr || std::strlen(text) != 40) {
        return bytes;
    }
    try {
        boost::algorithm::unhex(text, text + 40, std::back_inserter(bytes));
    } catch (const boost::algorithm::hex_decode_error&) {
        bytes.clear();
    }
    return bytes;
}

}  // namespace

CDefaultUrlInfo::CDefaultUrlInfo(const std::string& fileName, uint64_t address, uint64_t size, uint32_t schemaMajor,
                                 uint32_t schemaMinor, uint32_t fileMajor, uint32_t fileMinor, uint32_t fileSubminor,
                                 const char* sha1)
    : url("local:///" + fileName + ";" + Hex(address) + ";" + Hex(size)),
      sha1(DigestBytes(sha1)),
      fileName(fileName),
      address(address),
      size(size),
      schemaMajor(schemaMajor),
      schemaMinor(schemaMinor),
      fileMajor(fileMajor),
      fileMinor(fileMinor),
      fileSubminor(fileSubminor) {}

GC_ERROR CDefaultUrlInfo::GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* sizeInOut) const {
    switch (command) {
        case URL_INFO_URL:
            return info::String(url, "URL_INFO_URL", type, buffer, sizeInOut);
        case URL_INFO_SCHEMA_VER_MAJOR:
            return info::Int32(static_cast<int32_t>(schemaMajor), "URL_INFO_SCHEMA_VER_MAJOR", type, buffer, sizeInOut);
        case URL_INFO_SCHEMA_VER_MINOR:
            return info::Int32(static_cast<int32_t>(schemaMinor), "URL_INFO_SCHEMA_VER_MINOR", type, buffer, sizeInOut);
        case URL_INFO_FILE_VER_MAJOR:
            return info::Int32(static_cast<int32_t>(fileMajor), "URL_INFO_FILE_VER_MAJOR", type, buffer, sizeInOut);
        case URL_INFO_FILE_VER_MINOR:
            return info::Int32(static_cast<int32_t>(fileMinor), "URL_INFO_FILE_VER_MINOR", type, buffer, sizeInOut);
        case URL_INFO_FILE_VER_SUBMINOR:
            return info::Int32(static_cast<int32_t>(fileSubminor), "URL_INFO_FILE_VER_SUBMINOR", type, buffer,
                               sizeInOut);
        case URL_INFO_FILE_SHA1_HASH:
            // Without a digest the command is reported as not implemented rather than answered
            // with empty bytes.
            if (sha1.empty()) {
                return info::NotImplemented(type, sizeInOut);
            }
            return info::Bytes(sha1.data(), sha1.size(), type, buffer, sizeInOut);
        case URL_INFO_FILE_REGISTER_ADDRESS:
            return info::UInt64(address, "URL_INFO_FILE_REGISTER_ADDRESS", type, buffer, sizeInOut);
        case URL_INFO_FILE_SIZE:
            return info::UInt64(size, "URL_INFO_FILE_SIZE", type, buffer, sizeInOut);
        case URL_INFO_SCHEME:
            return info::Int32(URL_SCHEME_LOCAL, "URL_INFO_SCHEME", type, buffer, sizeInOut);
        case URL_INFO_FILENAME:
            return info::String(fileName, "URL_INFO_FILENAME", type, buffer, sizeInOut);
        default:
            return info::NotImplemented(type, sizeInOut);
    }
}

GC_ERROR CDefaultUrlInfo::GetPrivateInfo(uint32_t, INFO_DATATYPE*, void*, size_t*) const {
    return GC_ERR_NOT_IMPLEMENTED;
}

boost::shared_ptr<IEnumerationInfo> CDefaultUrlInfo::Clone() const {
    return boost::shared_ptr<IEnumerationInfo>(new CDefaultUrlInfo(*this));
}

GC_ERROR CUrlInfoVector::GetURL(char* buffer, size_t* size) const {
    std::string joined;
    for (const auto& entry : urls) {
        // A null entry still adds its terminating NUL, so each entry keeps its place in the block.
        // URLs "a" and "b" give "a\0b\0\0", size 5.
        if (entry) {
            joined.append(entry->GetID());
        }
        joined.push_back('\0');
    }
    joined.push_back('\0');
    if (urls.empty()) {
        joined.push_back('\0');
    }
    // Size query: the needed size is reported and nothing is copied. Otherwise the block is copied
    // only when all of it fits.
    if (buffer == nullptr) {
        *size = joined.size();
        return GC_ERR_SUCCESS;
    }
    if (*size < joined.size()) {
        return GC_ERR_INVALID_PARAMETER;
    }
    std::memcpy(buffer, joined.data(), joined.size());
    *size = joined.size();
    return GC_ERR_SUCCESS;
}

GC_ERROR CUrlInfoVector::GetURLInfo(uint32_t index, uint32_t command, INFO_DATATYPE* type, void* buffer,
                                    size_t* size) const {
    // The index is checked before the entry is read, so an out-of-range index never reaches past
    // the vector.
    if (index >= urls.size()) {
        return GC_ERR_INVALID_INDEX;
    }
    if (!urls[index]) {
        return GC_ERR_ERROR;
    }
    return urls[index]->GetInfo(command, type, buffer, size);
}
