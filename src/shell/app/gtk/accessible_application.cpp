#include "shell/app/gtk/accessible_application.h"

#include <atk/atk.h>
#include <glib.h>

namespace shell {

namespace {
char* accessible_name = nullptr;  // lives as long as the process

const char* application_name(AtkObject*) { return accessible_name; }
}  // namespace

void name_accessible_application(const char* name) {
    AtkObject* root = atk_get_root();
    if (!root || !name) return;
    g_free(accessible_name);
    accessible_name = g_strdup(name);
    // The root's class answers with the program name whatever name is set on
    // it; it has one instance, the application, so its answer is ours to give.
    ATK_OBJECT_GET_CLASS(root)->get_name = application_name;
    atk_object_set_name(root, accessible_name);
}

}  // namespace shell
