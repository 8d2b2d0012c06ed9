#!/usr/bin/python3
"""The page in headless Chromium, through its test hooks, against the native program.

    page_test.py PAGE_DIR TALLOWIN [test names...]

PAGE_DIR is what `make web` builds (build/web), TALLOWIN the native program, whose decode and
encode the page must match byte for byte. Fails, naming the package, when a tool it runs is
missing (test_tools.py), and when there is no page (`make web` builds it).
"""

import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_tools import MissingTool, require  # noqa: E402

CHROMIUM = DRIVER = None  # found by main()
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = TALLOWIN = None
WORK = None  # recordings and tapes made once for every test
# Rows of the block table the page lays out at a time.
PAGE_ROWS = 250
# Run in the page: presses Cancel as soon as the work has begun, whatever the machine's speed.
CANCEL_ONCE_BEGUN = """
    const timer = setInterval(() => {
      if (document.getElementById('work-progress').value > 0) {
        clearInterval(timer);
        document.getElementById('cancel').click();
      }
    }, 1);"""
# Run in the page with a link's id: the bytes its href holds, in base64, null where it holds
# none, or "error: " and why.
FETCH_LINK = """
    const [id, done] = arguments;
    const link = document.getElementById(id);
    if (!link.href) { done(null); return; }
    fetch(link.href).then((r) => r.arrayBuffer()).then((buffer) => {
      let text = '';
      const bytes = new Uint8Array(buffer);
      for (let i = 0; i < bytes.length; i += 32768)
        text += String.fromCharCode(...bytes.subarray(i, i + 32768));
      done(btoa(text));
    }, (error) => done('error: ' + error));"""


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None  # main() fails, naming the package



def check_no_recording_fails_with_one_line(test):
    """What is no recording, chosen in test's page, fails there with one line naming it."""
    cases = {"notes.txt": b"These are my notes, not a recording.\n",
             "empty.wav": b"",
             "cut.wav": b"RIFF\x24\x00\x00\x00WAVEfmt "}
    for name, content in cases.items():
        with test.subTest(name):
            path = os.path.join(WORK, name)
            with open(path, "wb") as f:
                f.write(content)
            test.setUp()
            test.choose(path)
            state, text = test.wait_state()
            test.assertEqual(state, "failed")
            test.assertIn(name, text)
            test.assertEqual(len(text.splitlines()), 1)

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the page and records every request, so a test can see it asks for nothing else."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
    requests = []

    def log_message(self, *args):
        pass

    def do_GET(self):
        QuietHandler.requests.append(self.path)
        try:
            super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the page went on to the next test while a file was still coming


class ThreadingServer(socketserver.ThreadingTCPServer):
    # A page, its workers and the page before it may all be connecting at once.
    request_queue_size = 64


class Server:
    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = ThreadingServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def run(*args, check=True):
    return subprocess.run([TALLOWIN, *args], capture_output=True, check=check)


def browser(user_data, capture=None, refuse=False):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-extensions",
                 "--autoplay-policy=no-user-gesture-required",
                 f"--user-data-dir={user_data}"):
        options.add_argument(flag)
    # Asked for the microphone, the browser says yes, or, for the test of a refusal, no.
    options.add_argument("--deny-permission-prompts" if refuse else "--use-fake-ui-for-media-stream")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if capture:
        options.add_argument("--use-fake-device-for-media-stream")
        options.add_argument(f"--use-file-for-fake-audio-capture={capture}%noloop")
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_window_size(1200, 1000)
    return driver


class PageTest(unittest.TestCase):
    capture = None
    refuse = False

    @classmethod
    def setUpClass(cls):
        cls.server = Server(PAGE)
        cls.profile = tempfile.mkdtemp(prefix="tallowin-chromium-")
        cls.driver = browser(cls.profile, cls.capture, cls.refuse)
        cls.driver.set_script_timeout(120)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def setUp(self):
        self.driver.get(self.server.url)

    def choose(self, *paths):
        self.driver.find_element(By.ID, "files").send_keys("\n".join(paths))

    def wait_state(self, timeout=120):
        WebDriverWait(self.driver, timeout).until(
            lambda d: d.find_element(By.ID, "status").get_attribute("data-state") in ("done", "failed"))
        status = self.driver.find_element(By.ID, "status")
        return status.get_attribute("data-state"), status.text

    def wait_done(self, timeout=120):
        state, text = self.wait_state(timeout)
        self.assertEqual(state, "done", text)
        return text

    def download(self, link_id):
        """The bytes a download link holds, fetched inside the page."""
        data = self.driver.execute_async_script(FETCH_LINK, link_id)
        self.assertIsNotNone(data, f"#{link_id} holds nothing")
        self.assertFalse(data.startswith("error: "), data)
        return base64.b64decode(data)

    def statuses(self):
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#blocks tr[data-status]")
        return [row.get_attribute("data-status") for row in rows]


