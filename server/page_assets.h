// The calculator page's files, embedded in the program when it is built.
#pragma once

#include <span>
#include <string_view>

namespace markcalc::server {

struct PageAsset {
  std::string_view path;  // as requested: "/", "/app.js", ...
  std::string_view contentType;
  std::string_view bytes;
};

std::span<const PageAsset> PageAssets();

}  // namespace markcalc::server
