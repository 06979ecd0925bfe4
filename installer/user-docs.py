#!/usr/bin/env python3
"""Writes the user documentation that ships with ZEMRO2 as README.txt: the
README's parts for Windows users (everything before "Building from source"
but the Linux section) and the guide to zemro2-keymap, as text that Notepad
opens on any Windows (UTF-8 with a byte-order mark, CR LF line ends).

  installer/user-docs.py README.md docs/keymap-tool.md OUT.txt
"""

import re
import sys


def user_part(text):
    cut = re.search(r"^## Building from source", text, re.M)
    text = text[:cut.start()] if cut else text
    # The Linux program's section is for another system.
    text = re.sub(r"^## On Linux\n.*?(?=^## )", "", text, flags=re.M | re.S)
    # Screenshots and links into the source tree mean nothing beside the exe.
    lines = [line for line in text.splitlines() if not re.match(r"\s*\|?\s*!\[|\|[-| ]+\|$", line)]
    text = "\n".join(lines)
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)
    return re.sub(r"\[([^\]]+)\]\((?!https?:)[^)]*\)", r"\1", text)


def main(readme, keymap_doc, out):
    with open(readme, encoding="utf-8") as f:
        parts = [user_part(f.read())]
    with open(keymap_doc, encoding="utf-8") as f:
        parts.append(user_part(f.read()))
    text = "\n\n".join(p.strip("\n") for p in parts) + "\n"
    text = re.sub(r"\n{3,}", "\n\n", text)
    with open(out, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
