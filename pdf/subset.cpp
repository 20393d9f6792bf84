/*
 * Rebuilds a TrueType font so that it holds only the requested glyphs, plus glyph 0 and every
 * component used by a composite among them. Glyph ids are kept: each dropped glyph becomes an
 * empty range in a new 'loca', so the font's other tables still point at the right glyphs. All
 * other tables are copied byte for byte; the table directory is rewritten with new checksums and
 * offsets, and 'head' is switched to long offsets and given a new checksum adjustment.
 */
#include "pdf/subset.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace markcalc::pdf {

namespace {

// Reads `size` bytes big-endian, so bytes 0x01 0x02 read as 0x0102. It throws PdfError when the
// range leaves `bytes`; a size of 0 only checks that `at` is within range.
std::uint32_t Read(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  if (at > bytes.size() || size > bytes.size() - at) {
    throw PdfError("font: a table is cut short");
  }
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < size; ++index) {
    value = value << 8 | bytes[at + index];
  }
  return value;
}

// Overwrites bytes that already exist, big-endian; the caller makes sure at + size fits inside
// `out`.
void Put(std::string& out, std::size_t at, std::uint32_t value, std::size_t size) {
  for (std::size_t index = 0; index < size; ++index) {
    out[at + index] = static_cast<char>(value >> (8 * (size - 1 - index)) & 0xFF);
  }
}

void Append(std::string& out, std::uint32_t value, std::size_t size) {
  out.append(size, '\0');
  Put(out, out.size() - size, value, size);
}

// Sums big-endian 32-bit words with wraparound, padding the last word with zeros: "ABCDE" sums
// 0x41424344 and 0x45000000.
std::uint32_t CheckSum(std::string_view data) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < data.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t index = 0; index < 4; ++index) {
      word = word << 8 | (at + index < data.size() ? static_cast<unsigned char>(data[at + index]) : 0u);
    }
    sum += word;
  }
  return sum;
}

struct Table {
  std::uint32_t tag;
  std::string data;
};

constexpr std::uint32_t Tag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
         static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

// Composite glyph flags.
constexpr std::uint16_t ArgsAreWords = 0x0001;
constexpr std::uint16_t HasScale = 0x0008;
constexpr std::uint16_t MoreComponents = 0x0020;
constexpr std::uint16_t HasXYScale = 0x0040;
constexpr std::uint16_t HasTwoByTwo = 0x0080;

}  // namespace

