"""The motion viewer's page, and the tool's plot of a motion's torques and
forces, in a real browser: headless Chromium with software WebGL
(SwiftShader). The pages come from the tool (BIPEDKIN_TOOL); what a page did
is read from its DOM (--dump-dom: the state shown, whether it is drawn, the
panels' text, where the base is on the screen, the errors and warnings it
recorded) and from screenshots, compared pixel by pixel. Exits with status
77 (skipped) without Chromium. With BIPEDKIN_VIEWER_SHOTS set to a folder,
the pictures are kept there (docs/viewer-*.png and docs/viewer-forces.svg
are made so).

    browser_test.py [unittest arguments]
"""

import html.parser
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
from png import read_png  # noqa: E402
import walk  # noqa: E402

CHROMIUM = os.environ.get("BIPEDKIN_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
TOOL = os.environ.get("BIPEDKIN_TOOL", "")
SHOTS = os.environ.get("BIPEDKIN_VIEWER_SHOTS")  # a folder to keep the pictures in, for the docs
WIDTH, HEIGHT = 640, 400
LEFT, RIGHT = (0x1F, 0x5F, 0xBF), (0xD0, 0x40, 0x2B)  # the legs' colours in the page
FORCE = (0x8E, 0x24, 0xAA)  # the forces' arrows

# The motion: 101 states 0.01 s apart; the left hip flexes and extends
# (q10 = 0.8 sin(2 pi t)) while the right leg holds still, so that the left
# leg is forward at t = 0.25 and back at t = 0.75. State 31 (t = 0.30) has
# a coordinate that is not a number.
STATES = 101
NOT_FINITE = 30

COORDINATES = ["base_x", "base_y", "base_z", "base_rx", "base_ry", "base_rz"] + [
    joint + "_" + side for side in "lr"
    for joint in ("mount", "hip_abduction", "hip_rotation", "hip_flexion", "knee", "shin", "ankle", "toe")]


def motion(not_finite):
    lines = []
    for k in range(STATES):
        x = [0.0] * 44
        x[9] = 0.8 * math.sin(2 * math.pi * k / 100)
        x[10] = 0.4
        if not_finite and k == NOT_FINITE:
            x[9] = float("nan")
        lines.append(" ".join(repr(v) for v in x))
    return "\n".join(lines) + "\n"


class Element(html.parser.HTMLParser):
    """The parts of a page's DOM the tests read: each element's attributes
    by id, the root's and the body's, the text inside each element with an
    id, and the rows of the numbers panel's table (its cells' text and
    titles)."""

    def __init__(self, text):
        super().__init__()
        self.attributes, self.text, self.rows, self.body, self.root = {}, {}, [], {}, {}
        self.open = []  # the ids of the elements we are in
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "html":
            self.root = attrs
        if tag == "body":
            self.body = attrs
        if tag == "tr" and "q" in self.open:
            self.rows.append([])
        if tag in ("th", "td") and "q" in self.open:
            self.rows[-1].append({"title": attrs.get("title"), "text": ""})
        if "id" in attrs:
            self.attributes[attrs["id"]] = attrs
            self.text[attrs["id"]] = ""
        if tag not in ("br", "input", "img", "meta"):
            self.open.append(attrs.get("id"))

    def handle_endtag(self, tag):
        if tag not in ("br", "input", "img", "meta") and self.open:
            self.open.pop()

    def handle_data(self, data):
        for element in self.open:
            if element is not None:
                self.text[element] += data
        if "q" in self.open and self.rows and self.rows[-1]:
            self.rows[-1][-1]["text"] += data


class Browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="bipedkin_viewer_")
        cls.pages = {}
        walk_file = os.path.join(cls.dir, "walk.csv")
        walk.write(300, walk_file)
        for name, states, args in (("motion", motion(False), []), ("gap", motion(True), []),
                                   ("thinned", motion(False), ["--max-states", "40"]),
                                   ("walk", None, ["--title", "walking-like motion"])):
            source = walk_file if states is None else os.path.join(cls.dir, name + ".txt")
            if states is not None:
                with open(source, "w") as f:
                    f.write(states)
            page = os.path.join(cls.dir, name + ".html")
            r = subprocess.run([TOOL, "view", "@" + source, "-o", page, *args], capture_output=True, text=True,
                               timeout=60)
            assert r.returncode == 0, r.stderr
            cls.pages[name] = page
        cls.walk_file = walk_file

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def chromium(self, address, *mode, size=(WIDTH, HEIGHT)):
        """Chromium's output for the address, given its own profile."""
        profile = tempfile.mkdtemp(dir=self.dir)
        args = [CHROMIUM, "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--disable-gpu-sandbox", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
                f"--window-size={size[0]},{size[1]}", "--hide-scrollbars", "--virtual-time-budget=3000", *mode,
                address]
        r = subprocess.run(args, capture_output=True, text=True, timeout=180, cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        return r.stdout

    def dom(self, page, time, options=""):
        """The page's DOM after it opened at #t=time (and the options)."""
        found = Element(self.chromium(f"file://{page}#t={time}{options}", "--dump-dom"))
        self.assertEqual(found.root.get("data-problems"), "0", found.text.get("problems"))
        return found

    def screenshot(self, page, time, options="&panels=off", size=(WIDTH, HEIGHT), keep=None):
        """The picture of page at #t=time, by default the scene alone."""
        path = os.path.join(self.dir, f"shot_{os.path.basename(page)}_{time}{options}.png")
        self.chromium(f"file://{page}#t={time}{options}", "--screenshot=" + path, size=size)
        if SHOTS and keep:
            shutil.copyfile(path, os.path.join(SHOTS, keep))
        return read_png(path)

    def masks(self, picture, *colours):
        """The pixels (x, y) of each colour in the picture: near enough that
        the edges of a flat-coloured piece count, not so near that the
        antialiased edges of the red axes or text pass for the right leg."""
        width, height, channels, rows = picture
        masks = {colour: set() for colour in colours}
        for y, row in enumerate(rows):
            for x in range(width):
                pixel = row[x * channels:x * channels + 3]
                for colour, mask in masks.items():
                    if sum(abs(a - b) for a, b in zip(pixel, colour)) < 40:
                        mask.add((x, y))
        return [masks[colour] for colour in colours]

    def legs(self, page, time, keep=None):
        """Each leg's pixels at #t=time, the scene alone (its legend shows the
        legs' colours)."""
        picture = self.screenshot(page, time, keep=keep)
        self.assertEqual(picture[:2], (WIDTH, HEIGHT))
        return self.masks(picture, LEFT, RIGHT)

    def test_opens_at_the_time_in_its_address_without_errors(self):
        # (the page, #t=, the state shown: the nearest, 1-based, within the
        # motion; a page that keeps one state in 3 of 101, at 0.03 s apart)
        for page, time, state, of in (("motion", "0", 1, 101), ("motion", "0.5", 51, 101),
                                      ("motion", "0.504", 51, 101), ("motion", "0.996", 101, 101),
                                      ("motion", "99", 101, 101), ("motion", "1e-1", 11, 101),
                                      ("thinned", "0.5", 18, 34), ("thinned", "1", 34, 34)):
            with self.subTest(page=page, time=time):
                found = self.dom(self.pages[page], time)
                self.assertEqual(found.body["data-state"], str(state))
                self.assertEqual(found.body["data-drawn"], "1")
                self.assertIn(f"state {state} of {of}", found.text["index"])
                self.assertEqual(found.attributes["thinned"].get("hidden") is None, page == "thinned")
        self.assertIn("one state in 3 of the motion's 101", found.text["thinned"])

    def test_draws_both_legs_and_moves_the_one_that_moves(self):
        forward_left, forward_right = self.legs(self.pages["motion"], "0.25", keep="viewer-motion-t0.25.png")
        back_left, back_right = self.legs(self.pages["motion"], "0.75", keep="viewer-motion-t0.75.png")
        for mask in (forward_left, forward_right, back_left, back_right):
            self.assertGreater(len(mask), 50, "a leg's colour is missing from the picture")
        moved_left = len(forward_left ^ back_left)
        moved_right = len(forward_right ^ back_right)
        self.assertGreater(moved_left, 100, "the left leg did not move between t = 0.25 and t = 0.75")
        self.assertGreater(moved_left, 4 * moved_right, "the right leg, which holds still, moved as much")

    def test_does_not_draw_a_state_that_is_not_finite(self):
        time = f"{NOT_FINITE / 100:.2f}"
        found = self.dom(self.pages["gap"], time)
        self.assertEqual((found.body["data-state"], found.body["data-drawn"]), (str(NOT_FINITE + 1), "0"))
        self.assertIn("not finite", found.text["hidden"])
        left, right = self.legs(self.pages["gap"], time)
        self.assertLess(len(left) + len(right), 10, "legs drawn at a state that is not finite")
        # The states around it are drawn.
        left, right = self.legs(self.pages["gap"], f"{(NOT_FINITE + 1) / 100:.2f}")
        self.assertGreater(min(len(left), len(right)), 50)

    def test_the_panels_name_every_coordinate_with_its_rate_and_units(self):
        found = self.dom(self.pages["walk"], "0.5")
        header, rows = found.rows[0], found.rows[1:23]
        self.assertEqual([cell["text"] for cell in header], ["coordinate", "q", "dq"])
        self.assertEqual([row[0]["text"] for row in rows], COORDINATES)
        values = walk.state(0.5)
        for name, row in zip(COORDINATES, rows):
            with self.subTest(name=name):
                length = name in ("base_x", "base_y", "base_z")
                self.assertEqual([row[2]["text"], row[4]["text"]], ["m", "m/s"] if length else ["rad", "rad/s"])
                self.assertEqual((row[1]["title"], row[3]["title"]), (name, "dq_" + name))
                self.assertAlmostEqual(float(row[1]["text"]), values[name], delta=6e-5)
                self.assertAlmostEqual(float(row[3]["text"]), values["dq_" + name], delta=6e-5)
        # The joint torques B u and the feet's forces and moments, with units.
        torques = {row[0]["text"]: row for row in found.rows if row[-1]["text"] == "N m" and len(row) == 3}
        self.assertEqual(len(torques), 10)
        self.assertAlmostEqual(float(torques["hip_flexion_l"][1]["text"]), 16 * values["u_hip_flexion_l"], delta=6e-4)
        self.assertIn("force_l_z", [row[1]["title"] for row in found.rows if len(row) == 5])
        # The legends: the title, the scale of the grid and the forces' arrows,
        # the world's directions, the soles, the keys.
        self.assertEqual(found.text["title"], "walking-like motion")
        self.assertIn("x forward, y left, z up", found.text["world-legend"])
        self.assertIn("grid 0.1 m squares, darker every 1 m", found.text["grid-legend"])
        self.assertIn("soles 0.2 m \u00d7 0.1 m", found.text["sole-legend"])
        # (the largest force, 604 N, is at most 0.6 m of arrow)
        self.assertIn("2000 N per metre of arrow", found.text["force-legend"])
        self.assertIn("F: follow the base", found.text["keys"])
        plain = self.dom(self.pages["motion"], "0.5")
        self.assertIsNotNone(plain.attributes["force-legend"].get("hidden"), "a force legend without forces")

    def test_the_camera_follows_the_base_and_can_be_freed(self):
        # The walk goes 2.3 m forward between these times: followed, the
        # base stays at the middle of the screen across and at one height;
        # freed, the camera frames the whole motion and the base crosses it.
        def base_on_screen(time, options=""):
            found = self.dom(self.pages["walk"], time, options)
            self.assertEqual(found.body["data-follow"], "0" if options else "1")
            return [float(v) for v in found.body["data-base-screen"].split(",")]
        early, late = base_on_screen("0.3"), base_on_screen("2.4")
        self.assertAlmostEqual(early[0], 0, delta=0.02)
        self.assertAlmostEqual(late[0], 0, delta=0.02)
        self.assertAlmostEqual(early[1], late[1], delta=0.02)
        self.assertGreater(early[1], -0.9, "the base off the screen")
        self.assertLess(early[1], 0.9, "the base off the screen")
        freed = base_on_screen("0.3", "&follow=off"), base_on_screen("2.4", "&follow=off")
        self.assertGreater(freed[1][0] - freed[0][0], 0.3)

    def test_draws_the_forces_on_the_feet_that_carry_them(self):
        # At t = 0.6 s the left foot carries the weight and the right swings
        # (no force); at 1.2 s the other way round.
        for time, foot in (("0.6", "l"), ("1.2", "r")):
            with self.subTest(time=time):
                found = self.dom(self.pages["walk"], time)
                self.assertEqual(found.body["data-contact"], foot)
                (force,) = self.masks(self.screenshot(self.pages["walk"], time), FORCE)
                self.assertGreater(len(force), 100, "no force arrow")
        (force,) = self.masks(self.screenshot(self.pages["motion"], "0.6"), FORCE)
        self.assertEqual(len(force), 0, "a force drawn for a motion without forces")
        # The pictures of the docs: the walk with its panels.
        if SHOTS:
            for time in ("0.50", "2.10"):
                self.screenshot(self.pages["walk"], time, "", size=(960, 600), keep=f"viewer-walk-t{time}.png")

    def test_the_plot_of_torques_and_forces_has_its_axes_and_legend(self):
        svg = os.path.join(self.dir, "forces.svg")
        r = subprocess.run([TOOL, "plot", "@" + self.walk_file, "-o", svg, "--title", "walking-like motion"],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        if SHOTS:
            shutil.copyfile(svg, os.path.join(SHOTS, "viewer-forces.svg"))
        # The picture inline in a page whose script measures what the browser
        # drew: each panel's plot area, axes and legend entries.
        with open(svg) as f:
            picture = f.read().split("?>", 1)[1]
        page = os.path.join(self.dir, "forces.html")
        with open(page, "w") as f:
            f.write("<!DOCTYPE html><html><body style='margin:0'>" + picture + """<pre id="result"></pre><script>
              function box(e) { var b = e.getBBox(); return [b.x, b.y, b.width, b.height]; }
              var panels = {};
              document.querySelectorAll("svg > g[id]").forEach(function (g) {
                panels[g.id] = {
                  plot: box(g.querySelector("rect")),
                  x: box(g.querySelector(".x-axis")), y: box(g.querySelector(".y-axis")),
                  xLabels: Array.from(g.querySelectorAll(".x-axis text")).map(function (t) { return t.textContent; }),
                  yLabels: Array.from(g.querySelectorAll(".y-axis text")).map(function (t) { return t.textContent; }),
                  entries: Array.from(g.querySelectorAll(".legend .entry")).map(function (e) {
                    return { name: e.textContent.trim(), box: box(e) }; }),
                  lines: Array.from(g.querySelectorAll("path.series")).map(function (p) {
                    return p.getTotalLength(); })
                };
              });
              var root = document.querySelector("svg").viewBox.baseVal;
              document.getElementById("result").textContent = JSON.stringify({
                panels: panels, size: [root.width, root.height] });
            </script></body></html>""")
        found = Element(self.chromium(f"file://{page}", "--dump-dom", size=(960, 760)))
        result = json.loads(found.text["result"])
        panels, (width, height) = result["panels"], result["size"]
        self.assertEqual(sorted(panels), ["forces", "torques"])
        expected = {"torques": ([f"{j}_{s}" for s in "lr" for j in ("hip_abduction", "hip_rotation", "hip_flexion",
                                                                       "knee", "toe")], "joint torque [N m]"),
                    "forces": ([f"force_{s}_{a}" for s in "lr" for a in "xyz"], "force [N]")}
        for name, panel in panels.items():
            with self.subTest(panel=name):
                names, unit = expected[name]
                x, y, w, h = panel["plot"]
                self.assertGreater(w * h, 100 * 100)
                # The time axis spans the plot under it, from 0 to 2.99 s; the
                # value axis has its ticks and unit.
                self.assertGreater(panel["x"][2], 0.8 * w)
                self.assertGreaterEqual(panel["x"][1] + panel["x"][3], y + h + 20)
                self.assertEqual(panel["xLabels"], ["0", "0.5", "1", "1.5", "2", "2.5", "t [s]"])
                self.assertIn(unit, panel["yLabels"])
                self.assertGreaterEqual(len(panel["yLabels"]), 4)
                # A legend entry per line, right of the plot, within the picture.
                self.assertEqual([e["name"] for e in panel["entries"]], names)
                for entry in panel["entries"]:
                    ex, ey, ew, eh = entry["box"]
                    self.assertGreater(ex, x + w)
                    self.assertLessEqual(ex + ew, width)
                    self.assertLessEqual(ey + eh, height)
                self.assertEqual(len(panel["lines"]), len(names))
                self.assertTrue(all(length > 0 for length in panel["lines"]), panel["lines"])


if __name__ == "__main__":
    if not CHROMIUM:
        print("chromium not found (Debian package chromium): the viewer's browser tests are skipped")
        sys.exit(77)
    if not os.path.isfile(TOOL):
        sys.exit("BIPEDKIN_TOOL must name the built bipedkin tool")
    unittest.main()
