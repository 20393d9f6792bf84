// A small PDF writer for business documents: A4 pages with text in the
// embedded DejaVu Sans (regular and bold) and black or grey rules and boxes.
//
// What a caller may rely on:
// - Finish() gives a complete PDF 1.7 file: a correct cross-reference table,
//   Flate-compressed streams, the faces embedded as Type0 fonts (Identity-H)
//   with their widths and a ToUnicode map, so a reader extracts, searches and
//   copies the text exactly as it was given.
// - Every figure here is in points (1/72 inch), x from the page's left edge,
//   y from its TOP edge downwards; text is placed by its baseline.
// - TextWidth() measures with the font's own advance widths, the same ones the
//   file declares, so right-aligned and centred text lands where it was put.
// - Nothing global changes: separate documents may be made on separate
//   threads at once.
// - Drawing never throws: a page keeps the first thing it could not draw (a
//   position that is not a finite number), and Finish() refuses the document
//   with it. The font reader's PdfError stays inside this library.
// - Text is UTF-8; a byte sequence that is not UTF-8 and a character the
//   faces lack are drawn as "?", control characters as nothing (a tab as a
//   space). Wrap() and TextWidth() see the text the same way.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/fonts.h"
#include "problem/problem.h"

namespace markcalc::pdf {

inline constexpr double PointsPerMillimetre = 72.0 / 25.4;
inline constexpr double A4Width = 210 * PointsPerMillimetre;
inline constexpr double A4Height = 297 * PointsPerMillimetre;

// Width of `text` set in `face` at `size` points.
double TextWidth(Face face, double size, std::string_view text);

// `text` broken into lines no wider than `width`: at spaces (never at a
// no-break space), and inside a word only where the word alone is wider than
// the line. A line feed always breaks; spaces at a break are dropped; an
// empty text gives one empty line. Every character given is on some line.
std::vector<std::string> Wrap(Face face, double size, std::string_view text, double width);

class Page {
 public:
  // Each draws onto the page, or, where a figure cannot be written, draws
  // nothing and keeps the first such fault for Finish().
  void Text(double x, double baseline, Face face, double size, std::string_view text);
  // A straight rule `width` points thick.
  void Line(double x1, double y1, double x2, double y2, double width);
  // A box's outline, `lineWidth` thick; (x, y) is its top left corner.
  void Box(double x, double y, double width, double height, double lineWidth);
  // A box filled with `grey`, from 0 (black) to 1 (white), without outline.
  void FilledBox(double x, double y, double width, double height, double grey);

 private:
  friend class Document;
  template <typename Draw>
  void Guarded(Draw draw);

  std::string content_;
  std::string fault_;  // the first thing this page could not draw
  // The glyphs each face draws here, with the text each stands for.
  std::map<GlyphId, std::u32string> used_[2];
};

class Document {
 public:
  // The title readers show in their window (the Info dictionary).
  void SetTitle(std::string_view title) { title_ = title; }
  void SetCreator(std::string_view creator) { creator_ = creator; }

  // A new blank A4 portrait page at the end. References to pages stay valid
  // while the document lives.
  Page& AddPage();
  std::size_t PageCount() const { return pages_.size(); }
  Page& PageAt(std::size_t index) { return pages_.at(index); }

  // The whole file; a document without pages gets one blank page. Or the
  // first fault of a page, or a fault of the fonts or of zlib, as a Problem
  // of kind Unavailable: nothing a person typed can cause one.
  Result<std::string> Finish() const;

 private:
  std::string Write() const;

  std::deque<Page> pages_;
  std::string title_;
  std::string creator_;
};

}  // namespace markcalc::pdf
