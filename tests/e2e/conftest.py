import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import machine  # noqa: E402

machine.keep_tidy()


@pytest.hookimpl(trylast=True)
def pytest_sessionfinish(session):
    """After the fixtures' teardown: machines and processes that an interruption left
    between their start and the block that ends them, which should be none."""
    machine.close_all()
    left = machine.end_marked(os.environ[machine.MARK])
    if left:
        sys.stderr.write("\nended processes the tests left behind:\n  %s\n" % "\n  ".join(left))
