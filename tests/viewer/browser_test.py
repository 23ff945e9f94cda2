"""The motion viewer's page in a real browser: headless Chromium with
software WebGL (SwiftShader). The page comes from the tool (BIPEDKIN_TOOL);
what the page did is read from its DOM (--dump-dom: the state shown, whether
it is drawn, the errors and warnings it recorded) and from screenshots,
compared pixel by pixel. Exits with status 77 (skipped) without Chromium.
With BIPEDKIN_VIEWER_SHOTS set to a folder, the screenshots are kept there
(docs/viewer-motion-t0.25.png and -t0.75.png are two of them).

    browser_test.py [unittest arguments]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from png import read_png  # noqa: E402

CHROMIUM = os.environ.get("BIPEDKIN_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
TOOL = os.environ.get("BIPEDKIN_TOOL", "")
WIDTH, HEIGHT = 640, 400
LEFT, RIGHT = (0x1F, 0x5F, 0xBF), (0xD0, 0x40, 0x2B)  # the legs' colours in the page

# The motion: 101 states 0.01 s apart; the left hip flexes and extends
# (q10 = 0.8 sin(2 pi t)) while the right leg holds still, so that the left
# leg is forward at t = 0.25 and back at t = 0.75. State 31 (t = 0.30) has
# a coordinate that is not a number.
STATES = 101
NOT_FINITE = 30


def motion(not_finite):
    import math

    lines = []
    for k in range(STATES):
        x = [0.0] * 44
        x[9] = 0.8 * math.sin(2 * math.pi * k / 100)
        x[10] = 0.4
        if not_finite and k == NOT_FINITE:
            x[9] = float("nan")
        lines.append(" ".join(repr(v) for v in x))
    return "\n".join(lines) + "\n"


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="bipedkin_viewer_")
        cls.pages = {}
        for name, not_finite in (("motion", False), ("gap", True)):
            states = os.path.join(cls.dir, name + ".txt")
            with open(states, "w") as f:
                f.write(motion(not_finite))
            page = os.path.join(cls.dir, name + ".html")
            r = subprocess.run([TOOL, "view", "@" + states, "-o", page], capture_output=True, text=True, timeout=60)
            assert r.returncode == 0, r.stderr
            cls.pages[name] = page

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def chromium(self, page, time, *mode):
        """Chromium's output for page opened at #t=time, given its own profile."""
        profile = tempfile.mkdtemp(dir=self.dir)
        args = [CHROMIUM, "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-gpu-sandbox", "--no-first-run", "--user-data-dir=" + profile,
                f"--window-size={WIDTH},{HEIGHT}", "--hide-scrollbars", "--virtual-time-budget=3000", *mode,
                f"file://{page}#t={time}"]
        r = subprocess.run(args, capture_output=True, text=True, timeout=180, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        return r.stdout

    def dom(self, page, time):
        """The attributes the page sets: the root's data-problems, the body's
        data-state and data-drawn, and the text of #hidden and #problems."""
        html = self.chromium(page, time, "--dump-dom")
        found = {}
        for key in ("data-problems", "data-state", "data-drawn"):
            at = html.find(key + '="')
            found[key] = html[at + len(key) + 2:html.find('"', at + len(key) + 2)] if at >= 0 else None
        for element in ("hidden", "problems"):
            start = html.find(">", html.find(f'id="{element}"')) + 1
            found[element] = html[start:html.find("</", start)]
        return found

    def screenshot(self, page, time):
        """The pixels of page at #t=time, the scene alone (its legend shows
        the legs' colours), as a set of (x, y) for each leg's colour."""
        path = os.path.join(self.dir, f"shot_{os.path.basename(page)}_{time}.png")
        self.chromium(page, time + "&panels=off", "--screenshot=" + path)
        keep = os.environ.get("BIPEDKIN_VIEWER_SHOTS")  # a folder to keep the pictures in, for the docs
        if keep:
            shutil.copyfile(path, os.path.join(keep, f"viewer-{os.path.splitext(os.path.basename(page))[0]}-t{time}.png"))
        width, height, channels, rows = read_png(path)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        masks = {LEFT: set(), RIGHT: set()}
        for y, row in enumerate(rows):
            for x in range(width):
                pixel = row[x * channels:x * channels + 3]
                for colour, mask in masks.items():
                    if sum(abs(a - b) for a, b in zip(pixel, colour)) < 60:
                        mask.add((x, y))
        return masks[LEFT], masks[RIGHT]

    def test_opens_at_the_time_in_its_address_without_errors(self):
        # (#t=, the state shown: the nearest, 1-based, within the motion)
        for time, state in (("0", 1), ("0.5", 51), ("0.504", 51), ("0.996", 101), ("99", 101), ("1e-1", 11)):
            with self.subTest(time=time):
                found = self.dom(self.pages["motion"], time)
                self.assertEqual(found["data-problems"], "0", found["problems"])
                self.assertEqual(found["data-state"], str(state))
                self.assertEqual(found["data-drawn"], "1")

    def test_draws_both_legs_and_moves_the_one_that_moves(self):
        forward_left, forward_right = self.screenshot(self.pages["motion"], "0.25")
        back_left, back_right = self.screenshot(self.pages["motion"], "0.75")
        for mask in (forward_left, forward_right, back_left, back_right):
            self.assertGreater(len(mask), 50, "a leg's colour is missing from the picture")
        moved_left = len(forward_left ^ back_left)
        moved_right = len(forward_right ^ back_right)
        self.assertGreater(moved_left, 100, "the left leg did not move between t = 0.25 and t = 0.75")
        self.assertGreater(moved_left, 4 * moved_right, "the right leg, which holds still, moved as much")

    def test_does_not_draw_a_state_that_is_not_finite(self):
        time = f"{NOT_FINITE / 100:.2f}"
        found = self.dom(self.pages["gap"], time)
        self.assertEqual(found["data-problems"], "0", found["problems"])
        self.assertEqual((found["data-state"], found["data-drawn"]), (str(NOT_FINITE + 1), "0"))
        self.assertIn("not finite", found["hidden"])
        left, right = self.screenshot(self.pages["gap"], time)
        self.assertLess(len(left) + len(right), 10, "legs drawn at a state that is not finite")
        # The states around it are drawn.
        left, right = self.screenshot(self.pages["gap"], f"{(NOT_FINITE + 1) / 100:.2f}")
        self.assertGreater(min(len(left), len(right)), 50)


if __name__ == "__main__":
    if not CHROMIUM:
        print("chromium not found (Debian package chromium): the viewer's browser tests are skipped")
        sys.exit(77)
    if not os.path.isfile(TOOL):
        sys.exit("BIPEDKIN_TOOL must name the built bipedkin tool")
    unittest.main()
