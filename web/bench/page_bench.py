#!/usr/bin/python3
"""Decoding speed in the page: 30 minutes of 44.1 kHz 16-bit stereo, chosen as a file in
headless Chromium, timed by the page itself from the choice to the finished table.

    page_bench.py PAGE_DIR BUILD_DIR [ROUNDS]

BUILD_DIR is a native build with make_bench_tape and tallowin (make build); needs sox.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import page_test  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    page, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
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
        server = page_test.Server(page)
        profile = tempfile.mkdtemp(dir=work)
        driver = page_test.browser(profile)
        driver.set_script_timeout(300)
        times = []
        try:
            for _ in range(rounds):
                driver.get(server.url)
                driver.find_element(By.ID, "files").send_keys(recording)
                page_test.WebDriverWait(driver, 300).until(
                    lambda d: d.find_element(By.ID, "status").get_attribute("data-state")
                    in ("done", "failed"))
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
        print(f"{seconds:.1f} s of 44.1 kHz 16-bit stereo decoded in the page in "
              f"{median:.2f} s (median of {', '.join(f'{t:.2f}' for t in times)}): "
              f"{seconds / median:.0f} times real time; the tape is {same} the one recorded")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _m5(driver, tape):
    test = page_test.PageTest()
    test.driver = driver
    with open(tape, "rb") as f:
        return test.download("download-m5") == f.read()


if __name__ == "__main__":
    sys.exit(main())
