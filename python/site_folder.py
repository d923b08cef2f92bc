"""Prints the folder under PREFIX in which this Python finds packages (for the install
rules): its user folder when PREFIX is its user base, else one of its site folders that lies
under PREFIX. When it searches none there, prints the folder its own scheme gives PREFIX and
says on stderr that the folder must be put on PYTHONPATH.

    python3 site_folder.py PREFIX
"""

import os
import site
import sys
import sysconfig


def main():
    prefix = os.path.realpath(sys.argv[1])

    def under_prefix(folder):
        # Directly in the prefix's library folder: /usr/local/lib/... is not under /usr here.
        try:
            relative = os.path.relpath(os.path.realpath(folder), prefix)
        except ValueError:  # another drive
            return False
        return relative.split(os.sep)[0].lower() in ("lib", "lib64")

    candidates = [site.getusersitepackages()] if site.ENABLE_USER_SITE is not False else []
    candidates += site.getsitepackages()
    candidates += [p for p in sys.path if p.endswith(("site-packages", "dist-packages"))]
    for folder in candidates:
        if under_prefix(folder):
            print(folder)
            return 0
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    folder = sysconfig.get_path("purelib", scheme, vars={"base": prefix, "platbase": prefix})
    print(folder)
    print(f"{sys.executable} does not search {folder}: put it on PYTHONPATH to import the package", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
