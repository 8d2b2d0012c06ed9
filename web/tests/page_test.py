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
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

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
# Run in the page: keeps, in window.watched, every value the progress bar takes and the length
# of every long task (Chromium's 'longtask' entries) from now on.
WATCH_PROGRESS_AND_LONG_TASKS = """
    window.watched = { fractions: [], longTasks: [] };
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.watched.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    const bar = document.getElementById('work-progress');
    const timer = setInterval(() => {
      window.watched.fractions.push(bar.value);
      const state = document.getElementById('status').dataset.state;
      if (state === 'done' || state === 'failed') clearInterval(timer);
    }, 20);"""
# The longest the page's thread may be busy at once while a recording is decoded.
LONG_TASK_MS = 200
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
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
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


def clock(seconds):
    """seconds as m:ss.cc, the window's and the page's times."""
    hundredths = round(seconds * 100)
    return f"{hundredths // 6000}:{hundredths // 100 % 60:02d}.{hundredths % 100:02d}"


# What make_sample_codings makes in the codings and containers libsndfile reads beyond PCM.
COMPANDED_ADPCM_W64 = ("u-law.wav", "a-law.wav", "ulaw.aifc", "alaw.aifc", "ima-adpcm.wav",
                       "ima-adpcm-stereo.wav", "pcm-16.w64", "float.w64", "a-law-stereo.w64")


def make_sample_codings():
    """In WORK: recordings in the sample codings and containers the test recordings leave out,
    for the page's own reader."""
    master = os.path.join(WORK, "ours-44100.wav")
    for name, options in (("pcm-32.wav", ["-b", "32", "-e", "signed-integer"]),
                          ("double.wav", ["-b", "64", "-e", "floating-point"]),
                          ("tape-8.aiff", ["-b", "8"]), ("tape-24.aiff", ["-b", "24"]),
                          ("tape-32.aiff", ["-b", "32"]),
                          ("float.aifc", ["-b", "32", "-e", "floating-point"]),
                          ("u-law.wav", ["-e", "u-law"]), ("a-law.wav", ["-e", "a-law"]),
                          ("ima-adpcm.wav", ["-e", "ima-adpcm"]), ("pcm-16.w64", []),
                          ("float.w64", ["-b", "32", "-e", "floating-point"])):
        subprocess.run(["sox", "-q", "-R", master, *options, os.path.join(WORK, name),
                        "vol", "0.9"], check=True)
    stereo = os.path.join(WORK, "stereo.wav")
    for name, options in (("ima-adpcm-stereo.wav", ["-e", "ima-adpcm"]),
                          ("a-law-stereo.w64", ["-e", "a-law"])):
        subprocess.run(["sox", "-q", "-R", stereo, *options, os.path.join(WORK, name)],
                       check=True)
    for law in ("ulaw", "alaw"):
        companded_aifc(master, os.path.join(WORK, f"{law}.aifc"), law)


