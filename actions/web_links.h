// Opening the link bar's shop pages, catalogues and price lists (their
// captions and addresses are the catalogue's, calc/catalog.h).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "calc/catalog.h"
#include "platform/shell.h"

namespace markcalc::actions {

// The links are the catalogue's.
using markcalc::WebBase;
using markcalc::WebLink;
using WebLinkEntry = CatalogLink;

// The bar's links from left to right, "ЗАКАЗАТЬ" (the order e-mail) left out.
std::span<const WebLinkEntry> WebLinks();

// The full addresses a click on `link` opens, in order.
std::vector<std::string> WebLinkAddresses(WebLink link);

// Opens every address of `link`, one after the other, each whatever became
// of the one before.
void OpenWebLink(platform::Shell& shell, WebLink link);

}  // namespace markcalc::actions
