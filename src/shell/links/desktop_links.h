#pragma once
// Which navigations go to the desktop: a mail ("mailto:") or phone ("tel:")
// link that the user clicked in the service's own top-level page opens the
// desktop's handler for it, once per click. A frame's link, another site's
// page, a script without the user's click and every other scheme get
// nothing from the desktop: the engine has the navigation, as before.
//
// The engine does not say which frame a navigation comes from, so the
// shell's own script world, in every frame, tells of each trusted click on
// such a link and whether it was in the top-level document; no page can make
// a click that the engine calls trusted, nor reach that world.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// "mailto" or "tel" for a link of those schemes (any case); "" otherwise.
std::string desktop_scheme(std::string_view url);

struct LinkNavigation {
    std::string url;                // what the navigation requests
    bool link_clicked = false;      // the engine calls it a link's click
    bool user_gesture = false;      // and one of the user's
    std::string top_origin;         // the committed top-level document's; "" for none
};

// Where the user's trusted click on a mail or phone link was.
enum class ClickPlace { TopDocument, Frame };

class DesktopLinkRule {
public:
    using Clock = std::chrono::steady_clock;
    // A click's navigation follows it at once; one that never came (the page
    // prevented it) is not waited for.
    static constexpr std::chrono::milliseconds kClickLifetime{1000};

    explicit DesktopLinkRule(std::vector<std::string> service_origins);

    // The shell's script saw the user click a link to `url`.
    void clicked(ClickPlace place, std::string url, Clock::time_point now);
    // Whether the navigation goes to the desktop. A yes uses up the click.
    bool hand_to_desktop(const LinkNavigation& navigation, Clock::time_point now);

private:
    struct Click {
        ClickPlace place;
        std::string url;
        Clock::time_point at;
    };
    std::vector<std::string> service_origins_;
    std::optional<Click> last_;
};

// How the desktop opens a link: GIO's default handler, or, in a sandbox
// (where /.flatpak-info exists, or GIO_USE_PORTALS=1 asks for it as GLib
// reads it), the OpenURI portal of the desktop.
enum class DesktopOpener { Gio, Portal };
DesktopOpener desktop_opener(bool flatpak_info_exists, const char* gio_use_portals);

}  // namespace shell
