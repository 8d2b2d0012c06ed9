#!/usr/bin/python3
"""The page's memory while it decodes long recordings, each in a fresh headless Chromium: the
peak resident memory (VmHWM) of the renderer process that holds the page and its workers, and,
once done, what the page's own heap, its DOM and the engine's memory hold.

    page_memory.py PAGE_DIR BUILD_DIR [RECORDING...]

RECORDING is 30 (the 30 minutes of make web-bench: make_bench_tape 256000 2 on both channels),
30+silence (the same with 60 minutes of silence after it) or 90 (the 30 minutes three times);
all three when none is given. Each decoded tape is checked against what `tallowin decode`
writes. BUILD_DIR is a native build with make_bench_tape and tallowin; needs sox.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

RECORDINGS = ("30", "30+silence", "90")
# How often the renderer's resident memory is sampled while it decodes.
SAMPLE_SECONDS = 0.05
MIB = 1 << 20


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:] or list(RECORDINGS)
    unknown = [name for name in wanted if name not in RECORDINGS]
    if unknown:
        print(f"page_memory: unknown recording {unknown[0]}; one of {', '.join(RECORDINGS)}")
        return 2
    page_test.TALLOWIN = os.path.join(build, "bin", "tallowin")
    work = tempfile.mkdtemp(prefix="tallowin-page-memory-")
    server = page_test.Server(page)
    try:
        made = _recordings(build, work, wanted)
        for name in wanted:
            if not _measure(server, work, name, made[name]):
                return 1
        return 0
    finally:
        server.close()
        shutil.rmtree(work, ignore_errors=True)


def _recordings(build, work, wanted):
    tape = os.path.join(work, "tape30.m5")
    mono = os.path.join(work, "mono30.wav")
    rec30 = os.path.join(work, "rec30.wav")
    subprocess.run([os.path.join(build, "bin", "make_bench_tape"), "256000", "2", tape],
                   check=True)
    subprocess.run([page_test.TALLOWIN, "encode", tape, "-o", mono], check=True)
    subprocess.run(["sox", "-q", mono, rec30, "remix", "1", "1"], check=True)
    os.remove(mono)
    made = {"30": rec30}
    if "30+silence" in wanted:
        made["30+silence"] = os.path.join(work, "rec30silence.wav")
        subprocess.run(["sox", "-q", rec30, made["30+silence"], "pad", "0", "3600"], check=True)
    if "90" in wanted:
        made["90"] = os.path.join(work, "rec90.wav")
        subprocess.run(["sox", "-q", rec30, rec30, rec30, made["90"]], check=True)
    return made


def _measure(server, work, name, recording):
    expected = os.path.join(work, "expected.m5")
    page_test.run("decode", recording, "-o", expected, "-q", "-f")
    profile = tempfile.mkdtemp(dir=work)
    driver = page_test.browser(profile)
    driver.set_script_timeout(300)
    try:
        driver.get(server.url)
        page_test.WebDriverWait(driver, 60).until(
            lambda d: d.execute_script("return document.readyState") == "complete")
        renderers = _renderers(driver.service.process.pid)
        peak = {"rss": 0}
        stop = threading.Event()
        sampler = threading.Thread(target=_sample, args=(renderers, peak, stop), daemon=True)
        sampler.start()
        driver.find_element(By.ID, "files").send_keys(recording)
        page_test.WebDriverWait(driver, 600, poll_frequency=0.2).until(
            lambda d: d.find_element(By.ID, "status").get_attribute("data-state")
            in ("done", "failed"))
        stop.set()
        sampler.join()
        status = driver.find_element(By.ID, "status")
        if status.get_attribute("data-state") != "done":
            print(f"page_memory: {name}: {status.text}")
            return False
        seconds = float(status.get_attribute("data-seconds"))
        rows = len(driver.find_elements(By.CSS_SELECTOR, "#blocks tr[data-status]"))
        heap = driver.execute_cdp_cmd("Runtime.getHeapUsage", {})
        dom = driver.execute_cdp_cmd("Memory.getDOMCounters", {})
        hwm = max(_status_kib(pid, "VmHWM") for pid in renderers) / 1024
        rss = max(_status_kib(pid, "VmRSS") for pid in renderers) / 1024
        test = page_test.PageTest()
        test.driver = driver
        with open(expected, "rb") as f:
            same = "identical to" if test.download("download-m5") == f.read() else "DIFFERENT from"
    finally:
        driver.quit()
    print(f"{name} min ({os.path.getsize(recording) / MIB:.0f} MiB, {rows} blocks) in "
          f"{seconds:.2f} s: renderer VmHWM {hwm:.0f} MiB (sampled peak "
          f"{peak['rss'] / 1024:.0f}, {rss:.0f} when done); page heap "
          f"{heap['usedSize'] / MIB:.1f} of {heap['totalSize'] / MIB:.1f} MiB, "
          f"{dom['nodes']} DOM nodes; the tape is {same} tallowin decode's", flush=True)
    return same == "identical to"


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            if parent == pid:
                found.append(int(entry))
    return found


def _renderers(driver_pid):
    """The renderer processes under chromedriver's browser, once the page is loaded."""
    pending, found = [driver_pid], []
    while pending:
        pid = pending.pop()
        children = _children(pid)
        pending.extend(children)
        for child in children:
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    if b"--type=renderer" in f.read():
                        found.append(child)
            except OSError:
                pass
    if not found:
        raise RuntimeError("page_memory: no renderer process found")
    return found


def _status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _sample(renderers, peak, stop):
    while not stop.is_set():
        peak["rss"] = max(peak["rss"], *(_status_kib(pid, "VmRSS") for pid in renderers))
        time.sleep(SAMPLE_SECONDS)


if __name__ == "__main__":
    sys.exit(main())
