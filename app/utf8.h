// The core keeps its texts in UTF-8; Qt wants QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace markcalc::app {

inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

}  // namespace markcalc::app
