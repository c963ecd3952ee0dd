# SPDX-License-Identifier: MIT
"""Judges text on screen captures (binary PPM, as ImageMagick's `import ... ppm:FILE` writes).

  screen_text.py glyphs IMAGE MIN_DISTINCT
      The ink (whatever differs from the background, the most common colour) is cut into glyphs
      at the blank columns; at least MIN_DISTINCT of them must differ from each other. A font
      without the characters draws the same box for each, which gives one.
  screen_text.py menu IMAGE MASKS
      MASKS holds the captions as the system draws them (window_inspector menu-captions). Each
      must be found in the captured menu, in that order from top to bottom, with a separator
      line between the first and the second.
"""
import sys
from collections import Counter


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:]
    return [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def background_of(image):
    return Counter(pixel for row in image for pixel in row).most_common(1)[0][0]


def distance(a, b):
    return sum(abs(p - q) for p, q in zip(a, b))


def ink_of(image, near):
    """Ink: pixels nearer the colour `near` than the background (or, without one, far from it)."""
    background = background_of(image)
    if near is None:
        return [[distance(pixel, background) > 192 for pixel in row] for row in image]
    return [[distance(pixel, near) < distance(pixel, background) for pixel in row]
            for row in image]


def glyphs(ink):
    width = len(ink[0])
    inked = [any(row[x] for row in ink) for x in range(width)]
    found, x = [], 0
    while x < width:
        if not inked[x]:
            x += 1
            continue
        start = x
        while x < width and inked[x]:
            x += 1
        rows = [tuple(row[start:x]) for row in ink]
        while rows and not any(rows[0]):
            rows.pop(0)
        while rows and not any(rows[-1]):
            rows.pop()
        found.append(tuple(rows))
    return found


def check_glyphs(path, minimum):
    cut = glyphs(ink_of(read_ppm(path), None))
    distinct = len(set(cut))
    print(f"glyphs: {len(cut)}, distinct: {distinct}")
    return distinct >= minimum


def read_masks(path):
    masks = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line == "caption":
            masks.append([])
        elif line:
            masks[-1].append([c == "#" for c in line])
    # Cropped to the ink.
    cropped = []
    for mask in masks:
        rows = [y for y, row in enumerate(mask) if any(row)]
        columns = [x for x in range(len(mask[0])) if any(row[x] for row in mask)]
        if not rows:
            sys.exit("a caption drew no ink")
        cropped.append([row[columns[0]:columns[-1] + 1] for row in mask[rows[0]:rows[-1] + 1]])
    return cropped


def best_match(ink, mask):
    """The share of the mask's pixels that agree at the best place, and that place's top."""
    height, width = len(mask), len(mask[0])
    best, top = 0.0, -1
    for y in range(len(ink) - height + 1):
        for x in range(len(ink[0]) - width + 1):
            same = sum(ink[y + j][x + i] == mask[j][i] for j in range(height)
                       for i in range(width))
            if same / (height * width) > best:
                best, top = same / (height * width), y
    return best, top


def separator_rows(ink):
    """Rows inked over most of the menu's inner width: separator lines."""
    width = len(ink[0])
    return [y for y, row in enumerate(ink) if sum(row[3:width - 3]) >= 0.8 * (width - 6)]


def check_menu(path, masks_path):
    image = read_ppm(path)
    ink = ink_of(image, (0, 0, 0))
    places = []
    for mask in read_masks(masks_path):
        share, top = best_match(ink, mask)
        print(f"caption {len(places) + 1}: {share:.3f} of its pixels agree at row {top}")
        if share < 0.97:
            return False
        places.append((top, top + len(mask)))
    lines = [y for y in separator_rows(ink_of(image, None)) if 2 < y < len(image) - 3]
    print(f"separator rows: {lines}")
    first, second = places
    return first[1] <= second[0] and any(first[1] <= y < second[0] for y in lines)


if __name__ == "__main__":
    command, image = sys.argv[1], sys.argv[2]
    ok = check_glyphs(image, int(sys.argv[3])) if command == "glyphs" else check_menu(
        image, sys.argv[3])
    sys.exit(0 if ok else 1)
