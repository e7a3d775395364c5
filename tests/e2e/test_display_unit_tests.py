"""Unit tests of the shell that need a display run here, under the harness's X server."""
import os
import re
import subprocess

from conftest import BINARY


def test_unit_tests_that_need_a_display(display):
    unit_tests = os.path.join(os.path.dirname(BINARY), "tests", "unit_tests")
    assert os.access(unit_tests, os.X_OK), unit_tests
    result = subprocess.run([unit_tests, "--gtest_filter=Display*"],
                            env=dict(os.environ, DISPLAY=display), capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[:6000]
    passed = re.search(r"\[  PASSED  \] (\d+) test", result.stdout)
    assert passed and int(passed.group(1)) >= 2 and "SKIPPED" not in result.stdout, result.stdout
