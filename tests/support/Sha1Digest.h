// Test helper: the SHA-1 digest of a byte run as its 20 bytes, most significant
// first, computed independently of the producer's build-time digests.
#pragma once

#include <boost/uuid/detail/sha1.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {

inline std::vector<uint8_t> Sha1Digest(const void* data, size_t size) {
    boost::uuids::detail::sha1 sha1;
    sha1.process_bytes(data, size);
    unsigned int words[5];
    sha1.get_digest(words);
    std::vector<uint8_t> bytes;
    for (unsigned int word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return bytes;
}

}  // namespace test_support