def native_outputs(recordings, suffix=".m5"):
    """The tape, the JSON report and the first take's label track the program writes."""
    out = tempfile.mkdtemp(dir=WORK)
    tape = os.path.join(out, "tape" + suffix)
    report = os.path.join(out, "report.json")
    labels = os.path.join(out, "labels")
    os.mkdir(labels)
    result = run("decode", *recordings, "-o", tape, "-q", "--report", report, "--labels", labels,
                 check=False)
    assert result.returncode in (0, 3), result.stderr.decode()
    name = os.path.splitext(os.path.basename(recordings[0]))[0] + ".txt"
    with open(tape, "rb") as t, open(report) as r, open(os.path.join(labels, name)) as l:
        return t.read(), json.load(r), l.read()


def native_decode(recordings, suffix=".m5"):
    return native_outputs(recordings, suffix)[0]


def lost_leader(master, out, at, seconds):
    """master with seconds of silence from at on: out."""
    parts = [out + ".a.wav", out + ".b.wav", out + ".c.wav"]
    subprocess.run(["sox", "-q", master, parts[0], "trim", "0", str(at)], check=True)
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", parts[1], "trim", "0",
                    str(seconds)], check=True)
    subprocess.run(["sox", "-q", master, parts[2], "trim", str(at + seconds)], check=True)
    subprocess.run(["sox", "-q", *parts, out], check=True)
    for part in parts:
        os.remove(part)
    return out


def without_paths(report):
    """A report with its file names left out: the page knows names, not paths."""
    for recording in [report["recording"]] + [t["recording"] for t in report.get("takes", [])]:
        recording.pop("file")
    report["tape"].pop("file")
    return report


