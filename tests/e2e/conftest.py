import os
import sys

import pytest

from tools.machines import machine, tidy

tidy.keep_tidy()


def pytest_configure(config):
    """tmp_path's folders in one folder of this run's own, gone when it ends, not in the
    pytest-of-<user> folder that pytest keeps between runs."""
    if not config.option.basetemp:
        config.option.basetemp = config.run_tmp = tidy.make_dir("pytest-")


def pytest_unconfigure(config):
    tidy.remove_dir(getattr(config, "run_tmp", None))


@pytest.hookimpl(trylast=True)
def pytest_sessionfinish(session):
    """After the fixtures' teardown: machines and processes that an interruption left
    between their start and the block that ends them, which should be none."""
    machine.close_all()
    left = tidy.end_marked(os.environ[tidy.MARK])
    if left:
        sys.stderr.write("\nended processes the tests left behind:\n  %s\n" % "\n  ".join(left))
