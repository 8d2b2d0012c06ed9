"""Headless Firefox driven through its own remote protocol, Marionette, with the standard library.

Debian packages no geckodriver, so the page's Firefox test speaks to the browser directly: a TCP
connection to 127.0.0.1, each message a JSON array sent as "LENGTH:JSON". A command is
[0, id, name, parameters]; its answer [1, id, error, result], error null on success.
"""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

FIREFOX = shutil.which("firefox-esr") or "/usr/bin/firefox-esr"
COMMAND = 0
RESPONSE = 1
# How WebDriver names an element in what a command returns or takes.
ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf"
# Marionette's port 0: the browser takes a free one and names it in the profile, so that tests
# side by side never clash.
ANY_FREE_PORT = 0
ACTIVE_PORT_FILE = "MarionetteActivePort"
# Seconds the browser has to start listening, and to quit when asked.
START_SECONDS = 60
QUIT_SECONDS = 30
# The longest a command may take to answer: a script the page runs for minutes at most.
COMMAND_SECONDS = 600

# Quiet and local: no updates, telemetry, remote settings or first-run pages reach for the
# network. The microphone is granted without a prompt, which a headless browser cannot show.
PREFERENCES = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.aboutwelcome.enabled": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "",
    "services.settings.server": "http://127.0.0.1:9/",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "extensions.update.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.search.update": False,
    "media.navigator.permission.disabled": True,
}


class MarionetteError(Exception):
    """A command the browser refused: its WebDriver error and message."""

    def __init__(self, command, error):
        self.error = error.get("error", "")
        super().__init__(f"{command}: {self.error}: {error.get('message', '')}")


class Element:
    def __init__(self, session, reference):
        self.session = session
        self.id = reference[ELEMENT_KEY]

    def attribute(self, name):
        return self.session.command("WebDriver:GetElementAttribute", id=self.id, name=name)

    def property(self, name):
        return self.session.command("WebDriver:GetElementProperty", id=self.id, name=name)

    def text(self):
        return self.session.command("WebDriver:GetElementText", id=self.id)

    def send_keys(self, text):
        """Typed into a field; to a file input, newline-separated paths to choose."""
        self.session.command("WebDriver:ElementSendKeys", id=self.id, text=text)

    def clear(self):
        self.session.command("WebDriver:ElementClear", id=self.id)

    def click(self):
        self.session.command("WebDriver:ElementClick", id=self.id)


class Firefox:
    """One headless Firefox with a profile of its own, and one session in it."""

    def __init__(self, preferences=None, log=None):
        self.folder = tempfile.mkdtemp(prefix="tallowin-firefox-")
        self.profile = os.path.join(self.folder, "profile")
        os.mkdir(self.profile)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in {**PREFERENCES, **(preferences or {}),
                                "marionette.port": ANY_FREE_PORT}.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        # Its own HOME, so that running as root (as CI does) touches no real user's files.
        environment = {**os.environ, "HOME": self.folder, "MOZ_HEADLESS": "1"}
        self.log = open(log or os.devnull, "wb")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", "--no-remote", "--profile", self.profile],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, env=environment)
        self.next_id = 0
        try:
            self.socket = self.connect()
            self.reader = self.socket.makefile("rb")
            hello = self.receive()
            if hello.get("marionetteProtocol") != 3:
                raise RuntimeError(f"Firefox speaks an unknown Marionette protocol: {hello}")
            self.command("WebDriver:NewSession", strictFileInteractability=False,
                         unhandledPromptBehavior="dismiss")
        except BaseException:
            self.kill()
            raise

    def connect(self):
        deadline = time.monotonic() + START_SECONDS
        active = os.path.join(self.profile, ACTIVE_PORT_FILE)
        while True:
            if self.process.poll() is not None:
                raise RuntimeError(f"Firefox ended at start with status {self.process.returncode}")
            try:
                with open(active) as f:
                    port = int(f.read())
                return socket.create_connection(("127.0.0.1", port), timeout=COMMAND_SECONDS)
            except (OSError, ValueError):
                if time.monotonic() > deadline:
                    raise RuntimeError(f"Firefox's Marionette did not listen in {START_SECONDS} s")
                time.sleep(0.2)

    def receive(self):
        length = b""
        while not length.endswith(b":"):
            byte = self.reader.read(1)
            if not byte:
                raise RuntimeError("Firefox closed its Marionette connection")
            length += byte
        body = self.reader.read(int(length[:-1]))
        return json.loads(body)

    def command(self, method, **parameters):
        """The command's result, its "value" unwrapped where the result is only that."""
        self.next_id += 1
        data = json.dumps([COMMAND, self.next_id, method, parameters]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            message = self.receive()
            if message[0] == RESPONSE and message[1] == self.next_id:
                break
        _, _, error, result = message
        if error:
            raise MarionetteError(method, error)
        if isinstance(result, dict) and set(result) == {"value"}:
            return result["value"]
        return result

    def navigate(self, url):
        self.command("WebDriver:Navigate", url=url)

    def timeouts(self, script_seconds):
        self.command("WebDriver:SetTimeouts", script=int(script_seconds * 1000))

    def window_size(self, width, height):
        self.command("WebDriver:SetWindowRect", width=width, height=height)

    def find(self, css):
        return Element(self, self.command("WebDriver:FindElement", using="css selector", value=css))

    def find_all(self, css):
        found = self.command("WebDriver:FindElements", using="css selector", value=css)
        return [Element(self, reference) for reference in found]

    def script(self, body, *args):
        return self.command("WebDriver:ExecuteScript", script=body, args=list(args))

    def async_script(self, body, *args):
        """body ends by calling its last argument with the result."""
        return self.command("WebDriver:ExecuteAsyncScript", script=body, args=list(args))

    def screenshot(self):
        """The whole page, as PNG bytes."""
        return base64.b64decode(self.command("WebDriver:TakeScreenshot", full=True))

    def wait(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"waited {timeout} s for {what}")
            time.sleep(0.1)

    def close(self):
        """Asks the browser to quit; one that cannot be asked, or does not, is killed."""
        try:
            self.command("Marionette:Quit", flags=["eForceQuit"])
            self.process.wait(QUIT_SECONDS)
        except (OSError, RuntimeError, MarionetteError, subprocess.TimeoutExpired):
            pass  # kill() below ends it either way
        self.kill()

    def kill(self):
        if getattr(self, "socket", None):
            self.socket.close()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
