#!/usr/bin/python3
"""The page in headless Firefox, through its test hooks, against the native program.

    firefox_test.py PAGE_DIR TALLOWIN [test names...]

The same checks as page_test.py makes in Chromium, where the two browsers differ: the page's
own WAV, W64 and AIFF reader, its decoders of FLAC, MP3, Ogg and Opus, takes merged, a
tape's WAVE, Play, Record and Firefox's own capture. Firefox is driven through Marionette
(marionette.py), since Debian has no geckodriver. Fails, naming the package, when a tool it
runs is missing (test_tools.py), and when there is no page (`make web` builds it).
"""

import array
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import marionette  # noqa: E402
import page_test as page  # noqa: E402  the server, the program's outputs and the fixtures
from test_tools import MissingTool, require  # noqa: E402

# Seconds a decode, a tape or a WAVE may take in the page before the test gives up.
WORK_SECONDS = 120
SCRIPT_SECONDS = 120
# The blocks of tape.m5, which every test recording holds.
TAPE_BLOCKS = 4


class FirefoxPageTest(unittest.TestCase):
    preferences = {}

    @classmethod
    def setUpClass(cls):
        cls.server = page.Server(page.PAGE)
        log = os.path.join(page.WORK, f"firefox-{cls.__name__}.log")
        cls.browser = marionette.Firefox(cls.preferences, log)
        cls.browser.timeouts(SCRIPT_SECONDS)
        cls.browser.window_size(1200, 1000)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.browser.navigate(self.server.url)

    def choose(self, *paths):
        self.browser.find("#files").send_keys("\n".join(paths))

    def state(self):
        status = self.browser.find("#status")
        return status.attribute("data-state"), status.text()

    def wait_state(self, timeout=WORK_SECONDS):
        return self.browser.wait(lambda: (s := self.state())[0] in ("done", "failed") and s,
                                 timeout, "the page to be done or to fail")

    def wait_done(self, timeout=WORK_SECONDS):
        state, text = self.wait_state(timeout)
        self.assertEqual(state, "done", text)
        return text

    def download(self, link_id):
        """The bytes a download link holds, read inside the page."""
        data = self.browser.async_script(page.FETCH_LINK, link_id)
        self.assertIsNotNone(data, f"#{link_id} holds nothing")
        self.assertFalse(data.startswith("error: "), data)
        return base64.b64decode(data)

    def statuses(self):
        return [row.attribute("data-status")
                for row in self.browser.find_all("#blocks tr[data-status]")]

    def value(self, css):
        return str(self.browser.find(css).property("value"))

    def set_field(self, css, text):
        field = self.browser.find(css)
        field.clear()
        field.send_keys(text)
        self.browser.script(
            "document.querySelector(arguments[0]).dispatchEvent(new Event('change'))", css)


def native_tape(name):
    with open(os.path.join(page.WORK, name), "rb") as f:
        return f.read()


