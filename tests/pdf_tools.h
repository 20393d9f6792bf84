// PDF documents read back the way a person's tools read them: the text a
// reader extracts (pdftotext), the page count (pdfinfo), the fonts (pdffonts,
// all from poppler-utils) and qpdf's structural check.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

namespace markcalc::testing {

struct ToolRun {
  int status = -1;
  std::string output;
};

// Runs `tool arguments FILE` on a file holding `pdf`; its standard output.
inline ToolRun RunOnPdf(const std::string& pdf, const std::string& tool, const std::string& arguments = {},
                        const std::string& after = {}) {
  const TempDir folder;
  const std::filesystem::path file = folder.Write("document.pdf", pdf);
  const std::filesystem::path output = folder.path() / "output.txt";
  const std::string command = tool + " " + arguments + " '" + file.string() + "' " + after + " > '" +
                              output.string() + "' 2>&1";
  ToolRun run;
  run.status = std::system(command.c_str());
  std::ifstream stream(output, std::ios::binary);
  std::ostringstream content;
  content << stream.rdbuf();
  run.output = content.str();
  return run;
}

// What a PDF reader gets out of `pdf` (pages `first` to `last`, 0 for all),
// laid out as on the page.
inline std::string PdfText(const std::string& pdf, int first = 0, int last = 0) {
  std::string arguments = "-layout";
  if (first > 0) {
    arguments += " -f " + std::to_string(first) + " -l " + std::to_string(last);
  }
  const ToolRun run = RunOnPdf(pdf, "pdftotext", arguments, "-");
  if (run.status != 0) {
    ADD_FAILURE() << "pdftotext failed: " << run.output;
  }
  return run.output;
}

inline int PageCount(const std::string& pdf) {
  const ToolRun run = RunOnPdf(pdf, "pdfinfo");
  const std::size_t at = run.output.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(run.output.c_str() + at + 6);
}

// qpdf's verdict: empty when the file's structure (cross-reference table,
// objects, streams) is sound, else what qpdf says.
inline std::string QpdfProblems(const std::string& pdf) {
  const ToolRun run = RunOnPdf(pdf, "qpdf", "--check");
  const bool sound = run.status == 0 && run.output.find("No syntax or stream encoding errors found") != std::string::npos;
  return sound ? std::string() : run.output;
}

// pdffonts' table of the fonts the document uses.
inline std::string PdfFonts(const std::string& pdf) { return RunOnPdf(pdf, "pdffonts").output; }

// pdftotext breaks lines where the layout does and pads columns with
// spaces; the words stay in order. The text with every run of blanks as one
// space; a no-break space (money's groups of digits) is a blank too.
inline std::string Words(const std::string& text) {
  std::string words;
  bool blank = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool noBreakSpace = text.compare(i, 2, "\u00A0") == 0;
    i += noBreakSpace ? 1 : 0;
    const bool space = c == ' ' || c == '\n' || c == '\f' || c == '\r' || noBreakSpace;
    if (space) {
      blank = !words.empty();
    } else {
      if (blank) {
        words += ' ';
      }
      blank = false;
      words += c;
    }
  }
  return words;
}

}  // namespace markcalc::testing
