// The small binary codec under ghosts and replays: little-endian bytes, unsigned and zig-zag varints, raw
// floats (bit-exact), and base64 to keep the bytes in a settings value or a JSON field.
//
// ByteReader never reads past its end: every read reports failure instead (a corrupt or cut-off recording
// gives an error, never a wild read), and a varint longer than 10 bytes is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
    void Varint(uint64_t v);
    void Signed(int64_t v) { Varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void Float(float v);
    void Raw(std::string_view s) { bytes_.append(s); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool U8(uint8_t& v);
    bool Varint(uint64_t& v);
    bool Signed(int64_t& v);
    bool Float(float& v);
    bool Raw(size_t n, std::string_view& out);
    size_t offset() const { return at_; }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

std::string Base64Encode(std::string_view bytes);
// Nothing for text that is not base64 (a wrong character, a wrong length, bad padding).
std::optional<std::string> Base64Decode(std::string_view text);

// FNV-1a 64-bit of the bytes, as 16 hex digits (names a level file's exact contents in a replay).
std::string ContentHash(std::string_view bytes);

}  // namespace game
