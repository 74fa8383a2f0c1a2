#!/usr/bin/env python3
"""Writes the toning presets' swatches (resources/style/svg/ToningPreset-*.svg): a ramp from a
toned shadow through the balance point to toned paper, so each entry of the toning list shows
the print it makes. Run once after changing a preset; the SVGs are committed."""
import colorsys
import os
import sys

# icon name: strength, silver hue, silver toning, balance, paper hue, paper toning
PRESETS = {
    "ToningPreset-01Neutral": (0, 30, 0, 0, 50, 0),
    "ToningPreset-02SplitToners1": (45, 240, 45, 78, 15, 20),
    "ToningPreset-03SplitToners2": (59, 215, 59, 57, 50, 22),
    "ToningPreset-13Selenium1": (22, 245, 22, -40, 195, 9),
    "ToningPreset-14Selenium2": (32, 225, 32, -90, 195, 9),
    "ToningPreset-15Selenium3": (42, 230, 42, -55, 195, 5),
    "ToningPreset-04BlueToners1": (37, 215, 37, 57, 215, 8),
    "ToningPreset-05BlueToners2": (55, 215, 55, 100, 215, 13),
    "ToningPreset-06BlueToners3": (57, 215, 57, 23, 215, 9),
    "ToningPreset-19Cyan1": (45, 218, 45, -33, 234, 0),
    "ToningPreset-20Cyan2": (58, 218, 58, -33, 234, 0),
    "ToningPreset-21Cyan3": (73, 218, 73, -53, 234, 0),
    "ToningPreset-07Coffee1": (30, 38, 30, 50, 50, 17),
    "ToningPreset-08Coffee2": (37, 38, 11, 50, 50, 37),
    "ToningPreset-09Coffee3": (37, 25, 29, 70, 56, 37),
    "ToningPreset-10Copper1": (33, 14, 33, -48, 24, 3),
    "ToningPreset-11Copper2": (39, 0, 39, -48, 15, 15),
    "ToningPreset-12Copper3": (64, 0, 64, -48, 24, 9),
    "ToningPreset-16Sepia1": (33, 30, 33, -25, 50, 18),
    "ToningPreset-17Sepia2": (45, 30, 45, -43, 50, 16),
    "ToningPreset-18Sepia3": (77, 30, 77, 75, 45, 14),
    "ToningPreset-22Ambro1": (33, 33, 9, 15, 55, 33),
    "ToningPreset-23Ambro2": (53, 33, 15, 15, 55, 53),
    "ToningPreset-24Ambro3": (71, 33, 21, 15, 55, 71),
}

WIDTH, HEIGHT = 36, 12


def tone(hue, strength, lightness):
    r, g, b = colorsys.hls_to_rgb(hue / 360.0, lightness, min(1.0, strength / 100.0))
    return "#%02x%02x%02x" % tuple(round(c * 255) for c in (r, g, b))


def swatch(values):
    _, hue_low, strength_low, balance, hue_high, strength_high = values
    # The balance moves the meeting point of the two tones along the ramp.
    middle = min(0.9, max(0.1, 0.5 + balance / 250.0))
    stops = [(0.0, tone(hue_low, strength_low, 0.12)),
             (middle, tone(hue_low if balance < 0 else hue_high,
                           (strength_low + strength_high) / 2.0, 0.5)),
             (1.0, tone(hue_high, strength_high, 0.9))]
    stop_text = "".join('<stop offset="%.2f" stop-color="%s"/>' % s for s in stops)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
            '  <defs><linearGradient id="ramp">%s</linearGradient></defs>\n'
            '  <rect x="0.5" y="0.5" width="%d" height="%d" rx="1.5" fill="url(#ramp)" stroke="#1c1c1c"/>\n'
            '</svg>\n' % (WIDTH, HEIGHT, WIDTH, HEIGHT, stop_text, WIDTH - 1, HEIGHT - 1))


USAGE = ("usage: scripts/make_toning_swatches.py [FOLDER]   writes the toning swatches into FOLDER "
         "(default resources/style/svg)\n")


def main():
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        sys.stdout.write(USAGE)
        return 0
    wrong = [a for a in args if a.startswith("-")]
    if wrong or len(args) > 1:
        sys.stderr.write("make_toning_swatches.py: %s\n%s" % (
            "unknown option " + wrong[0] if wrong else "one FOLDER at most, %d given" % len(args), USAGE))
        return 2
    folder = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "resources", "style", "svg")
    if not os.path.isdir(folder):
        sys.stderr.write("make_toning_swatches.py: %s: no such folder\n" % folder)
        return 1
    for name, values in PRESETS.items():
        with open(os.path.join(folder, name + ".svg"), "w") as f:
            f.write(swatch(values))


if __name__ == "__main__":
    sys.exit(main())
