/*
 * Looks up a link bar entry in the catalogue's link table and prefixes each of its paths with the
 * site or files base address. Every resulting address is then opened through the shell with no
 * owner window.
 */
#include "actions/web_links.h"

#include <algorithm>

#include "texts/settings.h"

namespace markcalc::actions {

std::span<const WebLinkEntry> WebLinks() { return markcalc::Links; }

std::vector<std::string> WebLinkAddresses(WebLink link) {
  const auto entry = std::ranges::find(markcalc::Links, link, &WebLinkEntry::link);
  std::vector<std::string> addresses;
  if (entry == std::ranges::end(markcalc::Links)) {
    return addresses;
  }
  const std::string_view base = entry->base == WebBase::Site ? SiteBaseUrl : FilesBaseUrl;
  for (const std::string_view path : entry->paths) {
    // An empty path ends the entry's list, so no path after it is used.
    if (path.empty()) {
      break;
    }
    addresses.push_back(std::string(base) + std::string(path));
  }
  return addresses;
}

void OpenWebLink(platform::Shell& shell, WebLink link) {
  for (const std::string& address : WebLinkAddresses(link)) {
    shell.Open(platform::NoOwnerWindow, address, platform::ShowCommand::Show);
  }
}

}  // namespace markcalc::actions
