#include "actions/web_links.h"

#include <algorithm>

#include "texts/settings.h"

namespace markcalc::actions {

namespace {

constexpr WebLinkEntry Links[] = {
    {WebLink::Katalog, "КАТАЛОГИ", WebBase::Files, {"/prices/label_catalogue.pdf", "/prices/catalog_danger.pdf"}},
    {WebLink::Pricelist, "ПРАЙС-ЛИСТЫ", WebBase::Files, {"/prices/label_price.xls", "/prices/danger_price.xls"}},
    {WebLink::Kabel, "маркировка кабеля", WebBase::Site, {"/birki_kabeljnye_markirovochnye/?uid:00071819"}},
    {WebLink::Tube, "маркировка труб", WebBase::Site, {"/markirovka_truboprovoda/?uid:00071818"}},
    {WebLink::Gruz, "маркировка опасных грузов", WebBase::Site, {"/markirovka_opasnyh_gruzov/?uid:000117561"}},
    {WebLink::Danger, "маркировка опасных мест", WebBase::Site,
     {"/signaljnaya_i_markirovochnaya_lenta/?uid:000245160"}},
    {WebLink::Stencil, "трафареты", WebBase::Site, {"/trafarety/?uid:000245169"}},
};

}  // namespace

std::span<const WebLinkEntry> WebLinks() { return Links; }

std::vector<std::string> WebLinkAddresses(WebLink link) {
  const auto entry = std::ranges::find(Links, link, &WebLinkEntry::link);
  std::vector<std::string> addresses;
  if (entry == std::ranges::end(Links)) {
    return addresses;
  }
  const std::string_view base = entry->base == WebBase::Site ? SiteBaseUrl : FilesBaseUrl;
  for (const std::string_view path : entry->paths) {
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
