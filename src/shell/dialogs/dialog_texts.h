#pragma once
// What the program's dialog for a page says, in the user's language. The
// title names who asks (dialog_asker.h); the page's message is shown as
// text, never as markup, and bounded. The question before leaving a page
// that protects its work is the program's own: the engine gives the page no
// say in its words.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/dialogs/dialog_asker.h"

namespace shell {

enum class DialogKind { Alert, Confirm, Prompt, Leave };

// In characters: a page's message beyond this is cut, with "…".
inline constexpr std::size_t kMaxDialogMessage = 5000;

struct DialogTexts {
    std::string title;       // "Plexo says", "other.example says", "Leave this page?"
    std::string message;
    std::string accept;      // the default button, with a mnemonic
    std::string cancel;      // empty: none (an alert has one button)
    std::string stop_offer;  // the check box that stops the page's dialogs; empty: not offered
};

// `service_name` is the service's own name, which is never translated.
DialogTexts dialog_texts(DialogKind kind, const DialogAsker& asker, std::string page_message,
                         std::string_view service_name, bool offer_stop);

}  // namespace shell
