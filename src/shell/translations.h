#pragma once
// The shell's own texts are English in the source and marked with _() for
// translation; this binds their catalogue once.

#include <glib/gi18n.h>

namespace shell {

void bind_translations();

}  // namespace shell
