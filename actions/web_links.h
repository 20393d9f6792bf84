// The link bar's seven shop pages, catalogues and price lists.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace markcalc::actions {

enum class WebLink { Katalog, Pricelist, Kabel, Tube, Gruz, Danger, Stencil };

// Which configured base address a link's paths follow.
enum class WebBase { Site, Files };

struct WebLinkEntry {
  WebLink link;
  std::string_view caption;
  WebBase base;
  // Opened in this order; an empty path ends the list.
  std::array<std::string_view, 2> paths;
};

// The bar's links from left to right, "ЗАКАЗАТЬ" (the order e-mail) left out.
std::span<const WebLinkEntry> WebLinks();

// The full addresses a click on `link` opens, in order.
std::vector<std::string> WebLinkAddresses(WebLink link);

// Opens every address of `link`, one after the other, each whatever became
// of the one before.
void OpenWebLink(platform::Shell& shell, WebLink link);

}  // namespace markcalc::actions
