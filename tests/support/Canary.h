// A host buffer whose bytes past what the plug-in may write hold a known pattern, to catch overruns.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace vorpelix::test {

class CanaryBuffer {
public:
    static constexpr std::size_t kPattern = 256;  // pattern bytes after the writable part
    static constexpr std::size_t kTail = 256;     // zeros after them, so that a reader stops there

    // The first `writable` bytes are zero, the pattern follows, then the zero tail.
    explicit CanaryBuffer(std::size_t writable) : bytes(writable + kPattern + kTail, 0) {
        for (std::size_t i = 0; i < kPattern; ++i)
            bytes[writable + i] = static_cast<char>(0xA0 | (i & 0x0F));
        original = bytes;
    }

    char* data() { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

    // True when every byte from `offset` on still holds what the constructor put there.
    bool untouchedAfter(std::size_t offset) const {
        return offset >= bytes.size() ||
               std::memcmp(bytes.data() + offset, original.data() + offset, bytes.size() - offset) == 0;
    }

private:
    std::vector<char> bytes;
    std::vector<char> original;
};

}  // namespace vorpelix::test