class DecodeTest(FirefoxPageTest):
    def test_recordings_decode_as_the_program_decodes_them(self):
        # Every WAV, W64 and AIFF the test recordings hold, read by the page's own reader: the tape
        # the program writes, or the failure it ends in.
        names = [n for n in sorted(os.listdir(page.WORK))
                 if n.endswith((".wav", ".w64", ".aiff", ".aifc"))
                 and not n.startswith(("none-", "silence", "noise", "music", "sweep"))]
        self.assertGreater(len(names), 20)
        for name in names:
            with self.subTest(name):
                path = os.path.join(page.WORK, name)
                self.setUp()
                self.choose(path)
                state, text = self.wait_state()
                native = page.run("decode", path, "-o",
                                  os.path.join(tempfile.mkdtemp(dir=page.WORK), "t.m5"),
                                  check=False)
                verdict = self.browser.find("#status").attribute("data-verdict")
                if native.returncode == 1:
                    self.assertEqual((state, verdict), ("failed", "failed"), text)
                    continue
                self.assertEqual(state, "done", text)
                # The program's verdict and its summary line.
                self.assertEqual(verdict, "whole" if native.returncode == 0 else "incomplete")
                self.assertIn(f". {native.stdout.decode().splitlines()[-1]}.", text)
                self.assertEqual(self.download("download-m5"), page.native_decode([path]))

    def test_a_lost_block_is_not_whole(self):
        # Every block read is good, but one block's signal could not be read: incomplete, in the
        # program's words, and not in green.
        master = os.path.join(page.WORK, "ours-44100.wav")
        path = page.lost_leader(master, os.path.join(page.WORK, "firefox-lost.wav"), 0.49, 0.25)
        self.choose(path)
        text = self.wait_done()
        native = page.run("decode", path, "-o",
                          os.path.join(tempfile.mkdtemp(dir=page.WORK), "t.m5"), check=False)
        self.assertEqual(native.returncode, 3, native.stderr)
        summary = native.stdout.decode().splitlines()[-1]
        self.assertIn("of signal unread", summary)
        self.assertIn(f". {summary}.", text)
        self.assertEqual(self.browser.find("#status").attribute("data-verdict"), "incomplete")
        colour = self.browser.script(
            "return getComputedStyle(document.getElementById('status')).color")
        self.assertNotEqual(colour, "rgb(27, 110, 42)")  # the green of a whole tape
        if os.environ.get("TALLOWIN_SCREENSHOT"):
            with open(os.environ["TALLOWIN_SCREENSHOT"], "wb") as shot:
                shot.write(self.browser.screenshot())

    def test_a_recording_of_many_slices_decodes_as_the_program_decodes_it(self):
        # About a minute of stereo, read in several slices side by side: handed over in any
        # other order than the file's, the blocks or their times would differ.
        path = os.path.join(page.WORK, "many-slices.wav")
        subprocess.run(["sox", *[os.path.join(page.WORK, "stereo.wav")] * 20, path], check=True)
        self.choose(path)
        self.wait_done()
        tape, report, labels = page.native_outputs([path])
        self.assertEqual(len(report["blocks"]), 20 * TAPE_BLOCKS)
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(page.without_paths(json.loads(self.download("download-report"))),
                         page.without_paths(report))
        self.assertEqual(self.download("download-labels").decode(), labels)

    def test_bad_blocks_are_listed_reported_and_pictured(self):
        path = os.path.join(page.WORK, "dropout.wav")
        self.choose(path)
        self.wait_done()
        statuses = self.statuses()
        self.assertIn("good", statuses)
        self.assertTrue(set(statuses) - {"good"}, statuses)
        tape, report, labels = page.native_outputs([path])
        self.assertEqual(len(statuses), len(report["blocks"]))
        self.assertEqual(statuses, [block["status"] for block in report["blocks"]])
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(self.download("download-cas"), page.native_decode([path], ".cas"))
        page_report = json.loads(self.download("download-report"))
        self.assertEqual(page_report["recording"]["file"], "dropout.wav")
        self.assertEqual(page.without_paths(page_report), page.without_paths(report))
        self.assertEqual(self.download("download-labels").decode(), labels)
        # The picture is drawn: some of the canvas is coloured by the blocks' statuses.
        painted = self.browser.script("""
            const canvas = document.getElementById('picture');
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, 12).data;
            let painted = 0;
            for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted += 1;
            return painted;""")
        self.assertGreater(painted, 0)
        with open(os.path.join(page.WORK, "firefox-bad-blocks.png"), "wb") as f:
            f.write(self.browser.screenshot())

    def test_two_takes_merge_as_the_program_merges_them(self):
        takes = [os.path.join(page.WORK, n) for n in ("dropout.wav", "ours-48000.wav")]
        self.choose(*takes)
        self.wait_done()
        tape, report, labels = page.native_outputs(takes)
        self.assertEqual(len(report["takes"]), 2)
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(page.without_paths(json.loads(self.download("download-report"))),
                         page.without_paths(report))
        self.assertEqual(self.download("download-labels").decode(), labels)
        self.assertEqual(self.statuses(), ["good"] * TAPE_BLOCKS)

    def test_takes_dropped_on_the_page_merge_as_chosen_ones_do(self):
        # What a drop carries, a DataTransfer of files, made from an input of the test's own.
        takes = [os.path.join(page.WORK, n) for n in ("dropout.wav", "ours-48000.wav")]
        self.browser.script("""
            const input = Object.assign(document.createElement('input'),
                                        { type: 'file', multiple: true, id: 'test-drop' });
            input.hidden = true;
            document.body.append(input);""")
        self.browser.find("#test-drop").send_keys("\n".join(takes))
        self.browser.script("""
            const transfer = new DataTransfer();
            for (const file of document.getElementById('test-drop').files) transfer.items.add(file);
            for (const type of ['dragover', 'drop']) {
              document.body.dispatchEvent(
                new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }""")
        self.wait_done()
        self.assertFalse(self.browser.script(
            "return document.getElementById('drop').classList.contains('over')"))
        tape, report, _ = page.native_outputs(takes)
        self.assertEqual(self.download("download-m5"), tape)
        self.assertEqual(page.without_paths(json.loads(self.download("download-report"))),
                         page.without_paths(report))

    def test_companded_adpcm_and_w64_read_as_the_program_reads_them(self):
        for name in page.COMPANDED_ADPCM_W64:
            with self.subTest(name):
                path = os.path.join(page.WORK, name)
                self.setUp()
                self.choose(path)
                self.wait_done()
                tape, report, labels = page.native_outputs([path])
                self.assertEqual(self.download("download-m5"), tape)
                self.assertEqual(page.without_paths(json.loads(self.download("download-report"))),
                                 page.without_paths(report))

    def test_compressed_recordings_give_the_tape(self):
        # FLAC, MP3, Ogg Vorbis and Opus: decoded by the page's own decoders in its worker, as in
        # Chromium: the blocks read good and the tape is the one recorded.
        master = os.path.join(page.WORK, "ours-44100.wav")
        made = {"stereo-24.flac": None,
                "tape.mp3": ["lame", "--quiet", "-b", "192", master],
                "tape.ogg": ["oggenc", "--quiet", "-q", "6", master, "-o"],
                "tape.opus": ["opusenc", "--quiet", "--bitrate", "160", master]}
        tape = native_tape("tape.m5")
        for name, command in made.items():
            with self.subTest(name):
                path = os.path.join(page.WORK, name)
                if command and not os.path.exists(path):
                    subprocess.run(command + [path], check=True)
                self.setUp()
                self.choose(path)
                self.wait_done()
                self.assertEqual(self.statuses(), ["good"] * TAPE_BLOCKS)
                self.assertEqual(self.download("download-m5"), tape)

    def test_what_is_no_recording_fails_with_one_line(self):
        page.check_no_recording_fails_with_one_line(self)

    def test_cancel_stops_the_work_and_the_page_goes_on(self):
        long = os.path.join(page.WORK, "long-firefox.wav")
        subprocess.run(["sox", *[os.path.join(page.WORK, "stereo.wav")] * 400, long], check=True)
        # Pressed by the page itself as soon as the work has begun, whatever the machine's speed.
        self.browser.script(page.CANCEL_ONCE_BEGUN)
        self.choose(long)
        self.assertEqual(self.wait_state(10), ("failed", "Cancelled."))
        self.assertIsNone(self.browser.find("#download-m5").attribute("href"))
        os.remove(long)
        self.choose(os.path.join(page.WORK, "ours-22050.wav"))
        self.wait_done()
        self.assertEqual(self.download("download-m5"), native_tape("tape.m5"))

    def test_the_page_asks_only_its_own_host(self):
        self.choose(os.path.join(page.WORK, "stereo.wav"))
        self.wait_done()
        urls = self.browser.script(
            "return performance.getEntriesByType('resource').map((e) => e.name)")
        for url in urls:
            self.assertTrue(url.startswith(self.server.url) or url.startswith("blob:"), url)
        # What the server was asked for, since the first test: the page's own files only.
        self.assertIn("/tallowin.wasm", page.QuietHandler.requests)
        for path in page.QuietHandler.requests:
            served = os.path.join(page.PAGE, path.lstrip("/") or "index.html")
            self.assertTrue(os.path.isfile(served), path)


