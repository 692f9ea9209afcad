#!/usr/bin/python3
"""The "browser" of the sign-in tests, named by BROWSER: opens the address
it is given and follows the provider's redirect back to the program's
loopback address, as a browser does after the user signed in. Writes the
page it ended on, and its own core-file limit (inherited from the program
that started it), to the file named by BROWSER_LOG when that is set."""
import os
import resource
import sys
import urllib.request


def main():
    url = sys.argv[1]
    with urllib.request.urlopen(url, timeout=30) as answer:
        page = answer.read().decode("utf-8", "replace")
    log = os.environ.get("BROWSER_LOG")
    if log:
        with open(log, "a") as f:
            f.write("core-limit %d\n" % resource.getrlimit(resource.RLIMIT_CORE)[0])
            f.write(page + "\n")


if __name__ == "__main__":
    main()
