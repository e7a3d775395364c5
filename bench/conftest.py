"""The benchmarks run in the end-to-end harness and reuse its fixtures."""
import importlib.util
import os
import sys

_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")
sys.path.insert(0, _path)
_spec = importlib.util.spec_from_file_location("e2e_conftest", os.path.join(_path, "conftest.py"))
e2e_conftest = importlib.util.module_from_spec(_spec)
sys.modules["e2e_conftest"] = e2e_conftest
_spec.loader.exec_module(e2e_conftest)

display = e2e_conftest.display
dorrant = e2e_conftest.dorrant
standin = e2e_conftest.standin
x = e2e_conftest.x
