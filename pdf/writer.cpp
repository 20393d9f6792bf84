/*
 * Turns drawing calls into a PDF file. Each Page method appends content-stream operators to
 * `content_`, turning the caller's top-down y into PDF's bottom-up y with A4Height. Text also
 * records each glyph it draws in `used_`, per face, with the character it stands for. Guarded
 * rolls back a draw that throws and keeps the first fault. Finish refuses a document with a faulty
 * page; otherwise Write merges every page's glyphs per face, writes each drawn face as five
 * objects through WriteFont, then the pages, page tree, catalog and Info, and ObjectWriter::Close
 * appends the cross-reference table and trailer. TextWidth, Wrap and Text all clean the text
 * through Characters and pick glyphs through GlyphOf, so they measure and draw the same glyphs.
 */
#include "pdf/writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pdf/subset.h"
#include "texts/utf8.h"

namespace markcalc::pdf {

namespace {

// Stands in both for invalid UTF-8 and for characters the face has no glyph for.
constexpr char32_t Replacement = U'?';

// The characters of `text` as they will be drawn (see the header): invalid
// UTF-8 becomes "?", control characters vanish, a tab becomes a space.
std::u32string Characters(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  ForEachUtf8Character(text, [&](const Utf8Character& character) {
    const char32_t code = character.code;
    if (!character.wellFormed) {
      characters += Replacement;
    } else if (code == U'\t') {
      characters += U' ';
    } else if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0)) {
      characters += code;
    }
  });
  return characters;
}

struct Glyphed {
  GlyphId glyph;
  char32_t character;  // what the glyph stands for
};

// A missing character falls back to the '?' glyph and records '?' as its meaning, so text
// extraction gives '?' for it; if the face lacks '?' too, the glyph is 0.
Glyphed GlyphOf(const TrueTypeFont& font, char32_t character) {
  const GlyphId glyph = font.Glyph(character);
  if (glyph != 0) {
    return {glyph, character};
  }
  return {font.Glyph(Replacement), Replacement};
}

// Sums integer font units and scales once: advances 1000 and 500 at size 10 with 2048 units per em
// give 1500 * 10 / 2048 = 7.324.
double WidthOf(const TrueTypeFont& font, double size, std::u32string_view characters) {
  long long units = 0;
  for (const char32_t character : characters) {
    units += font.Advance(GlyphOf(font, character).glyph);
  }
  return static_cast<double>(units) * size / font.UnitsPerEm();
}

std::string Utf8(std::u32string_view characters) {
  std::string text;
  for (const char32_t code : characters) {
    AppendUtf8(text, code);
  }
  return text;
}

// A number as PDF writes it: fixed point, at most three decimals, no
// exponent and no locale.
void AppendNumber(std::string& out, double value) {
  // Throws rather than write NaN or infinity; Guarded or Finish turns the PdfError into a fault.
  if (!std::isfinite(value)) {
    throw PdfError("a position or size is not a finite number");
  }
  std::array<char, 64> buffer{};
  // Fixed notation of a huge value, such as 1e300, needs more than 64 characters and fails with an
  // error, reported as out of range.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, 3);
  if (error != std::errc()) {
    throw PdfError("a position or size is out of range");
  }
  std::string_view number(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  // Fixed notation with three decimals always has a '.', so the loop stops there: "12.500" becomes
  // "12.5", "100.000" becomes "100", and -0.0004 becomes "-0.000", then "-0", written as "0".
  while (number.back() == '0') {
    number.remove_suffix(1);
  }
  if (number.back() == '.') {
    number.remove_suffix(1);
  }
  if (number == "-0") {
    number = "0";
  }
  out += number;
}

// The operands of "re" for a box whose top left corner is (x, y) in page
// coordinates that run down from the top.
void AppendRectangle(std::string& out, double x, double y, double width, double height) {
  AppendNumber(out, x);
  out += ' ';
  // PDF's "re" takes the lower left corner, y upward: y 100 and height 20 give a bottom edge of
  // A4Height - 120.
  AppendNumber(out, A4Height - y - height);
  out += ' ';
  AppendNumber(out, width);
  out += ' ';
  AppendNumber(out, height);
}

std::string Number(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

// Four upper-case hex digits of the low 16 bits, so 0x3A becomes "003A".
void AppendHex16(std::string& out, unsigned value) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += Digits[value >> shift & 0xF];
  }
}

