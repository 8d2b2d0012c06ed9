"""The outside tools the page's tests run, each listed with its Debian package in
tests/support/test-tools, the list scripts/bootstrap installs. A tool is asked for here first, so
that a missing one fails the test naming its package, and one nobody listed fails at once."""

import importlib.util
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIST = os.path.join(ROOT, "tests", "support", "test-tools")


class MissingTool(RuntimeError):
    pass


def _listed():
    with open(LIST, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 3 and not fields[0].startswith("#"):
                yield fields[0], fields[1], fields[2]


def require(name):
    """The path of a listed program, the name of a listed Python module or file; raises
    MissingTool, naming the package, when it is not installed or not listed."""
    for kind, listed, package in _listed():
        if listed != name:
            continue
        if kind == "program":
            found = shutil.which(name)
        elif kind == "python":
            found = name if importlib.util.find_spec(name) is not None else None
        else:
            found = name if os.access(name, os.R_OK) else None
        if found is None:
            raise MissingTool(f"{name} is not installed: scripts/bootstrap installs it "
                              f"(Debian package {package})")
        return found
    raise MissingTool(f"{name} is used by a test but not listed in {LIST}: list it with its "
                      "Debian package, so that scripts/bootstrap installs it")
