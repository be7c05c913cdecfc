// The URLs of the GenApi documents a port serves: one record per document and the
// port's list of them (GCGetNumPortURLs, GCGetPortURL, GCGetPortURLInfo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/EnumerationInfo.h"

class CDefaultUrlInfo : public IEnumerationInfo {
public:
    // The URL is "local:///<file>;<address>;<size>", both numbers in lower-case
    // hexadecimal without prefix. The digest is the SHA-1 as 40 hexadecimal
    // characters; a null, empty or malformed digest counts as none.
    CDefaultUrlInfo(const std::string& fileName, uint64_t address, uint64_t size, uint32_t schemaMajor,
                    uint32_t schemaMinor, uint32_t fileMajor, uint32_t fileMinor, uint32_t fileSubminor,
                    const char* sha1);

    GC_ERROR GetInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // No private commands: GC_ERR_NOT_IMPLEMENTED, nothing written.
    GC_ERROR GetPrivateInfo(uint32_t command, INFO_DATATYPE* type, void* buffer, size_t* size) const override;
    // The URL text.
    const char* GetID() const override { return url.c_str(); }
    boost::shared_ptr<IEnumerationInfo> Clone() const override;

private:
    std::string url;
    std::string sha1;  // the 20 bytes of the digest, empty for none
    std::string fileName;
    uint64_t address;
    uint64_t size;
    uint32_t schemaMajor;
    uint32_t schemaMinor;
    uint32_t fileMajor;
    uint32_t fileMinor;
    uint32_t fileSubminor;
};

class CUrlInfoVector {
public:
    virtual ~CUrlInfoVector() = default;
    // Every URL with its NUL, in list order, then one more NUL (two NULs for no URL).
    // Null buffer: *size becomes the needed size. A smaller *size gives
    // GC_ERR_INVALID_PARAMETER and writes nothing.
    virtual GC_ERROR GetURL(char* buffer, size_t* size) const;
    // The entry's answer; GC_ERR_INVALID_INDEX for an index past the list,
    // GC_ERR_ERROR for an empty entry.
    virtual GC_ERROR GetURLInfo(uint32_t index, uint32_t command, INFO_DATATYPE* type, void* buffer,
                                size_t* size) const;

    std::vector<boost::shared_ptr<CDefaultUrlInfo>> urls;
};
