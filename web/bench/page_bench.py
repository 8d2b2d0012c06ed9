#!/usr/bin/python3
"""Decoding speed in the page: 30 minutes of 44.1 kHz 16-bit stereo, chosen as a file in
headless Chromium, timed by the page itself from the choice to the finished table, with the
page's longest task (Chromium's 'longtask' entries) and the browser's peak memory (the sum of
its processes' resident sets, sampled), beside the program's time on the same file.

    page_bench.py PAGE_DIR BUILD_DIR [ROUNDS] [wav|flac|mp3]

BUILD_DIR is a native build with make_bench_tape and tallowin (make build); needs sox (and
lame for mp3).
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    kind = sys.argv[4] if len(sys.argv) > 4 else "wav"
    page_test.CHROMIUM = page_test.require("chromium")
    page_test.DRIVER = page_test.require("chromedriver")
    work = tempfile.mkdtemp(prefix="tallowin-page-bench-")
    try:
        tape = os.path.join(work, "tape30.m5")
        mono = os.path.join(work, "mono30.wav")
        recording = os.path.join(work, "rec30.wav")
        # The same recording as bench/compare's: a random tape of about 30 minutes on both
        # channels.
        subprocess.run([os.path.join(build, "bin", "make_bench_tape"), "256000", "2", tape],
                       check=True)
        subprocess.run([os.path.join(build, "bin", "tallowin"), "encode", tape, "-o", mono],
                       check=True)
        subprocess.run(["sox", "-q", mono, recording, "remix", "1", "1"], check=True)
        os.remove(mono)
        seconds = float(subprocess.run(["sox", "--i", "-D", recording], capture_output=True,
                                       text=True, check=True).stdout)
        if kind == "flac":
            subprocess.run(["sox", "-q", recording, recording[:-4] + ".flac"], check=True)
        elif kind == "mp3":
            subprocess.run(["lame", "--quiet", "-b", "192", recording, recording[:-4] + ".mp3"],
                           check=True)
        if kind != "wav":
            os.remove(recording)
            recording = recording[:-4] + "." + kind
        began = time.monotonic()
        subprocess.run([os.path.join(build, "bin", "tallowin"), "decode", recording, "-o",
                        os.path.join(work, "native.m5"), "-q"], check=True)
        native = time.monotonic() - began
        server = page_test.Server(page)
        profile = tempfile.mkdtemp(dir=work)
        driver = page_test.browser(profile)
        driver.set_script_timeout(300)
        times, longest, peaks = [], [], []
        try:
            for _ in range(rounds):
                driver.get(server.url)
                driver.execute_script(page_test.WATCH_PROGRESS_AND_LONG_TASKS)
                memory = _PeakMemory(profile)
                driver.find_element(By.ID, "files").send_keys(recording)
                page_test.WebDriverWait(driver, 300).until(
                    lambda d: d.find_element(By.ID, "status").get_attribute("data-state")
                    in ("done", "failed"))
                peaks.append(memory.stop())
                longest.append(max(driver.execute_script("return window.watched.longTasks"),
                                   default=0))
                status = driver.find_element(By.ID, "status")
                if status.get_attribute("data-state") != "done":
                    print(f"page_bench: {status.text}")
                    return 1
                times.append(float(status.get_attribute("data-seconds")))
            same = "identical to" if _m5(driver, tape) else "DIFFERENT from"
        finally:
            driver.quit()
            server.close()
        median = statistics.median(times)
        print(f"{seconds:.1f} s of 44.1 kHz 16-bit stereo ({kind}) decoded in the page in "
              f"{median:.2f} s (median of {', '.join(f'{t:.2f}' for t in times)}): "
              f"{seconds / median:.0f} times real time; the tape is {same} the one recorded")
        print(f"the program: {native:.2f} s; the page's longest task: {max(longest):.0f} ms; "
              f"the browser's peak memory: {max(peaks) / 2**20:.0f} MiB")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


class _PeakMemory:
    """The largest sum of the resident sets of the browser's processes (those started with
    profile), sampled from now until stop()."""

    def __init__(self, profile):
        self.profile, self.peak, self.running = profile.encode(), 0, True
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _watch(self):
        while self.running:
            total = 0
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        if self.profile not in f.read():
                            continue
                    with open(f"/proc/{pid}/statm") as f:
                        total += int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
                except OSError:
                    continue  # a process that ended meanwhile
            self.peak = max(self.peak, total)
            time.sleep(0.2)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


def _m5(driver, tape):
    test = page_test.PageTest()
    test.driver = driver
    with open(tape, "rb") as f:
        return test.download("download-m5") == f.read()


if __name__ == "__main__":
    sys.exit(main())
