#include "actions/web_links.h"

#include <algorithm>

#include "texts/settings.h"
#include "texts/window_captions.h"

namespace markcalc::actions {

namespace {

constexpr WebLinkEntry Links[] = {
    {WebLink::Katalog, texts::LinkCaptionCatalogues, WebBase::Files, {"/prices/label_catalogue.pdf", "/prices/catalog_danger.pdf"}},
    {WebLink::Pricelist, texts::LinkCaptionPriceLists, WebBase::Files, {"/prices/label_price.xls", "/prices/danger_price.xls"}},
    {WebLink::Kabel, texts::LinkCaptionCable, WebBase::Site, {"/birki_kabeljnye_markirovochnye/?uid:00071819"}},
    {WebLink::Tube, texts::LinkCaptionPipes, WebBase::Site, {"/markirovka_truboprovoda/?uid:00071818"}},
    {WebLink::Gruz, texts::LinkCaptionDangerousGoods, WebBase::Site, {"/markirovka_opasnyh_gruzov/?uid:000117561"}},
    {WebLink::Danger, texts::LinkCaptionDangerousPlaces, WebBase::Site,
     {"/signaljnaya_i_markirovochnaya_lenta/?uid:000245160"}},
    {WebLink::Stencil, texts::LinkCaptionStencils, WebBase::Site, {"/trafarety/?uid:000245169"}},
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
