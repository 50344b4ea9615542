"""Reading a window's pixels and judging whether they show the start page.

The start page is a near-black field (#0a0a0f) with one short line of small grey-violet text
(#8888a0) in the middle. Anti-aliased text only mixes those two colours, so every pixel of the
window lies on the line between them, and everything outside the text's box is the field itself.
"""

import subprocess
from dataclasses import dataclass

FIELD = (0x0A, 0x0A, 0x0F)
TEXT = (0x88, 0x88, 0xA0)
TOLERANCE = 6  # per channel: rounding in the blend, nothing more


@dataclass(frozen=True)
class Picture:
    width: int
    height: int
    pixels: bytes  # RGB, rows from the top

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def grab(display, wid):
    """The window's client area as it is on the screen now (ImageMagick's import, as PPM)."""
    done = subprocess.run(["import", "-window", str(wid), "-depth", "8", "ppm:-"],
                          env={"PATH": "/usr/bin:/bin", "DISPLAY": display.name},
                          capture_output=True, timeout=30, check=True)
    magic, size, depth, pixels = done.stdout.split(b"\n", 3)
    if magic != b"P6" or depth != b"255":
        raise RuntimeError(f"unexpected picture header {magic!r} {depth!r}")
    width, height = map(int, size.split())
    return Picture(width, height, pixels[:width * height * 3])


def _near(colour, wanted, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def _on_the_blend(colour):
    """Whether `colour` is FIELD and TEXT mixed in some proportion."""
    t = (colour[2] - FIELD[2]) / (TEXT[2] - FIELD[2])
    if not -0.05 <= t <= 1.05:
        return False
    mixed = tuple(round(f + t * (x - f)) for f, x in zip(FIELD, TEXT))
    return _near(colour, mixed)


def shows_the_field(picture):
    """A quick look: the four corners and the middle of the top edge are the field colour."""
    spots = [(0, 0), (picture.width - 1, 0), (0, picture.height - 1),
             (picture.width - 1, picture.height - 1), (picture.width // 2, 0)]
    return all(_near(picture.at(x, y), FIELD) for x, y in spots)


def start_page_problems(picture):
    """What keeps `picture` from looking like the start page; an empty list when it does."""
    counts = {}
    for i in range(0, len(picture.pixels), 3):
        colour = picture.pixels[i:i + 3]
        counts[colour] = counts.get(colour, 0) + 1
    problems = []
    off_blend = {bytes(c).hex(): n for c, n in counts.items() if not _on_the_blend(tuple(c))}
    if off_blend:
        worst = sorted(off_blend.items(), key=lambda item: -item[1])[:5]
        problems.append(f"{sum(off_blend.values())} pixels are neither field, text nor a mix: {worst}")
    corners = [picture.at(x, y) for x in (0, picture.width - 1) for y in (0, picture.height - 1)]
    if not all(_near(c, FIELD) for c in corners):
        problems.append(f"corners are not the field colour: {corners}")
    text_pixels = sum(n for c, n in counts.items() if _near(tuple(c), TEXT, 8))
    if text_pixels < 20:
        problems.append(f"only {text_pixels} pixels of the text colour")

    # The ink's box: small, one line, centred both ways. Rows of pure field are skipped whole.
    field_row = bytes(FIELD) * picture.width
    xs, ys = [], []
    for y in range(picture.height):
        row = picture.pixels[y * picture.width * 3:(y + 1) * picture.width * 3]
        if row == field_row:
            continue
        for x in range(picture.width):
            if not _near(tuple(row[x * 3:x * 3 + 3]), FIELD, 2):
                xs.append(x)
                ys.append(y)
    if not xs:
        return problems + ["nothing is drawn on the field"]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    centre_x, centre_y = (left + right) / 2, (top + bottom) / 2
    if abs(centre_x - picture.width / 2) > 8 or abs(centre_y - picture.height / 2) > 8:
        problems.append(f"the text's box {left}..{right} × {top}..{bottom} is not centred "
                        f"in {picture.width} × {picture.height}")
    if not (bottom - top < 40 and 40 < right - left < 400):
        problems.append(f"the text's box {right - left + 1} × {bottom - top + 1} is not one short small line")
    return problems