class TapeTest(FirefoxPageTest):
    def test_wave_at_the_chosen_rate_is_what_encode_writes(self):
        tape = os.path.join(page.WORK, "tape.m5")
        self.choose(tape)
        self.wait_done()
        self.assertEqual(self.statuses(), ["good"] * TAPE_BLOCKS)
        self.assertIn("TESTTAPE", self.browser.find("#blocks").text())
        link = self.browser.find("#download-wav")
        for rate in ("44100", "22050", "48000", "11025"):
            with self.subTest(rate):
                self.set_field("#rate", rate)
                self.browser.wait(lambda: link.attribute("data-rate") == rate, 60,
                                  f"the WAVE at {rate}")
                out = os.path.join(page.WORK, f"firefox-encoded-{rate}.wav")
                page.run("encode", tape, "-o", out, "--rate", rate)
                with open(out, "rb") as f:
                    self.assertEqual(self.download("download-wav"), f.read())

    def test_the_rate_field_refuses_what_encode_refuses(self):
        # Before any work, in encode's words: too low without force, too high, not a number;
        # forced, a low rate is written as encode --force writes it.
        tape = os.path.join(page.WORK, "tape.m5")
        self.choose(tape)
        self.wait_done()
        link = self.browser.find("#download-wav")
        for rate in ("1000", "0", "613566757", "44100x"):
            with self.subTest(rate):
                self.set_field("#rate", rate)
                state, text = self.wait_state()
                native = page.run("encode", tape, "-o", os.path.join(page.WORK, "refused.wav"),
                                  "--rate", rate, check=False)
                self.assertEqual(native.returncode, 2)
                words = native.stderr.decode().split("--rate: ", 1)[1]
                words = words.split("; give --force")[0].split(" (see ")[0]
                self.assertEqual(state, "failed", text)
                self.assertIn(words, text)
                self.assertIsNone(link.attribute("href"))
        self.browser.find("#rate-force").click()
        self.set_field("#rate", "1000")
        self.browser.wait(lambda: link.attribute("data-rate") == "1000", 60, "the WAVE at 1000")
        out = os.path.join(page.WORK, "firefox-encoded-forced.wav")
        page.run("encode", tape, "-o", out, "--rate", "1000", "--force")
        with open(out, "rb") as f:
            self.assertEqual(self.download("download-wav"), f.read())

    def test_cas_is_listed_and_written_as_encode_writes_it(self):
        cas = os.path.join(page.WORK, "firefox-converted.cas")
        page.run("convert", os.path.join(page.WORK, "tape.m5"), cas)
        self.choose(cas)
        self.assertIn("(.cas)", self.wait_done())
        self.assertIn("TESTTAPE", self.browser.find("#blocks").text())
        # The header's fields as info shows them, file type in hex.
        info = page.run("info", cas).stdout.decode()
        header = info[info.index("file type"):].splitlines()[0]
        self.assertIn(" ".join(header.split()), " ".join(self.browser.find("#blocks").text().split()))
        link = self.browser.find("#download-wav")
        self.browser.wait(lambda: link.attribute("data-rate") == "44100", 60, "the WAVE")
        out = os.path.join(page.WORK, "firefox-encoded-cas.wav")
        page.run("encode", cas, "-o", out)
        with open(out, "rb") as f:
            self.assertEqual(self.download("download-wav"), f.read())


