/*
 * Reads a TrueType font's bytes into the few facts the PDF writer uses: the glyph of each
 * character, each glyph's advance, units per em, the box, ascender, descender and cap height. Each
 * read goes through Reader, which checks the offset against the end of its span and throws a
 * PdfError naming that part. Part hands out a smaller Reader for one table, so every later read is
 * checked against that table's own end. The constructor finds each table through the directory
 * (FindTable, Table) and reads head, hhea, maxp, hmtx, OS/2 and cmap in turn. Glyph and Advance
 * then answer only from the fields it filled.
 */
#include "pdf/true_type.h"

#include <optional>
#include <string>

namespace markcalc::pdf {

namespace {

// Big-endian reads of a table, each checked against the table's end.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, std::string_view what) : bytes_(bytes), what_(what) {}

  std::uint16_t U16(std::size_t at) const {
    Need(at, 2);
    // Reads two bytes big-endian; the shift works in int before the cast, so 0x12 and 0x34 give
    // 0x1234.
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  // The same two bytes read as two's complement, so 0xFFFF comes back as -1.
  std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) const {
    Need(at, 4);
    return static_cast<std::uint32_t>(bytes_[at]) << 24 | static_cast<std::uint32_t>(bytes_[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
  }
  Reader Part(std::size_t at, std::size_t size, std::string_view what) const {
    Need(at, size);
    return Reader(bytes_.subspan(at, size), what);
  }
  std::size_t Size() const { return bytes_.size(); }

 private:
  void Need(std::size_t at, std::size_t size) const {
    // Compares `at` first and then `size` against what is left, so `at + size` is never computed
    // and cannot wrap; with 10 bytes, at 8 and size 4 throws because 4 > 2.
    if (at > bytes_.size() || size > bytes_.size() - at) {
      throw PdfError("font: the " + std::string(what_) + " is cut short");
    }
  }

  std::span<const std::uint8_t> bytes_;
  std::string_view what_;
};

// Packs the first four characters big-endian, the way the directory stores tags; the fifth, the
// terminator, is ignored.
std::uint32_t Tag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<unsigned char>(name[3]);
}

std::optional<Reader> FindTable(const Reader& font, const char (&name)[5]) {
  // numTables sits at offset 4; the 16-byte records start at 12 and hold tag, checksum, offset and
  // length, so offset is at +8 and length at +12. The first record with the tag wins.
  const std::uint16_t count = font.U16(4);
  for (std::uint16_t index = 0; index < count; ++index) {
    const std::size_t record = 12 + std::size_t{16} * index;
    if (font.U32(record) == Tag(name)) {
      // Part throws if the table's offset and length reach past the font, so a damaged record is
      // refused rather than read.
      return font.Part(font.U32(record + 8), font.U32(record + 12), name);
    }
  }
  return std::nullopt;
}

Reader Table(const Reader& font, const char (&name)[5]) {
  auto table = FindTable(font, name);
  if (!table) {
    throw PdfError(std::string("font: no '") + name + "' table");
  }
  return *table;
}

// More characters than Unicode has means overlapping or damaged ranges.
constexpr std::size_t MostMappedCharacters = 0x110000;

// Every code visited is counted, including those dropped, so `mapped` bounds the work on ranges
// that overlap or are huge. Glyph 0 is not stored, since Glyph() answers 0 for absent characters
// anyway, and numbers above 0xFFFF do not fit a GlyphId.
void Map(std::unordered_map<char32_t, GlyphId>& glyphs, std::size_t& mapped, char32_t codePoint, std::uint32_t glyph) {
  if (++mapped > MostMappedCharacters) {
    throw PdfError("font: the 'cmap' maps more characters than Unicode has");
  }
  if (glyph != 0 && glyph <= 0xFFFF) {
    glyphs.emplace(codePoint, static_cast<GlyphId>(glyph));
  }
}

void ReadFormat4(const Reader& map, std::unordered_map<char32_t, GlyphId>& glyphs) {
  // segCountX2 is at offset 6. The four arrays follow in turn, with a 2-byte pad after endCode:
  // with 3 segments, ends at 14, starts at 22, deltas at 28 and range offsets at 34.
  const std::size_t segments = map.U16(6) / 2;
  const std::size_t ends = 14;
  const std::size_t starts = ends + 2 * segments + 2;
  const std::size_t deltas = starts + 2 * segments;
  const std::size_t rangeOffsets = deltas + 2 * segments;
  std::size_t mapped = 0;
  for (std::size_t segment = 0; segment < segments; ++segment) {
    const std::uint16_t start = map.U16(starts + 2 * segment);
    const std::uint16_t end = map.U16(ends + 2 * segment);
    const std::uint16_t delta = map.U16(deltas + 2 * segment);
    const std::size_t rangeOffsetAt = rangeOffsets + 2 * segment;
    const std::uint16_t rangeOffset = map.U16(rangeOffsetAt);
    // `code` is 32-bit, so `code <= end` cannot wrap at 0xFFFF, and 0xFFFF itself is never mapped.
    // A segment with start > end maps nothing.
    for (std::uint32_t code = start; code <= end && code != 0xFFFF; ++code) {
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        // The sum wraps modulo 65536, so a delta of 0xFFE3 acts as -29: code 0x41 gives 0x24.
        glyph = (code + delta) & 0xFFFF;
      } else {
        // idRangeOffset counts bytes from its own position, so the entry is found relative to
        // `rangeOffsetAt`; map.U16 checks it against the subtable's length.
        glyph = map.U16(rangeOffsetAt + rangeOffset + 2 * (code - start));
        // A 0 in the glyph array means no glyph and is not shifted by the delta.
        glyph = glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
      }
      Map(glyphs, mapped, code, glyph);
    }
  }
}

void ReadFormat12(const Reader& map, std::unordered_map<char32_t, GlyphId>& glyphs) {
  // numGroups is at 12; each 12-byte group from 16 holds start code, end code and first glyph.
  const std::uint32_t groups = map.U32(12);
  std::size_t mapped = 0;
  for (std::uint32_t group = 0; group < groups; ++group) {
    const std::size_t at = 16 + std::size_t{12} * group;
    const std::uint32_t start = map.U32(at);
    const std::uint32_t end = map.U32(at + 4);
    const std::uint32_t firstGlyph = map.U32(at + 8);
    // An end capped at 0x10FFFF also keeps `++code` from wrapping.
    if (start > end || end > 0x10FFFF) {
      throw PdfError("font: a 'cmap' group is not a range of characters");
    }
    for (std::uint32_t code = start; code <= end; ++code) {
      Map(glyphs, mapped, code, firstGlyph + (code - start));
    }
  }
}

}  // namespace