class DecodeTest(PageTest):
    def test_recordings_decode_as_the_program_decodes_them(self):
        # Every WAV and AIFF the test recordings hold, formats and faults alike: the same tape.
        names = [n for n in sorted(os.listdir(WORK))
                 if n.endswith((".wav", ".aiff", ".aifc")) and not n.startswith(("none-", "silence", "noise",
                                                                           "music", "sweep"))]
        self.assertGreater(len(names), 20)
        for name in names:
            with self.subTest(name):
                path = os.path.join(WORK, name)
                self.setUp()
                self.choose(path)
                state, text = self.wait_state()
                native = subprocess.run([TALLOWIN, "decode", path, "-o",
                                         os.path.join(tempfile.mkdtemp(dir=WORK), "t.m5"), "-q"],
                                        capture_output=True)
                if native.returncode == 1:
                    self.assertEqual(state, "failed", text)
                    continue
                self.assertEqual(state, "done", text)
                self.assertEqual(self.download("download-m5"), native_decode([path]))

    def test_bad_blocks_are_listed_and_pictured(self):
        path = os.path.join(WORK, "dropout.wav")
        self.choose(path)
        self.wait_done()
        statuses = self.statuses()
        self.assertIn("good", statuses)
        self.assertTrue(set(statuses) - {"good"}, statuses)
        tape, report, labels = native_outputs([path])
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(self.download("download-cas"), native_decode([path], ".cas"))
        page_report = json.loads(self.download("download-report"))
        self.assertEqual(page_report["recording"]["file"], "dropout.wav")
        self.assertEqual(without_paths(page_report), without_paths(report))
        self.assertEqual(self.download("download-labels").decode(), labels)
        self.assertTrue(any(line.endswith(("BAD", "TRUNCATED")) for line in labels.splitlines()))
        self.driver.save_screenshot(os.path.join(WORK, "page-bad-blocks.png"))

    def test_each_row_says_which_step_read_a_block_hard_to_read(self):
        # All-pass sections near the long tone: the streams' first reading is not enough.
        path = os.path.join(WORK, "allpass-1300.wav")
        subprocess.run(["sox", "-q", "-R", os.path.join(WORK, "ours-44100.wav"), path, "vol", "0.3",
                        "allpass", "1300", "1q", "allpass", "1300", "1q"], check=True)
        self.choose(path)
        self.wait_done()
        _, report, _ = native_outputs([path])
        steps = [block["readBy"] for block in report["blocks"]]
        self.assertTrue(set(steps) - {"first", "followed"}, steps)
        page_report = json.loads(self.download("download-report"))
        self.assertEqual([block["readBy"] for block in page_report["blocks"]], steps)
        details = [row.find_elements(By.TAG_NAME, "td")[-1].text
                   for row in self.driver.find_elements(By.CSS_SELECTOR, "#blocks tr[data-status]")]
        self.assertEqual(len(details), len(steps))
        for step, text in zip(steps, details):
            if step in ("first", "followed"):
                self.assertNotIn("read:", text)
            else:
                self.assertIn(f"read: {step}", text)

    def test_a_long_table_is_shown_a_page_at_a_time(self):
        # Every block keeps its row (the hooks), but only one page of rows is laid out: the
        # first, then the next and the last, each holding the blocks it names in order.
        bench = os.path.join(os.path.dirname(TALLOWIN), "make_bench_tape")
        self.assertTrue(os.path.exists(bench), f"no {bench}: build the benchmarks too")
        out = tempfile.mkdtemp(dir=WORK)
        tape, path = os.path.join(out, "long.m5"), os.path.join(out, "long.wav")
        subprocess.run([bench, "70000", "1", tape], check=True)
        run("encode", tape, "-o", path, "--rate", "22050")
        self.choose(path)
        self.wait_done()
        report = native_outputs([path])[1]
        count = len(report["blocks"])
        self.assertGreater(count, 2 * PAGE_ROWS)
        self.assertEqual(self.statuses(), [block["status"] for block in report["blocks"]])
        self.assertEqual(self.download("download-m5"), native_decode([path]))
        last_page = (count - 1) // PAGE_ROWS * PAGE_ROWS
        pages = [(None, 1, PAGE_ROWS), ("rows-next", PAGE_ROWS + 1, 2 * PAGE_ROWS),
                 ("rows-previous", 1, PAGE_ROWS), ("rows-next", PAGE_ROWS + 1, 2 * PAGE_ROWS)]
        for click, first, last in pages:
            if click:
                self.driver.find_element(By.ID, click).click()
            with self.subTest(click=click, first=first):
                self.assertEqual(self.shown_rows(), [str(k) for k in range(first, last + 1)])
                self.assertIn(f"rows {first}-{last} of {count}",
                              self.driver.find_element(By.ID, "row-pages").text)
        while self.driver.find_element(By.ID, "rows-next").is_enabled():
            self.driver.find_element(By.ID, "rows-next").click()
        self.assertEqual(self.shown_rows(), [str(k) for k in range(last_page + 1, count + 1)])
        self.assertFalse(self.driver.find_element(By.ID, "rows-next").is_enabled())

    def shown_rows(self):
        """The block numbers of the rows the table lays out."""
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#blocks tr[data-status]')]"
            ".filter((row) => row.getClientRects().length > 0)"
            ".map((row) => row.cells[0].textContent);")

    def test_two_takes_merge_as_the_program_merges_them(self):
        takes = [os.path.join(WORK, n) for n in ("dropout.wav", "ours-48000.wav")]
        self.choose(*takes)
        self.wait_done()
        tape, report, labels = native_outputs(takes)
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(without_paths(json.loads(self.download("download-report"))),
                         without_paths(report))
        self.assertEqual(self.download("download-labels").decode(), labels)
        self.assertEqual(set(self.statuses()), {"good"})

    def unread_items(self):
        return [item.text for item in self.driver.find_elements(By.CSS_SELECTOR, "#unread li")]

    def test_unread_stretches_are_listed_as_the_program_lists_them(self):
        # The long data block's leader lost, and its first frames with it: tape signal that no
        # block accounts for, in one take and in two takes that both lost it.
        master = os.path.join(WORK, "ours-44100.wav")
        takes = [lost_leader(master, os.path.join(WORK, name), at, seconds)
                 for name, at, seconds in (("lost-a.wav", 0.49, 0.25), ("lost-b.wav", 0.55, 0.3))]
        for recordings in (takes[:1], takes):
            with self.subTest(len(recordings)):
                self.setUp()
                self.choose(*recordings)
                self.wait_done()
                tape, report, labels = native_outputs(recordings)
                self.assertEqual(report["summary"]["unread"], len(recordings))
                self.assertEqual(self.download("download-m5"), tape)
                self.assertEqual(without_paths(json.loads(self.download("download-report"))),
                                 without_paths(report))
                self.assertEqual(self.download("download-labels").decode(), labels)
                self.assertIn("UNREAD", labels)
                where = (lambda u: "") if len(recordings) == 1 else (lambda u: f"take {u['take']}: ")
                self.assertEqual(self.unread_items(),
                                 [f"{where(u)}{u['start']:.3f}-{u['end']:.3f} s"
                                  for u in report["unread"]])

    def test_signal_without_a_block_fails_as_the_program_fails(self):
        # Only a block's frames, its leader lost: no block, but tape signal the message places.
        lost = lost_leader(os.path.join(WORK, "ours-44100.wav"),
                           os.path.join(WORK, "leaderless.tmp.wav"), 0.49, 0.25)
        path = os.path.join(WORK, "leaderless.wav")
        subprocess.run(["sox", "-q", lost, path, "trim", "0.45", "1.5"], check=True)
        os.remove(lost)
        native = run("decode", path, "-o", os.path.join(tempfile.mkdtemp(dir=WORK), "t.m5"), "-q",
                     check=False)
        self.assertEqual(native.returncode, 1)
        message = native.stderr.decode().strip()
        self.assertIn("tape signal that could not be read, at ", message)
        self.choose(path)
        state, text = self.wait_state()
        self.assertEqual(state, "failed")
        self.assertEqual(text, message.replace("tallowin: ", "", 1).replace(path, "leaderless.wav"))

    def test_what_is_no_recording_fails_with_one_line(self):
        check_no_recording_fails_with_one_line(self)

    def test_codecs_the_browser_decodes_give_the_tape(self):
        # FLAC, MP3, Ogg Vorbis and Opus: decoded by the browser, which may pad or resample, so
        # the blocks must read good and the tape be the one recorded, whatever the times.
        master = os.path.join(WORK, "ours-44100.wav")
        made = {"stereo-24.flac": None,
                "tape.mp3": ["lame", "--quiet", "-b", "192", master],
                "tape.ogg": ["oggenc", "--quiet", "-q", "6", master, "-o"],
                "tape.opus": ["opusenc", "--quiet", "--bitrate", "160", master]}
        with open(os.path.join(WORK, "tape.m5"), "rb") as f:
            tape = f.read()
        for name, command in made.items():
            with self.subTest(name):
                path = os.path.join(WORK, name)
                if command:
                    subprocess.run(command + [path], check=True)
                self.setUp()
                self.choose(path)
                self.wait_done()
                self.assertEqual(set(self.statuses()), {"good"})
                self.assertEqual(self.download("download-m5"), tape)

    def test_cancel_stops_the_work_at_once(self):
        # A long recording: the same one many times over.
        long = os.path.join(WORK, "long.wav")
        subprocess.run(["sox", *[os.path.join(WORK, "stereo.wav")] * 400, long], check=True)
        # Pressed by the page itself as soon as the work has begun, whatever the machine's speed.
        self.driver.execute_script(CANCEL_ONCE_BEGUN)
        self.choose(long)
        state, text = self.wait_state(5)
        self.assertEqual((state, text), ("failed", "Cancelled."))
        self.assertIsNone(self.driver.find_element(By.ID, "download-m5").get_attribute("href"))
        os.remove(long)
        # The page still works afterwards.
        self.choose(os.path.join(WORK, "ours-22050.wav"))
        self.wait_done()

    def test_the_page_asks_only_its_own_host(self):
        self.choose(os.path.join(WORK, "stereo.wav"))
        self.wait_done()
        urls = self.driver.execute_script(
            "return performance.getEntriesByType('resource').map((e) => e.name)")
        for url in urls:
            self.assertTrue(url.startswith(self.server.url) or url.startswith("blob:"), url)
        # What the server was asked for, since the first test: the page's own files only.
        self.assertIn("/tallowin.wasm", QuietHandler.requests)
        for path in QuietHandler.requests:
            self.assertTrue(os.path.isfile(os.path.join(PAGE, path.lstrip("/") or "index.html")), path)