class PlayTest(FirefoxPageTest):
    # No sound card on a test machine: Firefox's own mock audio device stands in for one, and
    # runs in real time as a card would.
    preferences = {"media.cubeb.force_mock_context": True}

    def play_from(self, block):
        self.set_field("#play-from", str(block))
        self.browser.find("#play").click()

    def wait_progress(self, value, timeout=30):
        self.browser.wait(lambda: self.value("#progress") == str(value), timeout,
                          f"{value} blocks played")

    def test_play_advances_through_the_blocks_pauses_and_stops(self):
        self.choose(os.path.join(page.WORK, "tape.m5"))
        self.wait_done()
        self.play_from(3)
        self.wait_progress(3)
        self.wait_progress(4)
        self.assertEqual(self.wait_done(30), "Played to the end of the tape.")
        # Paused, it stands still; resumed, it plays to the end.
        self.play_from(1)
        self.wait_progress(1)
        self.browser.find("#pause").click()
        self.browser.wait(lambda: self.state() == ("working", "Paused."), 5, "the pause")
        held = self.value("#progress")
        time.sleep(2)
        self.assertEqual(self.value("#progress"), held)
        self.browser.find("#pause").click()
        self.wait_done(30)
        self.assertEqual(self.value("#progress"), str(TAPE_BLOCKS))
        # Played again from the start and stopped on the way.
        self.play_from(1)
        self.wait_progress(1)
        self.browser.find("#stop").click()
        self.assertEqual(self.wait_done(10), "Stopped at block 2.")
        self.assertEqual(self.value("#progress"), "1")


