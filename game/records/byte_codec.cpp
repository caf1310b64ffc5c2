/*
 * Turns numbers and raw bytes into one growing byte string and back, and gives such strings a text
 * form and a content hash. The stored bytes carry no tags or field names, so a reader has to make
 * the same calls in the same order as the writer did. ByteReader keeps a single cursor that each
 * successful read advances. A read of several bytes that fails midway leaves the cursor where it
 * stopped, so callers give up on the first false.
 */
#include "game/records/byte_codec.h"

#include <fmt/format.h>

#include <cstring>

namespace game {

void ByteWriter::Varint(uint64_t v) {
    // Low seven bits go first, and the top bit of a byte says that more follow: 300 becomes AC 02.
    while (v >= 0x80) {
        U8(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    U8(static_cast<uint8_t>(v));
}

void ByteWriter::Float(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(bits >> (8 * i)));
}

bool ByteReader::U8(uint8_t& v) {
    if (at_ >= bytes_.size()) return false;
    v = static_cast<uint8_t>(bytes_[at_++]);
    return true;
}

bool ByteReader::Varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        uint8_t b = 0;
        if (!U8(b)) return false;
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool ByteReader::Signed(int64_t& v) {
    uint64_t u = 0;
    if (!Varint(u)) return false;
    // The low bit holds the sign: 4 gives 2, and 3 gives 1 ^ -1 = -2.
    v = static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
    return true;
}

bool ByteReader::Float(float& v) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!U8(b)) return false;
        bits |= static_cast<uint32_t>(b) << (8 * i);
    }
    std::memcpy(&v, &bits, sizeof v);
    return true;
}

bool ByteReader::Raw(size_t n, std::string_view& out) {
    // Written as a subtraction because at_ + n could wrap for a huge n; at_ never passes the size,
    // so the difference cannot.
    if (n > bytes_.size() - at_) return false;
    // The result is a view into the reader's bytes, valid only as long as they are.
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed, and a byte from 0x80 up
        // would then fill the higher bits with ones.
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 2]));
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding counts only in the last two places of the final group; anywhere else Sextet
            // turns '=' away.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = Sextet(c);
            if (v[k] < 0) return std::nullopt;
        }
        const uint32_t n = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                           (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
        out += static_cast<char>((n >> 16) & 0xff);
        // One '=' leaves two bytes in the group, two leave one.
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xff);
        if (pad < 1) out += static_cast<char>(n & 0xff);
    }
    return out;
}

std::string ContentHash(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;
    for (char c : bytes) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    // Zero padding keeps the text at exactly 16 lowercase digits, the form ParseReplay demands of
    // a level hash.
    return fmt::format("{:016x}", h);
}

}  // namespace game
