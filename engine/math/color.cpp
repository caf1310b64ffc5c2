/*
 * Converts colours between float RGBA, hue/saturation/value, 8-bit channels and hex text. Hex
 * output goes through Color32, so ToByte alone decides clamping and rounding. Hex input is fully
 * validated first, then built as a Color32 and widened to floats.
 */
#include "engine/math/color.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace engine {

Color Color::Lerp(const Color& from, const Color& to, float t) { return LerpUnclamped(from, to, Mathf::Clamp01(t)); }

// Orange (1, 0.5, 0) has maxC 1 and delta 1, so v = 1, s = 1 and the hue is 0.5 sixths, about
// 0.083.
void Color::RGBToHSV(const Color& rgb, float& h, float& s, float& v) {
    const float maxC = std::max({rgb.r, rgb.g, rgb.b});
    const float minC = std::min({rgb.r, rgb.g, rgb.b});
    const float delta = maxC - minC;
    v = maxC;
    // Returns before the division by maxC; black has no meaningful hue or saturation, so both are
    // set to 0.
    if (maxC <= 0.0f) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    s = delta / maxC;
    if (delta <= 0.0f) {
        h = 0.0f;
        return;
    }
    // Hue in sixths of a turn, measured from the dominant channel (red 0, green 2, blue 4).
    float sixths;
    // Ties may go to either channel, since both formulas agree there: with green equal to blue and
    // red lowest, each gives 3 sixths.
    if (rgb.b > rgb.g && rgb.b > rgb.r) sixths = 4.0f + (rgb.r - rgb.g) / delta;
    else if (rgb.g > rgb.r) sixths = 2.0f + (rgb.b - rgb.r) / delta;
    else sixths = (rgb.g - rgb.b) / delta;
    h = sixths / 6.0f;
    // Only the red branch can go negative, when blue exceeds green: (1, 0, 0.5) gives -0.5 sixths
    // and wraps to about 0.917.
    if (h < 0.0f) h += 1.0f;
    // A tiny negative hue plus 1 can round to exactly 1, which is brought back to 0 here.
    if (h >= 1.0f) h -= 1.0f;
}

Color Color::HSVToRGB(float h, float s, float v, bool hdr) {
    Color out(v, v, v, 1.0f);
    if (s != 0.0f && v != 0.0f) {
        const float sixths = Mathf::Repeat(h, 1.0f) * 6.0f;
        int sector = static_cast<int>(std::floor(sixths));
        // Taken before sector is wrapped, so sector 6 leaves f at 0 instead of 6.
        const float f = sixths - static_cast<float>(sector);
        sector %= 6;  // h == 1 (after rounding) lands on sector 6, which is red again
        // p is the lowest channel, q falls and t rises across the sector. For h = 1/12, s = 1, v =
        // 1, f is 0.5 and the result is (1, 0.5, 0).
        const float p = v * (1.0f - s);
        const float q = v * (1.0f - s * f);
        const float t = v * (1.0f - s * (1.0f - f));
        switch (sector) {
            case 0: out = {v, t, p, 1.0f}; break;
            case 1: out = {q, v, p, 1.0f}; break;
            case 2: out = {p, v, t, 1.0f}; break;
            case 3: out = {p, q, v, 1.0f}; break;
            case 4: out = {t, p, v, 1.0f}; break;
            default: out = {v, p, q, 1.0f}; break;
        }
    }
    if (!hdr) {
        out.r = Mathf::Clamp01(out.r);
        out.g = Mathf::Clamp01(out.g);
        out.b = Mathf::Clamp01(out.b);
    }
    return out;
}

namespace {

std::uint8_t ToByte(float channel) {
    // Clamping first keeps the value within a byte. A channel of 0.5 becomes 127.5, and the tie
    // goes to the even 128.
    return static_cast<std::uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(channel) * 255.0f));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendHexByte(std::string& out, std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[value >> 4]);
    out.push_back(kDigits[value & 0x0F]);
}

}  // namespace

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::optional<Color> ColorFromHex(std::string_view text) {
    if (text.empty() || text.front() != '#') return std::nullopt;
    const std::string_view digits = text.substr(1);
    const std::size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    for (const char c : digits) {
        if (HexDigit(c) < 0) return std::nullopt;
    }
    // Alpha starts at 255 and is overwritten only when the text has 4 or 8 digits.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    if (n <= 4) {
        // Short form: each digit is doubled (#F80 == #FF8800).
        for (std::size_t i = 0; i < n; ++i) channels[i] = static_cast<std::uint8_t>(HexDigit(digits[i]) * 17);
    } else {
        for (std::size_t i = 0; i < n / 2; ++i) {
            // The high digit comes first: "80" is 8 * 16 + 0 = 128. Both digits passed the check
            // above, so HexDigit cannot return -1 here.
            channels[i] = static_cast<std::uint8_t>(HexDigit(digits[2 * i]) * 16 + HexDigit(digits[2 * i + 1]));
        }
    }
    return Color32(channels[0], channels[1], channels[2], channels[3]).toColor();
}

std::string ColorToHexRGB(const Color& c) {
    const Color32 c32(c);
    std::string out;
    AppendHexByte(out, c32.r);
    AppendHexByte(out, c32.g);
    AppendHexByte(out, c32.b);
    return out;
}

std::string ColorToHexRGBA(const Color& c) {
    std::string out = ColorToHexRGB(c);
    AppendHexByte(out, Color32(c).a);
    return out;
}

}  // namespace engine