class NoSoundCardTest(FirefoxPageTest):
    # No sound card and no mock device: Firefox's AudioContext never starts, and Play says so.
    def test_play_without_a_sound_card_says_so(self):
        self.choose(os.path.join(page.WORK, "tape.m5"))
        self.wait_done()
        self.browser.find("#play").click()
        self.browser.wait(lambda: self.state()[1].startswith("Starting"), 10, "Play to begin")
        state, text = self.wait_state(30)
        self.assertEqual(state, "failed")
        self.assertTrue(text.startswith("Cannot play: no sound card answers"), text)


# The microphone: a stream that plays a test recording, made on the page with Web Audio and handed
# out by getUserMedia in place of the sound card's input (Firefox's own fake device only makes a
# tone). What the page asked for is kept, to check that every "improvement" was turned off.
PLAYING_MICROPHONE = """
    const [wave, done] = arguments;
    const bytes = Uint8Array.from(atob(wave), (c) => c.charCodeAt(0));
    const context = new AudioContext();
    context.decodeAudioData(bytes.buffer).then((audio) => {
      navigator.mediaDevices.getUserMedia = async (constraints) => {
        window.askedFor = constraints;
        const source = context.createBufferSource();
        source.buffer = audio;
        const out = context.createMediaStreamDestination();
        source.connect(out);
        await context.resume();
        source.start();
        return out.stream;
      };
      done(audio.sampleRate);
    }, (error) => done(String(error)));"""


class RecordTest(FirefoxPageTest):
    preferences = {"media.cubeb.force_mock_context": True}

    def test_recording_from_the_sound_card_decodes_while_it_plays(self):
        with open(os.path.join(page.WORK, "ours-44100.wav"), "rb") as f:
            wave = base64.b64encode(f.read()).decode()
        self.assertEqual(self.browser.async_script(PLAYING_MICROPHONE, wave), 44100)
        self.browser.find("#record").click()
        self.browser.wait(lambda: len(self.statuses()) >= TAPE_BLOCKS, 30,
                          "every block read while recording")
        self.assertEqual(self.browser.script("return window.askedFor"),
                         {"audio": {"echoCancellation": False, "noiseSuppression": False,
                                    "autoGainControl": False}})
        self.browser.find("#stop").click()
        self.wait_done()
        self.assertEqual(self.statuses(), ["good"] * TAPE_BLOCKS)
        page_tape = self.download("download-m5")
        self.assertEqual(page_tape, native_tape("tape.m5"))
        raw = os.path.join(page.WORK, "firefox-recorded.wav")
        with open(raw, "wb") as f:
            f.write(self.download("download-take-1"))
        # The raw recording kept decodes in the program to the tape the page made of it.
        self.assertEqual(page.native_decode([raw]), page_tape)


def recorded_seconds(status):
    """The seconds a status "Recording: 2.1 s." says were recorded, 0 for any other status."""
    words = status.split()
    return float(words[1]) if len(words) > 1 and words[0] == "Recording:" else 0


