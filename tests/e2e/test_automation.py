"""WebDriver drives the program only when CASEMENT_AUTOMATION=true."""
import contextlib
import socket
import subprocess
import time

import pytest
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.webkitgtk.options import Options

from conftest import BINARY, HOST, WWW, main_window, page, wait_until


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def driver_process(dorrant):
    port = free_port()
    env = dorrant.env(CASEMENT_AUTOMATION="true")
    process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port, "--host=127.0.0.1"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: socket.socket().connect_ex(("127.0.0.1", port)) == 0, message="driver")
    yield port
    process.kill()
    process.wait()


@contextlib.contextmanager
def webdriver_session(port):
    """A WebDriver session on the program, with the first page loaded; ended on leaving."""
    options = Options()
    options.binary_location = BINARY
    options.set_capability("browserName", "dorrant")
    options.set_capability("webkitgtk:browserOptions", {"binary": BINARY, "args": []})
    RemoteConnection.set_timeout(30)  # a command that never answers fails, not hangs
    session = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
    try:
        wait_until(lambda: session.current_url.startswith(WWW), message="the first page")
        yield session
    finally:
        RemoteConnection.reset_timeout()
        session.quit()


@pytest.fixture
def driver(driver_process):
    with webdriver_session(driver_process) as session:
        yield session


def test_webdriver_drives_the_main_web_view(driver_process, standin, x):
    standin.serve("/", page(body_html="<h1 id='greeting'>Hello from the service</h1>"))
    with webdriver_session(driver_process) as session:
        assert session.current_url == WWW + "/?app=reseller"
        heading = session.find_element(By.ID, "greeting")
        assert heading.text == "Hello from the service"
        assert session.execute_script("return window.isCasement") is True
        # A request for a new window gets none.
        handles = session.window_handles
        assert len(handles) == 1
        pids = subprocess.run(["pgrep", "-x", "dorrant"], capture_output=True,
                              text=True).stdout.split()
        assert len(pids) == 1
        assert len(x.visible_windows(int(pids[0]))) == 1
    # Ending the session closes the window, and the program ends by itself.
    wait_until(lambda: not subprocess.run(["pgrep", "-x", "dorrant"],
                                          capture_output=True).stdout, timeout=15,
               message="the program to end")


def test_webdriver_screenshots_show_what_the_page_painted(standin, driver):
    standin.serve("/", page(body_html="<div style='position:fixed;inset:0;background:#ff00ff'></div>"))
    driver.refresh()
    # Two frames, so that the screenshot cannot show an earlier one.
    driver.execute_async_script("const done = arguments[0];"
                                "requestAnimationFrame(() => requestAnimationFrame(done));")
    png = driver.get_screenshot_as_png()
    centre = subprocess.run(["convert", "png:-", "-gravity", "center", "-crop", "1x1+0+0",
                             "-depth", "8", "txt:-"], input=png, capture_output=True,
                            check=True).stdout.decode()
    assert "#FF00FF" in centre.upper(), centre


def test_inspector_variables_are_ignored_without_automation(dorrant, standin, x):
    port = free_port()
    app = dorrant.start(WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:%d" % port,
                        WEBKIT_INSPECTOR_SERVER="127.0.0.1:%d" % free_port())
    main_window(x, app)
    standin.wait_for_report(lambda r: r.get("event") == "load")
    time.sleep(0.5)  # stands for "no inspector port opens"
    with socket.socket() as s:
        assert s.connect_ex(("127.0.0.1", port)) != 0
