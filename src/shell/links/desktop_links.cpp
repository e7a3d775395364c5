#include "shell/links/desktop_links.h"

#include <algorithm>

namespace shell {

std::string desktop_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return "";
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c); });
    return scheme == "mailto" || scheme == "tel" ? scheme : "";
}

DesktopLinkRule::DesktopLinkRule(std::vector<std::string> service_origins)
    : service_origins_(std::move(service_origins)) {}

void DesktopLinkRule::clicked(ClickPlace place, std::string url, Clock::time_point now) {
    last_ = Click{place, std::move(url), now};
}

bool DesktopLinkRule::hand_to_desktop(const LinkNavigation& navigation, Clock::time_point now) {
    if (desktop_scheme(navigation.url).empty()) return false;
    if (!navigation.link_clicked || !navigation.user_gesture) return false;
    if (std::find(service_origins_.begin(), service_origins_.end(), navigation.top_origin) ==
        service_origins_.end())
        return false;
    if (!last_ || last_->place != ClickPlace::TopDocument || last_->url != navigation.url ||
        now - last_->at > kClickLifetime || now < last_->at)
        return false;
    last_.reset();  // one click, one launch
    return true;
}

DesktopOpener desktop_opener(bool flatpak_info_exists, const char* gio_use_portals) {
    if (flatpak_info_exists) return DesktopOpener::Portal;
    return gio_use_portals && std::string_view(gio_use_portals) == "1" ? DesktopOpener::Portal
                                                                       : DesktopOpener::Gio;
}

}  // namespace shell
