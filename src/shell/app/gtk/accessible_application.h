#pragma once
// The name screen readers give the program. GTK names the accessible
// application after the program name, which stays the application
// identifier so that the window class matches the desktop entry; this gives
// assistive technologies the product's own name instead.

namespace shell {

// After gtk_init(). `name` is copied.
void name_accessible_application(const char* name);

}  // namespace shell