class FakeMicrophoneTest(FirefoxPageTest):
    # Firefox's own capture path, from its fake device, which makes a tone and no tape.
    preferences = {"media.cubeb.force_mock_context": True, "media.navigator.streams.fake": True}

    def test_what_the_fake_device_gives_is_kept_and_fails_as_the_program_fails(self):
        self.browser.find("#record").click()
        status = self.browser.find("#status")
        # The status rounds to a tenth: "2.0" may be 1.95 s, so wait for more than 2 s.
        self.browser.wait(lambda: recorded_seconds(status.text()) > 2.05, 30, "2 s recorded")
        self.browser.find("#stop").click()
        state, text = self.wait_state()
        self.assertEqual(state, "failed")
        # Saved under the name the page gives it, which its message quotes.
        raw = os.path.join(page.WORK,
                           self.browser.find("#download-take-1").attribute("download"))
        with open(raw, "wb") as f:
            f.write(self.download("download-take-1"))
        with wave.open(raw) as recording:
            self.assertEqual(recording.getsampwidth(), 2)
            self.assertGreaterEqual(recording.getnframes(), 2 * recording.getframerate())
            samples = array.array("h", recording.readframes(recording.getnframes()))
        self.assertGreater(max(map(abs, samples)), 1000, "the device's tone is in the recording")
        native = page.run("decode", raw, "-o", os.path.join(page.WORK, "tone.m5"), "-q",
                          check=False)
        self.assertEqual(native.returncode, 1)
        self.assertEqual(text, native.stderr.decode().strip().replace("tallowin: ", "", 1)
                         .replace(raw, os.path.basename(raw)))


class RefusedMicrophoneTest(FirefoxPageTest):
    preferences = {"media.navigator.permission.disabled": False,
                   "permissions.default.microphone": 2}

    def test_a_refused_microphone_fails_with_one_line(self):
        self.browser.find("#record").click()
        state, text = self.wait_state(30)
        self.assertEqual(state, "failed")
        self.assertTrue(text.startswith("Cannot record: the microphone was refused"), text)
        self.assertEqual(len(text.splitlines()), 1)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page.PAGE, page.TALLOWIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        marionette.FIREFOX = require("firefox-esr")
        for name in ("sox", "lame", "oggenc", "opusenc"):
            require(name)
    except MissingTool as e:
        print(f"firefox_test: {e}")
        return 1
    if not os.path.exists(os.path.join(page.PAGE, "index.html")):
        print(f"firefox_test: no page in {page.PAGE}: run `make web`")
        return 1
    page.WORK = tempfile.mkdtemp(prefix="tallowin-firefox-test-")
    started = time.monotonic()
    try:
        subprocess.run([os.path.join(page.ROOT, "scripts", "make-test-recordings"), page.WORK,
                        page.TALLOWIN], check=True, stdout=subprocess.DEVNULL)
        page.make_sample_codings()
        names = sys.argv[3:]
        loader = unittest.defaultTestLoader
        suite = (loader.loadTestsFromNames(names, sys.modules[__name__]) if names else
                 unittest.TestSuite(loader.loadTestsFromTestCase(c)
                                    for c in (DecodeTest, TapeTest, PlayTest, NoSoundCardTest,
                                              RecordTest, FakeMicrophoneTest,
                                              RefusedMicrophoneTest)))
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        shot = os.path.join(page.WORK, "firefox-bad-blocks.png")
        if os.path.exists(shot) and os.environ.get("TALLOWIN_SCREENSHOT"):
            shutil.copy(shot, os.environ["TALLOWIN_SCREENSHOT"])
        if not result.wasSuccessful():
            for log in sorted(n for n in os.listdir(page.WORK) if n.startswith("firefox-")
                              and n.endswith(".log")):
                with open(os.path.join(page.WORK, log), errors="replace") as f:
                    print(f"== {log} (last lines)\n" + "".join(f.readlines()[-30:]))
        print(f"firefox_test: {time.monotonic() - started:.1f} s")
        return 0 if result.wasSuccessful() else 1
    finally:
        shutil.rmtree(page.WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