def companded_aifc(source, out, law):
    """source as a mono AIFC file of law (ulaw, alaw), which sox cannot write: its samples
    companded by sox, the header written here."""
    raw = subprocess.run(["sox", "-q", source, "-t", {"ulaw": "ul", "alaw": "al"}[law], "-c", "1",
                          "-"], check=True, capture_output=True).stdout
    rate = 44100  # an 80-bit float: exponent 16383 + 15, the rate shifted to the top bit
    rate_bytes = struct.pack(">HQ", 16383 + 15, rate << 48)
    name = b"\x00"  # an empty name, padded to an even length
    comm = struct.pack(">hLh", 1, len(raw), 16) + rate_bytes + law.encode() + name + b"\x00"
    chunks = (b"FVER" + struct.pack(">LL", 4, 0xA2805140) +
              b"COMM" + struct.pack(">L", len(comm)) + comm +
              b"SSND" + struct.pack(">LLL", 8 + len(raw), 0, 0) + raw + b"\x00" * (len(raw) & 1))
    with open(out, "wb") as f:
        f.write(b"FORM" + struct.pack(">L", 4 + len(chunks)) + b"AIFC" + chunks)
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
                 if n.endswith((".wav", ".w64", ".aiff", ".aifc")) and
                 not n.startswith(("none-", "silence", "noise", "music", "sweep"))]
        self.assertGreater(len(names), 20)
        for name in names:
            with self.subTest(name):
                path = os.path.join(WORK, name)
                self.setUp()
                self.choose(path)
                state, text = self.wait_state()
                native = subprocess.run([TALLOWIN, "decode", path, "-o",
                                         os.path.join(tempfile.mkdtemp(dir=WORK), "t.m5")],
                                        capture_output=True)
                verdict = self.driver.find_element(By.ID, "status").get_attribute("data-verdict")
                if native.returncode == 1:
                    self.assertEqual((state, verdict), ("failed", "failed"), text)
                    continue
                self.assertEqual(state, "done", text)
                # The same verdict and the same summary line as the program's.
                self.assertEqual(verdict, "whole" if native.returncode == 0 else "incomplete")
                summary = native.stdout.decode().splitlines()[-1]
                self.assertIn(f". {summary}.", text)
                self.assertEqual(self.download("download-m5"), native_decode([path]))

    def test_companded_adpcm_and_w64_read_as_the_program_reads_them(self):
        # Every block, its times and levels, the recording's format, as the program reports
        # them: the samples are the same to the last bit.
        for name in COMPANDED_ADPCM_W64:
            with self.subTest(name):
                path = os.path.join(WORK, name)
                self.setUp()
                self.choose(path)
                self.wait_done()
                tape, report, labels = native_outputs([path])
                self.assertEqual(self.download("download-m5"), tape)
                self.assertEqual(without_paths(json.loads(self.download("download-report"))),
                                 without_paths(report))
                self.assertEqual(self.download("download-labels").decode(), labels)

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
                text = self.wait_done()
                tape, report, labels = native_outputs(recordings)
                self.assertEqual(report["summary"]["unread"], len(recordings))
                # Every block good, and still not whole: the program's verdict and summary.
                status = self.driver.find_element(By.ID, "status")
                self.assertEqual(status.get_attribute("data-verdict"), "incomplete")
                self.assertEqual(report["summary"]["verdict"], "incomplete")
                self.assertIn("stretch", text)
                self.assertEqual(self.download("download-m5"), tape)
                self.assertEqual(without_paths(json.loads(self.download("download-report"))),
                                 without_paths(report))
                self.assertEqual(self.download("download-labels").decode(), labels)
                self.assertIn("UNREAD", labels)
                where = (lambda u: "") if len(recordings) == 1 else (lambda u: f"take {u['take']}: ")
                # As the window shows times: m:ss.cc.
                self.assertEqual(self.unread_items(),
                                 [f"{where(u)}{clock(u['start'])}-{clock(u['end'])}"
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

    def test_compressed_recordings_decode_as_the_program_decodes_them(self):
        # FLAC, MP3, Ogg Vorbis and Opus, decoded in the page's worker: every block reads good,
        # as in the program, and the tape is the one recorded.
        master = os.path.join(WORK, "ours-44100.wav")
        made = {"stereo-24.flac": None,
                "tape.mp3": ["lame", "--quiet", "-b", "192", master],
                # Its first frame after a tag longer than the first bytes read.
                "tagged.mp3": ["lame", "--quiet", "-b", "128", "--add-id3v2", "--pad-id3v2-size",
                               "4096", "--tt", "tape", master],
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
                native_tape, report, labels = native_outputs([path])
                self.assertEqual([block["status"] for block in report["blocks"]],
                                 ["good"] * len(report["blocks"]))
                self.assertEqual(self.statuses(), ["good"] * len(report["blocks"]))
                self.assertEqual(self.download("download-m5"), tape)
                self.assertEqual(native_tape, tape)
                # The same format, length and blocks at the same times; the decoders' floats
                # may differ from libsndfile's in the last bits.
                page_report = without_paths(json.loads(self.download("download-report")))
                self.assertEqual(page_report["recording"], without_paths(report)["recording"])
                for mine, theirs in zip(page_report["blocks"], report["blocks"]):
                    self.assertAlmostEqual(mine["start"], theirs["start"], places=6)
                    self.assertAlmostEqual(mine["end"], theirs["end"], places=6)

    def test_an_untagged_mp3_named_as_a_tape_is_a_recording(self):
        # What the file is, the engine says from its bytes: lame writes no tag by default, and
        # the name says tape.
        path = os.path.join(WORK, "untagged-mp3.m5")
        subprocess.run(["lame", "--quiet", "-b", "192", os.path.join(WORK, "ours-44100.wav"),
                        path], check=True)
        with open(path, "rb") as f:
            self.assertEqual(f.read(1), b"\xff", "lame wrote a tag")
        with open(os.path.join(WORK, "tape.m5"), "rb") as f:
            tape = f.read()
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

    def test_a_long_flac_streams_with_progress_and_no_long_task(self):
        # Decoded in the worker a slice at a time: the progress bar moves through the file, the
        # page's thread never stalls for more than LONG_TASK_MS, and the tape is the program's.
        long = os.path.join(WORK, "long.flac")
        subprocess.run(["sox", *[os.path.join(WORK, "stereo.wav")] * 100, long], check=True)
        self.driver.execute_script(WATCH_PROGRESS_AND_LONG_TASKS)
        self.choose(long)
        self.wait_done()
        seen = self.driver.execute_script("return window.watched")
        between = sorted({f for f in seen["fractions"] if 0 < f < 1})
        self.assertGreaterEqual(len(between), 3, seen["fractions"])
        self.assertEqual([t for t in seen["longTasks"] if t > LONG_TASK_MS], [])
        self.assertEqual(self.download("download-m5"), native_decode([long]))
        os.remove(long)

    def test_cancel_stops_a_long_flac_at_once(self):
        long = os.path.join(WORK, "long-cancel.flac")
        subprocess.run(["sox", *[os.path.join(WORK, "stereo.wav")] * 100, long], check=True)
        self.driver.execute_script(CANCEL_ONCE_BEGUN)
        self.choose(long)
        self.assertEqual(self.wait_state(5), ("failed", "Cancelled."))
        # Whatever the FLAC's worker still had is dropped: long after, nothing has changed.
        time.sleep(5)
        self.assertEqual(self.wait_state(), ("failed", "Cancelled."))
        self.assertIsNone(self.driver.find_element(By.ID, "download-m5").get_attribute("href"))
        self.assertEqual(self.statuses(), [])
        os.remove(long)
        self.choose(os.path.join(WORK, "ours-22050.wav"))
        self.wait_done()

    def test_late_results_of_earlier_work_are_dropped(self):
        # A long FLAC, which takes a few seconds, then a WAV or Cancel before it is done: for as
        # long as the FLAC alone takes and more, nothing of it shows, and the WAV's table, tape
        # and status stay.
        long = os.path.join(WORK, "long.flac")
        subprocess.run(["sox", *[os.path.join(WORK, "stereo.wav")] * 100, long], check=True)
        recording = os.path.join(WORK, "ours-22050.wav")
        began = time.monotonic()
        self.choose(long)
        self.wait_done()
        alone = time.monotonic() - began
        for then in ("a WAV", "Cancel"):
            with self.subTest(then=then):
                self.setUp()
                self.choose(long)
                WebDriverWait(self.driver, 10).until(
                    lambda d: d.find_element(By.ID, "status").text == 'Decoding "long.flac"...')
                if then == "Cancel":
                    self.driver.find_element(By.ID, "cancel").click()
                    shown = self.wait_state(5)
                    self.assertEqual(shown, ("failed", "Cancelled."))
                else:
                    self.choose(recording)
                    shown = self.wait_state()
                    self.assertEqual(shown[0], "done", shown[1])
                rows, tape = self.statuses(), self.driver.find_element(
                    By.ID, "download-m5").get_attribute("href")
                time.sleep(alone + 1)  # time for anything that still came through to show
                self.assertEqual(self.wait_state(), shown)
                self.assertEqual(self.statuses(), rows)
                self.assertEqual(self.driver.find_element(By.ID, "download-m5")
                                 .get_attribute("href"), tape)
                if then == "a WAV":
                    self.assertEqual(self.download("download-m5"), native_decode([recording]))
                else:
                    self.assertIsNone(tape)
        os.remove(long)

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

    def test_the_rate_field_refuses_what_encode_refuses(self):
        # Before any work, in encode's words: too low without force, too high, not a number.
        tape = os.path.join(WORK, "tape.m5")
        self.choose(tape)
        self.wait_done()
        field = self.driver.find_element(By.ID, "rate")
        force = self.driver.find_element(By.ID, "rate-force")

        def ask(rate):
            field.clear()
            field.send_keys(rate)
            self.driver.execute_script(
                "document.getElementById('rate').dispatchEvent(new Event('change'))")
            return self.wait_state()

        for rate in ("1000", "0", "613566757", "44100x"):
            with self.subTest(rate):
                state, text = ask(rate)
                native = run("encode", tape, "-o", os.path.join(WORK, "refused.wav"), "--rate", rate,
                             check=False)
                self.assertEqual(native.returncode, 2)
                words = native.stderr.decode().split("--rate: ", 1)[1]
                words = words.split("; give --force")[0].split(" (see ")[0]
                self.assertEqual(state, "failed", text)
                self.assertIn(words, text)
                self.assertIsNone(self.driver.find_element(By.ID, "download-wav").get_attribute("href"))
        # Forced, a low rate is written as encode --force writes it.
        force.click()
        state, text = ask("1000")
        self.assertEqual(state, "done", text)
        WebDriverWait(self.driver, 60).until(
            lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate") == "1000")
        out = os.path.join(WORK, "encoded-forced.wav")
        run("encode", tape, "-o", out, "--rate", "1000", "--force")
        with open(out, "rb") as f:
            self.assertEqual(self.download("download-wav"), f.read())

    def test_a_tape_that_begins_like_an_mpeg_frame_is_a_tape(self):
        # 0xFF 0xFB 0x90 0x00 is an MPEG-1 Layer III frame header, but no second header stands
        # where that frame would end.
        data = bytes([0x90]) + bytes(250)
        path = os.path.join(WORK, "ff.m5")
        with open(path, "wb") as f:
            f.write(bytes([0xFF, len(data)]) + data + bytes([sum(data) & 0xFF]))
        self.choose(path)
        text = self.wait_done()
        self.assertIn('Tape "ff": 1 blocks', text)
        self.assertEqual(len(self.statuses()), 1)

    def test_cas_is_listed(self):
        # Not tape.cas, which the test recordings already hold: convert keeps an existing file.
        cas = os.path.join(WORK, "converted.cas")
        run("convert", os.path.join(WORK, "tape.m5"), cas)
        self.choose(cas)
        text = self.wait_done()
        self.assertIn("(.cas)", text)
        # The header's fields as info shows them, file type in hex.
        info = run("info", cas).stdout.decode()
        header = info[info.index("file type"):].splitlines()[0]
        self.assertIn("file type 0x", header)
        table = self.driver.find_element(By.ID, "blocks").text
        self.assertIn(" ".join(header.split()), " ".join(table.split()))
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


# Run in the page: the contrast, as WCAG reckons it, of each element's text against the
# background it is drawn on, for the selectors given; the elements not found are left out.
CONTRASTS = """
    const luminance = (colour) => {
      const [r, g, b] = colour.match(/[\\d.]+/g).slice(0, 3).map((v) => {
        const c = Number(v) / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const opaque = (colour) => !/rgba\\(.*, 0\\)$/.test(colour) && colour !== 'transparent';
    const background = (element) => {
      for (let e = element; e; e = e.parentElement) {
        const colour = getComputedStyle(e).backgroundColor;
        if (opaque(colour)) return colour;
      }
      return getComputedStyle(document.documentElement).backgroundColor;
    };
    const result = {};
    for (const selector of arguments[0]) {
      const element = document.querySelector(selector);
      if (!element) continue;
      const [a, b] = [luminance(getComputedStyle(element).color), luminance(background(element))];
      result[selector] = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    }
    result.page = luminance(background(document.body));
    return result;"""
# The text the page shows, and the least contrast each must keep (WCAG AA for body text).
TEXTS = ("#status", "#drop-what", "#results-empty", "#record", "#blocks caption",
         "#blocks tr[data-status=good] td", "#blocks tr:not([data-status=good]) td",
         "#blocks tr[data-status=good] td:nth-child(5)", "#unread-section")
LEAST_CONTRAST = 4.5


class AccessTest(PageTest):
    """The page from the keyboard, by its accessible names, on narrow screens, in the dark, and
    on a first visit."""

    def tab_stops(self, count, back=False):
        """Where focus goes after each of count presses of Tab (Shift+Tab with back)."""
        stops = []
        for _ in range(count):
            keys = ActionChains(self.driver)
            if back:
                keys.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT)
            else:
                keys.send_keys(Keys.TAB)
            keys.perform()
            stops.append(self.driver.execute_script(
                "const e = document.activeElement;"
                "return e.id || (e.tagName === 'TR' ? 'row ' + e.cells[0].textContent"
                " : e.tagName);"))
        return stops

    def press(self, key):
        ActionChains(self.driver).send_keys(key).perform()

    def test_the_keyboard_reaches_and_works_every_control(self):
        # The chooser opens from its button and from the drop zone (Enter and Space); clicks on
        # the hidden input are counted and go no further, so no dialog is left open.
        self.driver.execute_script(
            "window.opened = 0; document.getElementById('files').addEventListener('click',"
            " (e) => { window.opened += 1; e.preventDefault(); });")
        self.assertEqual(self.tab_stops(3), ["drop", "choose", "record"])
        # Focus shows: the focused control has an outline of its own.
        outline = self.driver.execute_script(
            "const style = getComputedStyle(document.activeElement);"
            "return [style.outlineStyle, parseFloat(style.outlineWidth)];")
        self.assertNotEqual(outline[0], "none")
        self.assertGreaterEqual(outline[1], 2)
        self.tab_stops(2, back=True)
        for key in (Keys.ENTER, Keys.SPACE):
            self.press(key)
        self.tab_stops(1)
        self.press(Keys.ENTER)
        self.assertEqual(self.driver.execute_script("return window.opened"), 3)
        # A tape: its controls, then the table, whose rows the arrows walk and Enter opens.
        self.choose(os.path.join(WORK, "tape.m5"))
        self.wait_done()
        WebDriverWait(self.driver, 60).until(
            lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate"))
        self.driver.execute_script("document.getElementById('drop').focus()")
        self.assertEqual(self.tab_stops(9), ["choose", "record", "rate", "rate-force",
                                             "download-wav", "play-from", "play", "level",
                                             "row 1"])
        walks = [(Keys.ARROW_DOWN, "row 2"), (Keys.ARROW_DOWN, "row 3"), (Keys.END, "row 4"),
                 (Keys.ARROW_DOWN, "row 4"), (Keys.HOME, "row 1"), (Keys.ARROW_UP, "row 1"),
                 (Keys.ARROW_DOWN, "row 2")]
        for key, row in walks:
            self.press(key)
            self.assertEqual(self.driver.execute_script(
                "return 'row ' + document.activeElement.cells[0].textContent"), row)
        opened = lambda: self.driver.execute_script(
            "return document.activeElement.getAttribute('aria-expanded')")
        self.press(Keys.ENTER)
        self.assertEqual(opened(), "true")
        self.press(Keys.SPACE)
        self.assertEqual(opened(), "false")
        # Away and back, Tab returns to the row last visited.
        self.assertEqual(self.tab_stops(1, back=True), ["level"])
        self.assertEqual(self.tab_stops(1), ["row 2"])

    def test_every_control_has_an_accessible_name(self):
        self.choose(os.path.join(WORK, "dropout.wav"))
        self.wait_done()
        named = {"choose": "Choose files…", "record": "Record", "work-progress": "Work done",
                 "level-meter": "Input level", "cancel": "Cancel", "download-m5": "Tape (.m5)"}
        for id, name in named.items():
            with self.subTest(id):
                self.assertEqual(self.driver.find_element(By.ID, id).accessible_name, name)
        self.assertTrue(self.driver.find_element(By.ID, "drop").accessible_name
                        .startswith("Drop zone"))
        self.assertEqual(self.driver.find_element(By.ID, "drop").aria_role, "button")
        self.assertEqual(self.driver.find_element(By.ID, "picture").aria_role, "image")
        for shown in ("results", "tape"):
            if shown == "tape":
                self.setUp()
                self.choose(os.path.join(WORK, "tape.m5"))
                self.wait_done()
                self.assertEqual(self.driver.find_element(By.ID, "progress").accessible_name,
                                 "Blocks played")
            controls = [e for e in self.driver.find_elements(
                By.CSS_SELECTOR, "button, a, input, progress, meter, canvas, [tabindex]")
                if e.is_displayed()]
            self.assertGreater(len(controls), 8)
            for control in controls:
                with self.subTest(shown=shown, control=control.get_attribute("outerHTML")[:80]):
                    self.assertTrue(control.accessible_name.strip())

    def fits(self):
        """Whether the page is no wider than the window's viewport."""
        return self.driver.execute_script(
            "const root = document.documentElement; return [root.scrollWidth, root.clientWidth];")

    def test_narrow_screens_need_no_sideways_scrolling(self):
        takes = [os.path.join(WORK, n) for n in ("dropout.wav", "ours-48000.wav")]
        try:
            for width in (320, 375):
                self.driver.set_window_size(width, 900)
                for what, files in (("nothing", []), ("takes", takes),
                                    ("tape", [os.path.join(WORK, "tape.m5")])):
                    with self.subTest(width=width, what=what):
                        self.setUp()
                        if files:
                            self.choose(*files)
                            self.wait_done()
                        wide, window = self.fits()
                        self.assertLessEqual(wide, window)
                        if files:
                            self.assertEqual(self.shown_columns(), ["#", "Name", "Status"])
                            row = self.driver.find_element(By.CSS_SELECTOR, "#blocks tbody tr")
                            more = row.find_element(By.CLASS_NAME, "more")
                            self.assertFalse(more.is_displayed())
                            row.click()
                            self.assertTrue(more.is_displayed())
                            self.assertIn("Length: ", more.text)
                            wide, window = self.fits()
                            self.assertLessEqual(wide, window)
                        save_shot(self.driver, f"page-{width}-{what}.png")
            self.driver.set_window_size(1280, 1000)
            self.setUp()
            self.choose(*takes)
            self.wait_done()
            self.assertEqual(len(self.shown_columns()), 7)
            save_shot(self.driver, "page-1280.png")
        finally:
            self.driver.set_window_size(1200, 1000)

    def shown_columns(self):
        return [th.text for th in self.driver.find_elements(By.CSS_SELECTOR, "#blocks th")
                if th.is_displayed()]

    def test_text_stays_readable_light_and_dark(self):
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                    "features": [{"name": "prefers-color-scheme", "value": scheme}]})
                try:
                    self.setUp()
                    before = self.driver.execute_script(CONTRASTS, TEXTS)
                    self.choose(os.path.join(WORK, "dropout.wav"))
                    self.wait_done()
                    after = self.driver.execute_script(CONTRASTS, TEXTS)
                    if scheme == "dark":
                        save_shot(self.driver, "page-dark.png")
                finally:
                    self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
                # The page's own luminance: near black in the dark, near white in the light.
                page = after.pop("page")
                before.pop("page")
                self.assertTrue(page < 0.05 if scheme == "dark" else page > 0.8, page)
                self.assertEqual(set(after), set(TEXTS))
                for selector, contrast in {**before, **after}.items():
                    self.assertGreaterEqual(contrast, LEAST_CONTRAST, selector)

    def test_opened_as_a_file_it_says_how_to_serve_it(self):
        self.driver.get("file://" + os.path.join(PAGE, "index.html"))
        note = self.driver.find_element(By.ID, "served-note")
        self.assertTrue(note.is_displayed())
        self.assertIn("python3 -m http.server", note.text)
        self.assertFalse(self.driver.find_element(By.ID, "record").is_enabled())
        self.assertFalse(self.driver.find_element(By.ID, "choose").is_enabled())
        # Served, the line is gone.
        self.setUp()
        self.assertFalse(self.driver.find_element(By.ID, "served-note").is_displayed())

    def test_before_any_file_every_area_says_what_it_is_for(self):
        # No empty boxes: what is shown has words in it, and what has none yet is hidden.
        for id in ("drop", "status", "results-empty"):
            self.assertTrue(self.driver.find_element(By.ID, id).text.strip(), id)
        for id in ("picture", "blocks", "downloads", "work-progress", "takes", "tape-controls"):
            self.assertFalse(self.driver.find_element(By.ID, id).is_displayed(), id)

    def test_play_without_a_sound_card_says_so(self):
        # The two ways a browser shows it has no sound card: resuming never ends, or a clock
        # that stands still.
        contexts = {
            "never resumes": "resume() { return new Promise(() => {}); }",
            "stands still": "resume() { this.state = 'running'; return Promise.resolve(); }"}
        for how, resume in contexts.items():
            with self.subTest(how):
                self.setUp()
                self.choose(os.path.join(WORK, "tape.m5"))
                self.wait_done()
                WebDriverWait(self.driver, 60).until(
                    lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate"))
                self.driver.execute_script(
                    "window.AudioContext = class { constructor() { this.state = 'suspended';"
                    " this.currentTime = 0; this.sampleRate = 48000; } " + resume +
                    " close() { return Promise.resolve(); } };")
                self.driver.find_element(By.ID, "play").click()
                state, text = self.wait_state(30)
                self.assertEqual(state, "failed")
                self.assertTrue(text.startswith("Cannot play: no sound card answers"), text)

    def test_downloads_are_named_after_the_tape_or_the_recording(self):
        tape = os.path.join(WORK, "game.m5")
        shutil.copy(os.path.join(WORK, "tape.m5"), tape)
        self.choose(tape)
        self.wait_done()
        WebDriverWait(self.driver, 60).until(
            lambda d: d.find_element(By.ID, "download-wav").get_attribute("data-rate") == "44100")
        self.assertEqual(self.driver.find_element(By.ID, "download-wav").get_attribute("download"),
                         "game-44100.wav")
        self.setUp()
        self.choose(os.path.join(WORK, "dropout.wav"))
        self.wait_done()
        for id, name in (("download-m5", "dropout.m5"), ("download-cas", "dropout.cas"),
                         ("download-report", "dropout.json"),
                         ("download-labels", "dropout.txt")):
            self.assertEqual(self.driver.find_element(By.ID, id).get_attribute("download"), name)


def save_shot(driver, name):
    """The whole page as a PNG in TALLOWIN_PAGE_SHOTS, when that names a folder."""
    folder = os.environ.get("TALLOWIN_PAGE_SHOTS")
    if not folder:
        return
    # A screen as tall as the page, as wide as the window's: the whole of it, as laid out here.
    width, height = driver.execute_script(
        "return [innerWidth, document.documentElement.scrollHeight]")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
    try:
        shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    with open(os.path.join(folder, name), "wb") as f:
        f.write(base64.b64decode(shot["data"]))


def recorded_seconds(status):
    """The seconds a status "Recording: 2.1 s." says were recorded, 0 for any other status."""
    words = status.split()
    return float(words[1]) if len(words) > 1 and words[0] == "Recording:" else 0


class RecordTest(PageTest):
    capture = None  # set in main: the test recording the fake microphone plays
    capture_seconds = 0  # and how long it plays

    def test_recording_from_the_sound_card_decodes_while_it_plays(self):
        self.driver.find_element(By.ID, "record").click()
        # The fake device plays in real time; a loaded machine's page may lag it well behind.
        WebDriverWait(self.driver, 120).until(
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
            f.write(self.download("download-take-1"))
        # The raw recording kept decodes in the program to the tape the page made of it.
        self.assertEqual(native_decode([raw]), page)

    def record_take(self):
        """Records all the fake microphone plays (a little longer) and stops: the status then."""
        self.driver.find_element(By.ID, "record").click()
        status = self.driver.find_element(By.ID, "status")
        # Real time for the fake device, and a loaded machine's page may lag it well behind.
        WebDriverWait(self.driver, 120).until(
            lambda d: recorded_seconds(status.text) > RecordTest.capture_seconds + 0.5)
        self.driver.find_element(By.ID, "stop").click()
        return self.wait_done()

    def take_seconds(self, number):
        link = self.driver.find_element(By.ID, f"download-take-{number}")
        item = link.find_element(By.XPATH, "..")
        return float(item.get_attribute("data-seconds"))

    def test_every_take_is_kept_and_the_takes_merge(self):
        # Each Record adds a take with its own download, kept through the next Record; merged,
        # the takes give the tape the program gives for the two WAVs.
        raws = []
        for number in (1, 2):
            self.record_take()
            # "Done in" counts the decoding, not the seconds the tape played.
            self.assertLess(float(self.driver.find_element(By.ID, "status")
                                  .get_attribute("data-seconds")), self.take_seconds(number) / 2)
            page = self.download("download-m5")
            raws.append(os.path.join(WORK, f"take-{number}.wav"))
            with open(raws[-1], "wb") as f:
                f.write(self.download(f"download-take-{number}"))
            self.assertEqual(native_decode([raws[-1]]), page)
        self.assertEqual(self.download("download-take-1"), open(raws[0], "rb").read())
        # Every text the status shows from now on: a merge done within the driver's poll shows
        # its "Decoding" only for a moment.
        self.driver.execute_script("""
            window.statusTexts = [];
            const status = document.getElementById('status');
            new MutationObserver(() => window.statusTexts.push(status.textContent))
              .observe(status, { childList: true, characterData: true, subtree: true });""")
        self.driver.find_element(By.ID, "merge-takes").click()
        WebDriverWait(self.driver, 10).until(
            lambda d: "Decoding 2 takes..." in d.execute_script("return window.statusTexts"))
        self.wait_done()
        self.assertEqual(self.download("download-m5"), native_decode(raws))
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#take-list li")), 2)
        # Removed, a take goes with its download; one take left has nothing to merge with.
        self.driver.find_element(By.CSS_SELECTOR, "[aria-label='Remove take 1']").click()
        self.assertEqual(self.driver.find_elements(By.ID, "download-take-1"), [])
        self.assertEqual(self.download("download-take-2"), open(raws[1], "rb").read())
        self.assertFalse(self.driver.find_element(By.ID, "merge-takes").is_enabled())

    def reload_asks(self):
        """Whether the page asks the browser to ask before a real reload, which then happens.

        Headless Chromium shows the driver no prompt before unloading (it goes on as if
        accepted), so what is read is the page's answer to the browser's own beforeunload
        event: cancelled is what makes a browser ask."""
        self.driver.execute_script(
            "sessionStorage.removeItem('asked');"
            "window.addEventListener('beforeunload', (e) => {"
            "  sessionStorage.asked = String(e.defaultPrevented); });")
        self.driver.refresh()
        asked = self.driver.execute_script("return sessionStorage.asked")
        self.assertIn(asked, ("true", "false"), "no beforeunload came")
        return asked == "true"

    def test_leaving_asks_first_while_a_recording_or_a_take_would_be_lost(self):
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": WORK})
        self.assertFalse(self.reload_asks(), "nothing to lose")
        self.driver.find_element(By.ID, "record").click()
        WebDriverWait(self.driver, 30).until(
            lambda d: d.find_element(By.ID, "status").text.startswith("Recording"))
        self.assertTrue(self.reload_asks(), "while recording")
        self.record_take()
        self.record_take()
        self.assertTrue(self.reload_asks(), "two takes not downloaded")
        self.record_take()
        self.record_take()
        self.driver.find_element(By.ID, "download-take-1").click()
        self.driver.find_element(By.CSS_SELECTOR, "[aria-label='Remove take 2']").click()
        self.assertFalse(self.reload_asks(), "one take downloaded, the other removed")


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
        make_sample_codings()
        RecordTest.capture = os.path.join(WORK, "ours-48000.wav")
        with wave.open(RecordTest.capture) as capture:
            RecordTest.capture_seconds = capture.getnframes() / capture.getframerate()
        names = sys.argv[3:]
        loader = unittest.defaultTestLoader
        suite = (loader.loadTestsFromNames(names, sys.modules[__name__]) if names else
                 unittest.TestSuite(loader.loadTestsFromTestCase(c)
                                    for c in (DecodeTest, TapeTest, AccessTest, RecordTest,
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
