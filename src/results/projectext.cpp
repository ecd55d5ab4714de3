/*
 * Writes and reads the project extension: a mark, a total length, then a run of tagged chunks,
 * each closed by a CRC-32 over its tag and payload. writeExtension and readExtension handle only
 * that framing. scaleChunk and readScaleChunk turn the calibration into a payload and back.
 * projectExtension merges the current scale into the chunks a project came with before framing
 * them. readProjectExtension frames first and then decodes calibration chunks, so chunks it does
 * not know pass from a load to the next save unchanged.
 */
#include "results/projectext.h"

#include "model/text.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace pm {

namespace {

constexpr std::string_view kMark = "PMEX";
constexpr std::string_view kScaleTag = "SCAL";

// Low byte first, so the output is little-endian whatever the host's byte order.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i) & 0xFF));
}

std::uint32_t get32(std::string_view b, std::size_t at) {
    return std::uint32_t(getLE32(reinterpret_cast<const unsigned char*>(b.data()) + at));
}

void putDouble(std::string& out, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(char(bits >> (8 * i) & 0xFF));
}

// Builds the value from the last byte down, so the byte at `at` ends up least significant,
// matching putDouble; the caller must make sure eight bytes lie there.
double getDouble(std::string_view b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | std::uint8_t(b[at + std::size_t(i)]);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// The table is built on the first call only; a function-local static is initialised once, even
// with concurrent callers.
const std::array<std::uint32_t, 256>& crcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

bool usable(double v) {
    return std::isfinite(v) && v != 0;
}

} // namespace

// Inverting on entry undoes the inversion on exit, so a checksum can be continued: crc32(payload,
// crc32(tag)) equals the checksum of tag followed by payload.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    const auto& table = crcTable();
    crc = ~crc;
    for (char ch : bytes)
        crc = table[(crc ^ std::uint8_t(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string writeExtension(const std::vector<ExtensionChunk>& chunks) {
    // No chunks gives no bytes at all rather than a bare mark with length zero.
    if (chunks.empty())
        return {};
    std::string body;
    for (const ExtensionChunk& c : chunks) {
        // Pads with spaces or cuts to exactly four bytes ("AB" becomes "AB  ", "SCALE" becomes
        // "SCAL"); the check covers these four bytes, which are what the reader recomputes it
        // from.
        const std::string tag = (c.tag + "    ").substr(0, 4);
        body += tag;
        put32(body, std::uint32_t(c.payload.size()));
        body += c.payload;
        put32(body, crc32(c.payload, crc32(tag)));
    }
    // The length is known only once every chunk is built, which is why the body comes first and
    // the mark and length are put in front of it.
    std::string out(kMark);
    put32(out, std::uint32_t(body.size()));
    return out + body;
}

ExtensionRead readExtension(std::string_view bytes, std::vector<ExtensionChunk>& chunks) {
    chunks.clear();
    if (bytes.empty())
        return ExtensionRead::None;
    if (bytes.size() < 8 || bytes.substr(0, 4) != kMark || get32(bytes, 4) != bytes.size() - 8)
        return ExtensionRead::Damaged;
    std::size_t at = 8;
    while (at < bytes.size()) {
        // A chunk needs at least 12 bytes: tag, length and check.
        if (bytes.size() - at < 12)
            return chunks.clear(), ExtensionRead::Damaged;
        const std::uint32_t n = get32(bytes, at + 4);
        // Compared against what is left, so a forged length near 2^32 cannot overflow `at + 12 +
        // n`; with 20 bytes left, a payload may hold at most 8.
        if (n > bytes.size() - at - 12)
            return chunks.clear(), ExtensionRead::Damaged;
        ExtensionChunk c{std::string(bytes.substr(at, 4)), std::string(bytes.substr(at + 8, n))};
        if (crc32(c.payload, crc32(c.tag)) != get32(bytes, at + 8 + n))
            return chunks.clear(), ExtensionRead::Damaged;
        chunks.push_back(std::move(c));
        at += 12 + std::size_t(n);
    }
    return ExtensionRead::Ok;
}

// mas1 at 0, mas2 at 8, the count at 16, then the code units low byte first; a five-unit name
// gives 30 bytes.
ExtensionChunk scaleChunk(const Scale& scale) {
    ExtensionChunk c{std::string(kScaleTag), {}};
    putDouble(c.payload, scale.mas1);
    putDouble(c.payload, scale.mas2);
    put32(c.payload, std::uint32_t(scale.einh.size()));
    for (char16_t ch : scale.einh) {
        c.payload.push_back(char(ch & 0xFF));
        c.payload.push_back(char(ch >> 8));
    }
    return c;
}

bool readScaleChunk(const ExtensionChunk& chunk, Scale& out) {
    const std::string_view p = chunk.payload;
    if (chunk.tag != kScaleTag || p.size() < 20)
        return false;
    const std::uint32_t count = get32(p, 16);
    // The first test keeps twice the count within the payload; the second demands that the name
    // ends exactly at the payload's end. A 26-byte payload allows only a count of 3.
    if (count > (p.size() - 20) / 2 || p.size() != 20 + 2 * std::size_t(count))
        return false;
    Scale s;
    s.mas1 = getDouble(p, 0);
    s.mas2 = getDouble(p, 8);
    if (!usable(s.mas1) || !usable(s.mas2))
        return false;
    s.einh.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        s.einh[i] = char16_t(std::uint8_t(p[20 + 2 * i]) | std::uint8_t(p[21 + 2 * i]) << 8);
    out = s;
    return true;
}

bool isDefaultScale(const Scale& scale, std::u16string_view defaultUnit) {
    return scale.mas1 == 1.0 && scale.mas2 == 1.0 &&
           (scale.einh == defaultUnit || scale.einh == u"Pixel");
}

std::string projectExtension(const Scale& scale, std::u16string_view defaultUnit,
                             const std::vector<ExtensionChunk>& kept) {
    std::optional<ExtensionChunk> calibration;
    if (!isDefaultScale(scale, defaultUnit))
        calibration = scaleChunk(scale);
    std::vector<ExtensionChunk> chunks;
    chunks.reserve(kept.size() + 1);
    // The first calibration chunk in `kept` takes the new calibration in its place, and exchange
    // empties the optional. For the default scale the optional is empty from the start, so every
    // kept calibration chunk is dropped.
    for (const ExtensionChunk& c : kept) {
        if (c.tag != kScaleTag)
            chunks.push_back(c);
        else if (calibration) // a second calibration chunk would win when read: it goes
            chunks.push_back(*std::exchange(calibration, std::nullopt));
    }
    // When `kept` had no calibration chunk, the new one goes last.
    if (calibration)
        chunks.push_back(*calibration);
    return writeExtension(chunks);
}

ExtensionRead readProjectExtension(std::string_view bytes, ProjectExtension& out) {
    out = {};
    const ExtensionRead r = readExtension(bytes, out.chunks);
    if (r != ExtensionRead::Ok)
        return r;
    // Each calibration chunk overwrites the one before, so the last one wins. An unusable one
    // clears the scale and gives Damaged while out.chunks stays filled.
    for (const ExtensionChunk& c : out.chunks) {
        if (c.tag == kScaleTag) {
            Scale s;
            if (!readScaleChunk(c, s))
                return out.scale.reset(), ExtensionRead::Damaged;
            out.scale = s;
        }
    }
    return ExtensionRead::Ok;
}

} // namespace pm