// `characters` as UTF-16 code units.
void AppendUtf16Hex(std::string& out, std::u32string_view characters) {
  for (const char32_t code : characters) {
    // Characters above the basic plane become a surrogate pair: U+1F600 gives D83D then DE00.
    if (code >= 0x10000) {
      AppendHex16(out, 0xD800 + ((code - 0x10000) >> 10));
      AppendHex16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendHex16(out, code);
    }
  }
}

// A text string of the Info dictionary: UTF-16BE with its byte order mark.
std::string TextString(std::string_view text) {
  // FEFF is the byte order mark that marks a PDF text string as UTF-16BE. The text is cleaned by
  // Characters, just as drawn text is.
  std::string out = "<FEFF";
  AppendUtf16Hex(out, Characters(text));
  return out + ">";
}

std::string Deflate(std::string_view data) {
  // compressBound is the worst-case size; compress2 sets `size` to the real length, and the result
  // is zlib data, which FlateDecode reads.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw PdfError("zlib could not compress a stream");
  }
  out.resize(size);
  return out;
}

// Index 1 is Bold and 0 every other face, the same choice in Text and Write.
constexpr const char* FontResource[2] = {"F1", "F2"};

// Writes numbered objects and remembers where each starts, for the
// cross-reference table.
class ObjectWriter {
 public:
  // The second line is a comment of bytes above 127, which marks the file as binary.
  ObjectWriter() { out_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

  // Numbers start at 1, and offset 0 stays until Start writes the object. Reserving first lets
  // objects refer to ones written later; each reserved number must be written before Close.
  int Reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size());
  }

  void Object(int number, std::string_view body) {
    Start(number);
    out_ += body;
    out_ += "\nendobj\n";
  }

  // A Flate stream; `extra` goes into its dictionary.
  void Stream(int number, std::string_view data, std::string_view extra = {}) {
    // Compressed first, so /Length gives the size of the packed data.
    const std::string packed = Deflate(data);
    Start(number);
    out_ += "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode";
    if (!extra.empty()) {
      out_ += ' ';
      out_ += extra;
    }
    out_ += " >>\nstream\n";
    out_ += packed;
    out_ += "\nendstream\nendobj\n";
  }

  std::string Close(int root, int info) {
    const std::size_t xref = out_.size();
    // Object 0 heads the free list. Each entry is exactly 20 bytes: a 10-digit offset, a
    // generation, 'n' and CR LF; `entry` holds 20 plus the terminator.
    out_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t offset : offsets_) {
      char entry[21];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
      out_ += entry;
    }
    // /Size counts object 0 too; startxref is the byte offset of the "xref" keyword.
    out_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + Ref(root) + " /Info " +
            Ref(info) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // Moves the buffer out, so Close can only be called once per writer.
    return std::move(out_);
  }

  static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

 private:
  void Start(int number) {
    // A number never reserved makes at() throw std::out_of_range.
    offsets_.at(static_cast<std::size_t>(number - 1)) = out_.size();
    out_ += std::to_string(number) + " 0 obj\n";
  }

  std::string out_;
  std::vector<std::size_t> offsets_;
};

// Maps each glyph number, the 2-byte code that Identity-H draws, back to its UTF-16 text; the
// codespace <0000> <FFFF> matches those 2-byte codes.
std::string ToUnicodeMap(const std::map<GlyphId, std::u32string>& used) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto entry = used.begin();
  while (entry != used.end()) {
    // At most 100 mappings to a block.
    const std::size_t block = std::min<std::size_t>(100, static_cast<std::size_t>(std::distance(entry, used.end())));
    map += std::to_string(block) + " beginbfchar\n";
    for (std::size_t index = 0; index < block; ++index, ++entry) {
      map += '<';
      AppendHex16(map, entry->first);
      map += "> <";
      AppendUtf16Hex(map, entry->second);
      map += ">\n";
    }
    map += "endbfchar\n";
  }
  map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return map;
}

