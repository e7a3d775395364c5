/*
 * Builds the wording of a page's dialog from its kind, its asker and the page's message. An empty
 * cancel or stop_offer tells the dialog window to leave out that control.
 */
#include "shell/dialogs/dialog_texts.h"

#include <glib.h>

#include "shell/translations.h"
#include "util/glib_holders.h"
#include "util/utf8.h"

namespace shell {
namespace {

std::string says(std::string_view name) {
    const std::string value(name);
    /* TRANSLATORS: the title of a page's dialog; %s is a site's name, such as "Plexo" or
       "example.com". */
    util::GCharPtr text(g_strdup_printf(_("%s says"), value.c_str()));
    // Copied into the string before the holder frees the formatted text.
    return text.get();
}

std::string title_for(const DialogAsker& asker, std::string_view service_name) {
    switch (asker.kind) {
        case DialogAsker::Kind::Service:
            return says(service_name);
        case DialogAsker::Kind::Site:
            return says(asker.host);
        case DialogAsker::Kind::Unknown:
            break;
    }
    return _("An embedded page says");
}

}  // namespace

DialogTexts dialog_texts(DialogKind kind, const DialogAsker& asker, std::string page_message,
                         std::string_view service_name, bool offer_stop) {
    // Comes before the first lookup below, including those in title_for().
    bind_translations();
    DialogTexts texts;
    // Here the asker, the page's message and the stop offer are all ignored; cancel means staying
    // on the page.
    if (kind == DialogKind::Leave) {
        texts.title = _("Leave this page?");
        texts.message = _("Changes that you made may not be saved.");
        texts.accept = _("_Leave");
        texts.cancel = _("_Stay");
        return texts;
    }
    texts.title = title_for(asker, service_name);
    texts.message = util::bounded_utf8(std::move(page_message), kMaxDialogMessage);
    texts.accept = _("_OK");
    if (kind != DialogKind::Alert) texts.cancel = _("_Cancel");
    if (offer_stop) texts.stop_offer = _("_Prevent this page from creating additional dialogs");
    return texts;
}

}  // namespace shell