std::string KeepGlyphs(const TrueTypeFont& font, std::span<const GlyphId> glyphs) {
  const std::span<const std::uint8_t> bytes = font.Bytes();
  const std::size_t tableCount = Read(bytes, 4, 2);
  std::vector<Table> tables;
  std::span<const std::uint8_t> loca;
  std::span<const std::uint8_t> glyf;
  bool longOffsets = false;
  for (std::size_t index = 0; index < tableCount; ++index) {
    // The directory starts after a 12-byte header, with one 16-byte record per table: tag,
    // checksum, offset, length.
    const std::size_t record = 12 + 16 * index;
    const std::uint32_t tag = Read(bytes, record, 4);
    const std::size_t offset = Read(bytes, record + 8, 4);
    const std::size_t length = Read(bytes, record + 12, 4);
    // A size of 0 checks only that the offset is inside the file, so the subtraction on the next
    // line cannot wrap.
    Read(bytes, offset, 0);
    if (length > bytes.size() - offset) {
      throw PdfError("font: a table is cut short");
    }
    const std::span<const std::uint8_t> data = bytes.subspan(offset, length);
    if (tag == Tag("loca")) {
      loca = data;
    } else if (tag == Tag("glyf")) {
      glyf = data;
    } else if (tag == Tag("head")) {
      // Byte 50 of 'head' selects the 'loca' format: nonzero means 4-byte entries.
      longOffsets = Read(data, 50, 2) != 0;
    }
    tables.push_back({tag, std::string(data.begin(), data.end())});
  }
  const std::size_t count = font.GlyphCount();
  const auto glyphRange = [&](std::size_t glyph) {
    // Short 'loca' entries hold half the offset, so an entry of 0x0010 means byte 32.
    const std::size_t start = longOffsets ? Read(loca, 4 * glyph, 4) : 2 * Read(loca, 2 * glyph, 2);
    const std::size_t end = longOffsets ? Read(loca, 4 * glyph + 4, 4) : 2 * Read(loca, 2 * glyph + 2, 2);
    if (start > end || end > glyf.size()) {
      throw PdfError("font: 'loca' points outside 'glyf'");
    }
    return std::pair{start, end};
  };

  // The glyphs asked for and everything they are built of.
  std::vector<bool> kept(count, false);
  // Glyph 0 is always kept, whatever is asked for; ids past the glyph count are ignored.
  std::vector<std::size_t> pending{0};
  for (const GlyphId glyph : glyphs) {
    if (glyph < count) {
      pending.push_back(glyph);
    }
  }
  while (!pending.empty()) {
    const std::size_t glyph = pending.back();
    pending.pop_back();
    // The kept check makes each glyph enter once, even when several composites share a component.
    if (kept[glyph]) {
      continue;
    }
    kept[glyph] = true;
    const auto [start, end] = glyphRange(glyph);
    // A glyph shorter than its 10-byte header is empty, and a non-negative contour count marks a
    // simple glyph; neither has components.
    if (end - start < 10 || static_cast<std::int16_t>(Read(glyf, start, 2)) >= 0) {
      continue;
    }
    std::size_t at = start + 10;
    for (;;) {
      const std::uint32_t flags = Read(glyf, at, 2);
      const std::size_t component = Read(glyf, at + 2, 2);
      if (component < count) {
        pending.push_back(component);
      }
      // After the flags word and the glyph index come two arguments of 2 bytes or 1 byte each,
      // then one scale (2 bytes), separate x and y scales (4) or a 2x2 matrix (8).
      at += 4 + ((flags & ArgsAreWords) ? 4 : 2);
      at += (flags & HasScale) ? 2 : (flags & HasXYScale) ? 4 : (flags & HasTwoByTwo) ? 8 : 0;
      // The walk also stops on reaching the glyph's end, even if the flags ask for more
      // components.
      if (!(flags & MoreComponents) || at >= end) {
        break;
      }
    }
  }

  std::string newGlyf;
  std::string newLoca;
  for (std::size_t glyph = 0; glyph < count; ++glyph) {
    // Each glyph's entry is where it starts in the new 'glyf'; a dropped glyph gets the same start
    // as the next glyph, giving it an empty range.
    Append(newLoca, static_cast<std::uint32_t>(newGlyf.size()), 4);
    if (kept[glyph]) {
      const auto [start, end] = glyphRange(glyph);
      newGlyf.append(reinterpret_cast<const char*>(glyf.data()) + start, end - start);
      // Pads each kept glyph to a multiple of 4, so every start stays aligned.
      newGlyf.append((4 - newGlyf.size() % 4) % 4, '\0');
    }
  }
  Append(newLoca, static_cast<std::uint32_t>(newGlyf.size()), 4);

  Table* head = nullptr;
  for (Table& table : tables) {
    if (table.tag == Tag("glyf")) {
      table.data = std::move(newGlyf);
    } else if (table.tag == Tag("loca")) {
      table.data = std::move(newLoca);
    } else if (table.tag == Tag("head")) {
      head = &table;
      // The new 'loca' was written with 4-byte entries, so 'head' must declare that format.
      Put(table.data, 50, 1, 2);  // long 'loca' offsets
      Put(table.data, 8, 0, 4);   // checksum adjustment, set below
    }
  }

  // The 12-byte header is reused unchanged, since the number of tables stays the same.
  std::string out(bytes.begin(), bytes.begin() + 12);
  std::size_t offset = 12 + 16 * tables.size();
  for (const Table& table : tables) {
    Append(out, table.tag, 4);
    Append(out, CheckSum(table.data), 4);
    Append(out, static_cast<std::uint32_t>(offset), 4);
    Append(out, static_cast<std::uint32_t>(table.data.size()), 4);
    // Each table starts on a 4-byte boundary, matching the padding added while writing.
    offset += (table.data.size() + 3) / 4 * 4;
  }
  std::size_t headOffset = 0;
  for (const Table& table : tables) {
    if (&table == head) {
      headOffset = out.size();
    }
    out += table.data;
    out.append((4 - out.size() % 4) % 4, '\0');
  }
  if (head != nullptr) {
    // Sets the adjustment field so that the whole file sums to the constant; the field was zeroed
    // first, so CheckSum(out) leaves it out.
    Put(out, headOffset + 8, 0xB1B0AFBAu - CheckSum(out), 4);
  }
  return out;
}

}  // namespace markcalc::pdf
