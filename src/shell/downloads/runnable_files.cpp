/*
 * Decides whether opening a file could run something, by up to three tests in turn: the extension,
 * the type guessed from the name, the type guessed from the first bytes. The first hit settles it,
 * so a later test can only widen what counts as runnable. For a file on disk, the base name and up
 * to 4096 bytes go through the same tests, read anew at each call.
 */
#include "shell/downloads/runnable_files.h"

#include <gio/gio.h>

#include <array>
#include <fstream>

#include "util/glib_holders.h"

namespace shell {
namespace {

// Extensions that run, install or launch something wherever a desktop
// knows them, lower case.
constexpr std::array kRunnableExtensions = {
    "desktop", "sh",   "bash",  "zsh",      "csh",  "ksh",   "fish",   "run",     "bin",
    "exe",     "msi",  "msix",  "bat",      "cmd",  "com",   "scr",    "ps1",     "vbs",
    "jar",     "deb",  "rpm",   "appimage", "snap", "flatpak", "flatpakref", "flatpakrepo",
    "py",      "pl",   "rb",    "php",      "apk",  "dmg",   "pkg",    "command", "elf",
    "so",      "ko",   "lnk",   "reg",      "jnlp", "x86_64"};

// Content types (and their subclasses) that run or install something.
constexpr std::array kRunnableTypes = {
    "application/x-desktop",        "application/x-executable",
    "application/x-sharedlib",      "application/x-pie-executable",
    "application/x-shellscript",    "application/x-csh",
    "application/x-perl",           "text/x-python",
    "text/x-python3",               "application/x-ruby",
    "application/x-php",            "application/x-msdownload",
    "application/x-ms-dos-executable", "application/x-msi",
    "application/x-ms-shortcut",    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",   "application/x-java-jnlp-file",
    "application/vnd.debian.binary-package", "application/x-deb",
    "application/x-rpm",            "application/x-appimage",
    "application/vnd.flatpak",      "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo", "application/vnd.snap",
    "application/x-apple-diskimage", "application/vnd.android.package-archive",
    "application/x-bat",            "application/x-ms-ne-executable",
    "application/x-executable-script"};

// The text after the last dot, in lower case to match the table: "Setup.EXE" gives "exe",
// "a.tar.gz" gives "gz". Without a dot, or with one at the very end, the result is empty and
// matches no entry.
std::string extension_of(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return "";
    util::GCharPtr lower(g_ascii_strdown(name.c_str() + dot + 1, -1));
    return lower.get();
}

bool runnable_type(const char* type) {
    if (!type) return false;
    for (const char* runnable : kRunnableTypes) {
        // GIO's content types are not MIME types on every platform, so each entry is converted
        // before the comparison.
        util::GCharPtr wanted(g_content_type_from_mime_type(runnable));
        if (wanted && g_content_type_is_a(type, wanted.get())) return true;
    }
    return false;
}

// Either argument may be null, which leaves that evidence out of the guess. `uncertain` is not
// consulted: an unsure guess counts like a sure one.
bool runnable_guess(const char* name, const std::string_view* head) {
    gboolean uncertain = FALSE;
    util::GCharPtr type(g_content_type_guess(
        name, head ? reinterpret_cast<const guchar*>(head->data()) : nullptr,
        head ? head->size() : 0, &uncertain));
    return runnable_type(type.get());
}

}  // namespace

bool is_runnable_file(const std::string& name, std::string_view head) {
    const std::string extension = extension_of(name);
    for (const char* runnable : kRunnableExtensions)
        if (extension == runnable) return true;
    return runnable_guess(name.c_str(), nullptr) || runnable_guess(nullptr, &head);
}

bool is_runnable_download(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return true;
    std::string head(4096, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer ends the read early; cutting to the count read keeps the zero
    // padding out of the content guess. An empty file gives an empty head.
    head.resize(static_cast<size_t>(file.gcount()));
    util::GCharPtr base(g_path_get_basename(path.c_str()));
    return is_runnable_file(base.get(), head);
}

}  // namespace shell
