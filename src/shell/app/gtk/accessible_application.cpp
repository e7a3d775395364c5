#include "shell/app/gtk/accessible_application.h"

#include <atk/atk.h>
#include <string>

namespace shell {

namespace {
// Never destroyed: ATK may ask for the name until the process has ended.
std::string& accessible_name() {
    static auto* name = new std::string;
    return *name;
}

const char* application_name(AtkObject*) { return accessible_name().c_str(); }
}  // namespace

void name_accessible_application(const char* name) {
    AtkObject* root = atk_get_root();
    if (!root || !name) return;
    accessible_name() = name;
    // The root's class answers with the program name whatever name is set on
    // it; it has one instance, the application, so its answer is ours to give.
    ATK_OBJECT_GET_CLASS(root)->get_name = application_name;
    atk_object_set_name(root, accessible_name().c_str());
}

}  // namespace shell
