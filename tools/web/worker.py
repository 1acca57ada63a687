"""The page's service worker for one build: tools/web/sw.js with the files it keeps and a
version drawn from their contents, so that a build that changes any of them is a new
worker, which replaces the old one's files in the browsers that have them.

Usage: python3 -m tools.web.worker TEMPLATE FOLDER FILE...
Writes FOLDER/sw.js; the FILEs are names in FOLDER, which the page loads."""
import hashlib
import json
import os
import sys


def write(template, folder, files):
    digest = hashlib.sha256()
    for name in sorted(files):
        with open(os.path.join(folder, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    with open(template, encoding="utf-8") as f:
        text = f.read()
    # "./" is the folder itself, as the page is opened by its folder's address.
    text = text.replace("@VERSION@", digest.hexdigest()[:16])
    text = text.replace("@FILES@", json.dumps(["./"] + sorted(files)))
    with open(os.path.join(folder, "sw.js"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    write(sys.argv[1], sys.argv[2], sys.argv[3:])
