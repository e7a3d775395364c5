#!/usr/bin/env python3
"""Checks the translations as CI must: every catalog passes `msgfmt --check`,
every text marked in the sources is in the template that the build made,
and the desktop entry and AppStream file validate with every language's keys.

    check.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

source, build = sys.argv[1], sys.argv[2]
APP_ID = "com.brelvane.reseller.desktop"
failures = []


def fail(message):
    failures.append(message)


def c_string(literals):
    """The value of adjacent C string literals (the escapes that texts use)."""
    text = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', literals))
    return text.replace('\\"', '"').replace("\\n", "\n").replace("\\\\", "\\")


def template_ids(path):
    """msgids of a .pot or .po file (without the header)."""
    ids = set()
    with open(path, encoding="utf-8") as f:
        content = f.read()
    for block in re.findall(r'^msgid ((?:".*"\n)+)', content, re.M):
        value = c_string(block)
        if value:
            ids.add(value)
    return ids


languages = [line.strip() for line in open(os.path.join(source, "po/LINGUAS"))
             if line.strip() and not line.startswith("#")]
potfiles = {line.strip() for line in open(os.path.join(source, "po/POTFILES"))
            if line.strip() and not line.startswith("#")}

# 1. Every catalog is well formed: formats match, mnemonics kept, header complete.
for language in languages:
    result = subprocess.run(["msgfmt", "--check", "--check-accelerators=_", "-o", os.devnull,
                             os.path.join(source, "po", language + ".po")],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s.po: %s" % (language, result.stderr.strip()))

# 2. Every marked text of the sources is in the template.
template = os.path.join(build, "po", "dorrant.pot")
if not os.path.exists(template):
    fail("the build made no template at " + template)
    ids = set()
else:
    ids = template_ids(template)
# _("..."), N_("...") and C_("context", "..."), with adjacent literals joined.
marked = re.compile(r'(?<![\w.])(?:N?_\(|N?C_\(\s*"[^"]*"\s*,)\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
for path in sorted(glob.glob(os.path.join(source, "src", "**", "*.[ch]*"), recursive=True)):
    relative = os.path.relpath(path, source)
    with open(path, encoding="utf-8") as f:
        code = f.read()
    texts = [c_string(m.group(1)) for m in marked.finditer(code)]
    if texts and relative not in potfiles:
        fail("%s marks texts for translation but is not listed in po/POTFILES" % relative)
    for text in texts:
        if text not in ids:
            fail("%s: %r is not in the template" % (relative, text))
for listed in potfiles:
    if not os.path.exists(os.path.join(source, listed)):
        fail("po/POTFILES lists %s, which does not exist" % listed)

# 3. The desktop entry and the AppStream file validate, and carry every
# language's translations (the product's name stays as it is).
desktop = os.path.join(build, "data", APP_ID + ".desktop")
metainfo = os.path.join(build, "data", APP_ID + ".metainfo.xml")
for command in (["desktop-file-validate", desktop],
                ["appstreamcli", "validate", "--no-net", "--pedantic", metainfo]):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("%s: %s%s" % (" ".join(command), result.stdout, result.stderr))
keys = {}
for line in open(desktop, encoding="utf-8"):
    if "=" in line:
        key, value = line.rstrip("\n").split("=", 1)
        keys[key] = value
for language in languages:
    for key in ("GenericName", "Comment", "Keywords"):
        if not keys.get("%s[%s]" % (key, language)):
            fail("the desktop entry has no %s[%s]" % (key, language))
    if "Name[%s]" % language in keys:
        fail("the desktop entry translates the product name for %s" % language)
lang = "{http://www.w3.org/XML/1998/namespace}lang"
root = ET.parse(metainfo).getroot()
for language in languages:
    if not any(e.get(lang) == language for e in root.findall("summary")):
        fail("the AppStream file has no summary in %s" % language)
    if not any(e.get(lang) == language for e in root.findall("description/p")):
        fail("the AppStream file has no description in %s" % language)
if any(e.get(lang) for e in root.findall("name")):
    fail("the AppStream file translates the product name")

for message in failures:
    print("translations: " + message, file=sys.stderr)
print("translations: %d languages, %d texts in the template, %d problems"
      % (len(languages), len(ids), len(failures)))
sys.exit(1 if failures else 0)