class TapeTest(PageTest):
    def test_wave_at_the_chosen_rate_is_what_encode_writes(self):
        tape = os.path.join(WORK, "tape.m5")
        self.choose(tape)
        self.wait_done()
        self.assertEqual(self.statuses(), ["good"] * 4)
        for rate in ("44100", "22050", "48000", "11025"):
            with self.subTest(rate):
                field = self.driver.find_element(By.ID, "rate")
                field.clear()
                field.send_keys(rate)
                self.driver.execute_script(
                    "document.getElementById('rate').dispatchEvent(new Event('change'))")
                WebDriverWait(self.driver, 60).until(
                    lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate") == rate)
                out = os.path.join(WORK, f"encoded-{rate}.wav")
                run("encode", tape, "-o", out, "--rate", rate)
                with open(out, "rb") as f:
                    self.assertEqual(self.download("download-wav"), f.read())

    def test_cas_is_listed(self):
        # Not tape.cas, which the test recordings already hold: convert keeps an existing file.
        cas = os.path.join(WORK, "converted.cas")
        run("convert", os.path.join(WORK, "tape.m5"), cas)
        self.choose(cas)
        text = self.wait_done()
        self.assertIn("(.cas)", text)
        self.assertIn("TESTTAPE", self.driver.find_element(By.ID, "blocks").text)
        WebDriverWait(self.driver, 60).until(
            lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate") == "44100")
        out = os.path.join(WORK, "encoded-cas.wav")
        run("encode", cas, "-o", out)
        with open(out, "rb") as f:
            self.assertEqual(self.download("download-wav"), f.read())

    def test_play_advances_through_the_blocks_and_stops(self):
        self.choose(os.path.join(WORK, "tape.m5"))
        self.wait_done()
        self.driver.find_element(By.ID, "play-from").clear()
        self.driver.find_element(By.ID, "play-from").send_keys("3")
        self.driver.find_element(By.ID, "play").click()
        progress = self.driver.find_element(By.ID, "progress")
        WebDriverWait(self.driver, 30).until(lambda d: progress.get_attribute("value") == "3")
        WebDriverWait(self.driver, 30).until(lambda d: progress.get_attribute("value") == "4")
        self.wait_done(30)
        # Paused, it stands still; resumed, it plays to the end.
        self.driver.find_element(By.ID, "play-from").clear()
        self.driver.find_element(By.ID, "play-from").send_keys("1")
        self.driver.find_element(By.ID, "play").click()
        WebDriverWait(self.driver, 30).until(lambda d: progress.get_attribute("value") == "1")
        self.driver.find_element(By.ID, "pause").click()
        WebDriverWait(self.driver, 5).until(
            lambda d: d.find_element(By.ID, "status").text == "Paused.")
        held = progress.get_attribute("value")
        time.sleep(2)
        self.assertEqual(progress.get_attribute("value"), held)
        self.driver.find_element(By.ID, "pause").click()
        self.wait_done(30)
        self.assertEqual(progress.get_attribute("value"), "4")
        # Played again from the start and stopped on the way.
        self.driver.find_element(By.ID, "play-from").clear()
        self.driver.find_element(By.ID, "play-from").send_keys("1")
        self.driver.find_element(By.ID, "play").click()
        WebDriverWait(self.driver, 30).until(lambda d: progress.get_attribute("value") == "1")
        self.driver.find_element(By.ID, "stop").click()
        self.assertEqual(self.wait_done(10), "Stopped at block 2.")
        self.assertEqual(progress.get_attribute("value"), "1")


class RecordTest(PageTest):
    capture = None  # set in main: the test recording the fake microphone plays

    def test_recording_from_the_sound_card_decodes_while_it_plays(self):
        self.driver.find_element(By.ID, "record").click()
        WebDriverWait(self.driver, 30).until(
            lambda d: len(d.find_elements(By.CSS_SELECTOR, "#blocks tr[data-status]")) >= 4)
        self.driver.find_element(By.ID, "stop").click()
        self.wait_done()
        with open(os.path.join(WORK, "tape.m5"), "rb") as f:
            tape = split_blocks(f.read())
        page = self.download("download-m5")
        statuses = self.statuses()
        # A loaded machine may make the fake device drop a few samples, so a block may break;
        # the rest must be the tape's own blocks, in order.
        self.assertGreaterEqual(statuses[:len(tape)].count("good"), len(tape) - 1, statuses)
        for k, (block, status) in enumerate(zip(split_blocks(page), statuses)):
            if k < len(tape) and status == "good":
                self.assertEqual(block, tape[k], f"block {k + 1}")
        raw = os.path.join(WORK, "recorded.wav")
        with open(raw, "wb") as f:
            f.write(self.download("download-recording"))
        # The raw recording kept decodes in the program to the tape the page made of it.
        self.assertEqual(native_decode([raw]), page)


def split_blocks(tape):
    """The blocks of a .m5: type, length byte L, L data bytes (256 for 0), checksum."""
    blocks = []
    while tape:
        size = (tape[1] or 256) + 3 if len(tape) > 1 else len(tape)
        blocks.append(tape[:size])
        tape = tape[size:]
    return blocks


class RefusedMicrophoneTest(PageTest):
    refuse = True

    def test_a_refused_microphone_fails_with_one_line(self):
        self.driver.find_element(By.ID, "record").click()
        state, text = self.wait_state(30)
        self.assertEqual(state, "failed")
        self.assertTrue(text.startswith("Cannot record: the microphone was refused"), text)


def main():
    global PAGE, TALLOWIN, WORK
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    PAGE, TALLOWIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    global CHROMIUM, DRIVER
    try:
        require("selenium")
        CHROMIUM, DRIVER = require("chromium"), require("chromedriver")
        for name in ("sox", "lame", "oggenc", "opusenc"):
            require(name)
    except MissingTool as e:
        print(f"page_test: {e}")
        return 1
    if not os.path.exists(os.path.join(PAGE, "index.html")):
        print(f"page_test: no page in {PAGE}: run `make web`")
        return 1
    WORK = tempfile.mkdtemp(prefix="tallowin-page-test-")
    try:
        subprocess.run([os.path.join(ROOT, "scripts", "make-test-recordings"), WORK, TALLOWIN],
                       check=True, stdout=subprocess.DEVNULL)
        # Sample codings the test recordings leave out, for the page's own reader.
        master = os.path.join(WORK, "ours-44100.wav")
        for name, options in (("pcm-32.wav", ["-b", "32", "-e", "signed-integer"]),
                              ("double.wav", ["-b", "64", "-e", "floating-point"]),
                              ("tape-8.aiff", ["-b", "8"]), ("tape-24.aiff", ["-b", "24"]),
                              ("tape-32.aiff", ["-b", "32"]),
                              ("float.aifc", ["-b", "32", "-e", "floating-point"])):
            subprocess.run(["sox", "-q", "-R", master, *options, os.path.join(WORK, name),
                            "vol", "0.9"], check=True)
        RecordTest.capture = os.path.join(WORK, "ours-48000.wav")
        names = sys.argv[3:]
        loader = unittest.defaultTestLoader
        suite = (loader.loadTestsFromNames(names, sys.modules[__name__]) if names else
                 unittest.TestSuite(loader.loadTestsFromTestCase(c)
                                    for c in (DecodeTest, TapeTest, RecordTest,
                                              RefusedMicrophoneTest)))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        shot = os.path.join(WORK, "page-bad-blocks.png")
        if os.path.exists(shot) and os.environ.get("TALLOWIN_SCREENSHOT"):
            shutil.copy(shot, os.environ["TALLOWIN_SCREENSHOT"])
        return 0 if result.wasSuccessful() else 1
    finally:
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