// Glyph widths in thousandths of the size: runs of consecutive glyphs.
std::string Widths(const TrueTypeFont& font, const std::map<GlyphId, std::u32string>& used) {
  std::string widths = "[";
  // Starting at -2 makes the first glyph open a run even when it is 0. Glyphs 3, 4 and 7 give "[3
  // [w3 w4] 7 [w7]]".
  int previous = -2;
  for (const auto& [glyph, text] : used) {
    if (glyph != previous + 1) {
      if (previous >= 0) {
        widths += "] ";
      }
      widths += std::to_string(glyph) + " [";
    } else {
      widths += ' ';
    }
    // An advance of 1233 at 2048 units per em gives 602.051.
    AppendNumber(widths, font.Advance(glyph) * 1000.0 / font.UnitsPerEm());
    previous = glyph;
  }
  if (previous >= 0) {
    widths += ']';
  }
  return widths + "]";
}

// Six capital letters naming the subset, different for different glyph sets.
std::string SubsetTag(const std::map<GlyphId, std::u32string>& used, Face face) {
  // Seeded with the face, so the same glyphs in the two faces hash apart; each glyph is mixed in
  // by xor and a multiply that wraps modulo 2^32.
  std::uint32_t hash = 2166136261u + static_cast<std::uint32_t>(face);
  for (const auto& entry : used) {
    hash = (hash ^ entry.first) * 16777619u;
  }
  std::string tag;
  for (int letter = 0; letter < 6; ++letter) {
    // Six base-26 digits from the low end of the hash, each as a letter.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// Writes one face's five objects; gives the number of its Type0 font.
int WriteFont(ObjectWriter& writer, Face face, const std::map<GlyphId, std::u32string>& used) {
  const TrueTypeFont& font = FontOf(face);
  // The five numbers are reserved together before any is written, so each object can refer to the
  // others.
  const int type0 = writer.Reserve();
  const int cidFont = writer.Reserve();
  const int descriptor = writer.Reserve();
  const int file = writer.Reserve();
  const int toUnicode = writer.Reserve();
  const std::string name = "/" + SubsetTag(used, face) + "+" + std::string(FontName(face));
  // Font units to thousandths of the em, the unit of the descriptor and of /W.
  const auto units = [&font](int value) { return Number(value * 1000.0 / font.UnitsPerEm()); };

  // With Identity-H and /CIDToGIDMap /Identity, each 2-byte code in the content stream is the
  // glyph number itself, which is what Text writes.
  writer.Object(type0, "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                           " /Encoding /Identity-H /DescendantFonts [" + ObjectWriter::Ref(cidFont) +
                           "] /ToUnicode " + ObjectWriter::Ref(toUnicode) + " >>");
  // Every used glyph gets an entry in /W, so /DW 1000 is only the default for glyphs not listed
  // there.
  writer.Object(cidFont, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " + ObjectWriter::Ref(descriptor) +
                             " /CIDToGIDMap /Identity /DW 1000 /W " + Widths(font, used) + " >>");
  const auto& box = font.BoundingBox();
  // Flags: 32, a font of standard Latin characters that is not symbolic.
  writer.Object(descriptor, "<< /Type /FontDescriptor /FontName " + name + " /Flags 32 /FontBBox [" +
                                units(box[0]) + " " + units(box[1]) + " " + units(box[2]) + " " + units(box[3]) +
                                "] /ItalicAngle 0 /Ascent " + units(font.Ascender()) + " /Descent " +
                                units(font.Descender()) + " /CapHeight " + units(font.CapHeight()) +
                                " /StemV " + (face == Face::Bold ? "120" : "80") + " /FontFile2 " +
                                ObjectWriter::Ref(file) + " >>");
  std::vector<GlyphId> glyphs;
  for (const auto& entry : used) {
    glyphs.push_back(entry.first);
  }
  const std::string program = KeepGlyphs(font, glyphs);
  // /Length1 is the font program's size before compression.
  writer.Stream(file, program, "/Length1 " + std::to_string(program.size()));
  writer.Stream(toUnicode, ToUnicodeMap(used));
  return type0;
}

}  // namespace

double TextWidth(Face face, double size, std::string_view text) {
  return WidthOf(FontOf(face), size, Characters(text));
}

std::vector<std::string> Wrap(Face face, double size, std::string_view text, double width) {
  const TrueTypeFont& font = FontOf(face);
  std::vector<std::string> lines;
  std::size_t paragraphStart = 0;
  for (;;) {
    // find gives npos when there is no further line feed; min turns that into the text's end.
    const std::size_t paragraphEnd = std::min(text.find('\n', paragraphStart), text.size());
    // Split on line feeds before cleaning, since Characters would drop the '\n'.
    const std::u32string paragraph = Characters(text.substr(paragraphStart, paragraphEnd - paragraphStart));
    std::size_t at = 0;
    bool first = true;
    // A do-while, so an empty paragraph still gives one empty line, and a trailing '\n' gives a
    // final empty line.
    do {
      if (!first) {
        // Only lines after the first skip leading spaces; the first keeps those the text began
        // with.
        while (at < paragraph.size() && paragraph[at] == U' ') {
          ++at;
        }
      }
      first = false;
      // The longest run from `at` that fits; spaces may hang past the edge.
      double used = 0;
      std::size_t fits = at;
      std::size_t lastSpace = std::u32string::npos;
      while (fits < paragraph.size()) {
        if (paragraph[fits] == U' ') {
          lastSpace = fits;
        }
        const double advance = WidthOf(font, size, std::u32string_view(paragraph).substr(fits, 1));
        // A space never ends the run, even past the width.
        if (used + advance > width && paragraph[fits] != U' ') {
          break;
        }
        used += advance;
        ++fits;
      }
      std::size_t end = paragraph.size();
      if (fits < paragraph.size()) {
        // At the last space; inside a word only when the word alone is too wide.
        end = lastSpace != std::u32string::npos && lastSpace > at ? lastSpace : std::max(fits, at + 1);
      }
      std::u32string_view line = std::u32string_view(paragraph).substr(at, end - at);
      // Trailing spaces are trimmed only at a break; the paragraph's last line keeps them.
      if (end < paragraph.size()) {
        while (!line.empty() && line.back() == U' ') {
          line.remove_suffix(1);
        }
      }
      lines.push_back(Utf8(line));
      at = end;
    } while (at < paragraph.size());
    if (paragraphEnd >= text.size()) {
      break;
    }
    paragraphStart = paragraphEnd + 1;
  }
  return lines;
}

template <typename Draw>
void Page::Guarded(Draw draw) {
  // Length of the content before the draw, so a throw can cut back to it.
  const std::size_t drawn = content_.size();
  try {
    draw();
  } catch (const PdfError& error) {
    content_.resize(drawn);  // no half-written operator
    if (fault_.empty()) {
      fault_ = error.what();
    }
  }
}

void Page::Text(double x, double baseline, Face face, double size, std::string_view text) {
  Guarded([&] {
    const TrueTypeFont& font = FontOf(face);
    const std::u32string characters = Characters(text);
    if (characters.empty()) {
      return;
    }
    auto& used = used_[face == Face::Bold ? 1 : 0];
    content_ += "BT /";
    content_ += FontResource[face == Face::Bold ? 1 : 0];
    content_ += ' ';
    AppendNumber(content_, size);
    content_ += " Tf ";
    AppendNumber(content_, x);
    content_ += ' ';
    AppendNumber(content_, A4Height - baseline);
    content_ += " Td <";
    // Every call that can throw comes before this loop, so a failed Text leaves `used` unchanged
    // too.
    for (const char32_t character : characters) {
      const Glyphed glyphed = GlyphOf(font, character);
      AppendHex16(content_, glyphed.glyph);
      // try_emplace keeps the first character recorded for a glyph; the same glyph drawn later for
      // a different character keeps the first in the ToUnicode map.
      used.try_emplace(glyphed.glyph, 1, glyphed.character);
    }
    content_ += "> Tj ET\n";
  });
}

void Page::Line(double x1, double y1, double x2, double y2, double width) {
  Guarded([&] {
    AppendNumber(content_, width);
    content_ += " w ";
    AppendNumber(content_, x1);
    content_ += ' ';
    AppendNumber(content_, A4Height - y1);
    content_ += " m ";
    AppendNumber(content_, x2);
    content_ += ' ';
    AppendNumber(content_, A4Height - y2);
    content_ += " l S\n";
  });
}

void Page::Box(double x, double y, double width, double height, double lineWidth) {
  Guarded([&] {
    AppendNumber(content_, lineWidth);
    content_ += " w ";
    AppendRectangle(content_, x, y, width, height);
    content_ += " re S\n";
  });
}

void Page::FilledBox(double x, double y, double width, double height, double grey) {
  Guarded([&] {
    // q and Q save and restore the graphics state, so the grey fill does not carry over to later
    // text or rules.
    content_ += "q ";
    AppendNumber(content_, std::clamp(grey, 0.0, 1.0));
    content_ += " g ";
    AppendRectangle(content_, x, y, width, height);
    content_ += " re f Q\n";
  });
}

// A deque keeps references to earlier pages valid when one is added.
Page& Document::AddPage() { return pages_.emplace_back(); }

Result<std::string> Document::Finish() const {
  for (std::size_t index = 0; index < pages_.size(); ++index) {
    if (!pages_[index].fault_.empty()) {
      // The first faulty page in order is reported, numbered from 1.
      return Unavailable("PDF: page " + std::to_string(index + 1) + ": " + pages_[index].fault_);
    }
  }
  try {
    // PdfErrors from the font subset, zlib or numbers become an Unavailable result.
    return Write();
  } catch (const PdfError& error) {
    return Unavailable(std::string("PDF: ") + error.what());
  }
}

std::string Document::Write() const {
  // A document without pages is written with one blank page.
  const std::deque<Page> blank(1);
  const std::deque<Page>& pages = pages_.empty() ? blank : pages_;

  ObjectWriter writer;
  // The catalog, page tree and Info are numbered 1, 2 and 3 and written last, once the pages are
  // known.
  const int catalog = writer.Reserve();
  const int pageTree = writer.Reserve();
  const int info = writer.Reserve();

  std::string fonts;
  // Fonts are written before the pages, whose shared resource dictionary names them; a face no
  // page drew is left out. insert keeps the earliest page's text for a glyph.
  for (const Face face : {Face::Regular, Face::Bold}) {
    const int index = face == Face::Bold ? 1 : 0;
    std::map<GlyphId, std::u32string> used;
    for (const Page& page : pages) {
      for (const auto& entry : page.used_[index]) {
        used.insert(entry);
      }
    }
    if (!used.empty()) {
      fonts += std::string(" /") + FontResource[index] + " " + ObjectWriter::Ref(WriteFont(writer, face, used));
    }
  }
  const std::string resources = "<< /Font <<" + fonts + " >> >>";

  std::string kids;
  for (const Page& page : pages) {
    // Each page gets a page object and a content stream, numbered in pairs.
    const int object = writer.Reserve();
    const int content = writer.Reserve();
    writer.Object(object, "<< /Type /Page /Parent " + ObjectWriter::Ref(pageTree) + " /MediaBox [0 0 " +
                              Number(A4Width) + " " + Number(A4Height) + "] /Resources " + resources +
                              " /Contents " + ObjectWriter::Ref(content) + " >>");
    writer.Stream(content, page.content_);
    if (!kids.empty()) {
      kids += ' ';
    }
    kids += ObjectWriter::Ref(object);
  }
  writer.Object(pageTree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  writer.Object(catalog, "<< /Type /Catalog /Pages " + ObjectWriter::Ref(pageTree) + " >>");
  std::string infoBody = "<< /Producer " + TextString("markcalc");
  if (!title_.empty()) {
    infoBody += " /Title " + TextString(title_);
  }
  if (!creator_.empty()) {
    infoBody += " /Creator " + TextString(creator_);
  }
  writer.Object(info, infoBody + " >>");
  // Close receives the catalog as /Root and the Info object as /Info.
  return writer.Close(catalog, info);
}

}  // namespace markcalc::pdf