TrueTypeFont::TrueTypeFont(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  const Reader font(bytes, "table directory");
  const std::uint32_t version = font.U32(0);
  // Accepts the 0x00010000 version and the 'true' tag.
  if (version != 0x00010000 && version != Tag("true")) {
    throw PdfError("font: not a TrueType font");
  }

  const Reader head = Table(font, "head");
  // The writer divides by units per em, so this range check also keeps that divisor nonzero.
  unitsPerEm_ = head.U16(18);
  if (unitsPerEm_ < 16 || unitsPerEm_ > 16384) {
    throw PdfError("font: units per em out of range");
  }
  for (int corner = 0; corner < 4; ++corner) {
    box_[corner] = head.I16(36 + 2 * static_cast<std::size_t>(corner));
  }

  const Reader hhea = Table(font, "hhea");
  ascender_ = hhea.I16(4);
  descender_ = hhea.I16(6);
  const std::uint16_t metrics = hhea.U16(34);
  const std::uint16_t glyphCount = Table(font, "maxp").U16(4);
  // A zero count would make `metrics - 1` wrap to 0xFFFF below.
  if (metrics == 0 || metrics > glyphCount) {
    throw PdfError("font: 'hhea' counts more metrics than glyphs");
  }
  const Reader hmtx = Table(font, "hmtx");
  advances_.resize(glyphCount);
  for (std::uint16_t glyph = 0; glyph < glyphCount; ++glyph) {
    // Each long metric is 4 bytes, with the advance first; glyphs past the last one reuse its
    // advance. With 3 metrics, glyph 5 reads offset 8, glyph 2's advance.
    advances_[glyph] = hmtx.U16(4 * static_cast<std::size_t>(std::min(glyph, static_cast<std::uint16_t>(metrics - 1))));
  }

  capHeight_ = ascender_;
  // sCapHeight at offset 88 exists only from version 2 on and needs 90 bytes; otherwise the
  // ascender stands in.
  if (const auto os2 = FindTable(font, "OS/2"); os2 && os2->U16(0) >= 2 && os2->Size() >= 90) {
    capHeight_ = os2->I16(88);
  }

  // A full-Unicode map where there is one, else the basic-plane one.
  const Reader cmap = Table(font, "cmap");
  std::optional<Reader> basic;
  std::optional<Reader> full;
  // Encoding records are 8 bytes each from offset 4: platform, encoding, then a 32-bit subtable
  // offset.
  const std::uint16_t subtables = cmap.U16(2);
  for (std::uint16_t index = 0; index < subtables; ++index) {
    const std::size_t record = 4 + std::size_t{8} * index;
    const std::uint16_t platform = cmap.U16(record);
    const std::uint16_t encoding = cmap.U16(record + 2);
    // Platform 0 in any encoding, or Windows with encoding 1 or 10.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) {
      continue;
    }
    const std::uint32_t offset = cmap.U32(record + 4);
    const std::uint16_t format = cmap.U16(offset);
    if (format == 4 && !basic) {
      // Format 4 keeps a 16-bit length at +2 and format 12 a 32-bit one at +4. Only the first
      // Unicode subtable of each format is kept.
      basic = cmap.Part(offset, cmap.U16(offset + 2), "'cmap' format 4");
    } else if (format == 12 && !full) {
      full = cmap.Part(offset, cmap.U32(offset + 4), "'cmap' format 12");
    }
  }
  if (full) {
    ReadFormat12(*full, glyphs_);
  } else if (basic) {
    ReadFormat4(*basic, glyphs_);
  } else {
    throw PdfError("font: no Unicode 'cmap' of format 4 or 12");
  }
  // Drops characters whose glyph lies past maxp's count, so Glyph only returns glyphs that have an
  // advance.
  for (auto it = glyphs_.begin(); it != glyphs_.end();) {
    it = it->second >= glyphCount ? glyphs_.erase(it) : std::next(it);
  }
}

GlyphId TrueTypeFont::Glyph(char32_t codePoint) const {
  const auto found = glyphs_.find(codePoint);
  return found == glyphs_.end() ? 0 : found->second;
}

std::uint16_t TrueTypeFont::Advance(GlyphId glyph) const { return glyph < advances_.size() ? advances_[glyph] : 0; }

}  // namespace markcalc::pdf
