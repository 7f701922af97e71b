#!/usr/bin/python3
"""The yardstick for vector sheets: PyMuPDF (Debian python3-fitz) places the same invoices the same way.

Takes the folder that `tessavo-bench-vector FOLDER` leaves behind and pairs its files as the engine does:
single-page files only, small ones (a side of at most 500 pt) two to an A4 sheet, large ones alone,
batches of 20 sheets, each page drawn with show_pdf_page into the box the fit rule gives (top-left,
from the page's size at two pixels per point, truncated). Prints the time and the output size, the
median and the best of several rounds, like tessavo-bench-vector.

Usage: bench/vector_2up_pymupdf.py FOLDER
A benchmark comparison only: nothing of the program uses PyMuPDF.
"""

import glob
import math
import os
import sys
import time

import fitz

A4_WIDTH = 595.275590551181
A4_HEIGHT = 841.8897637795275
HALF_HEIGHT = 420.94488188976374
SHEETS_PER_BATCH = 20
ROUNDS = 7


def fit_top_left(width, height, box):
    """The engine's fit rule on the 2x pixel size; box and result are (left, top, width, height)."""
    w, h = math.trunc(width * 2), math.trunc(height * 2)
    left, top, box_width, box_height = box
    if w / h < box_width / box_height:
        return left, top, box_height * w / h, box_height
    return left, top, box_width, box_width * h / w


def place(sheet, document, box):
    rect = document[0].rect
    left, top, width, height = fit_top_left(rect.width, rect.height, box)
    sheet.show_pdf_page(fitz.Rect(left, top, left + width, top + height), document, 0, keep_proportion=False)


def impose(paths):
    """One round: returns the seconds it took and the sizes of the batches."""
    start = time.perf_counter()
    sizes = []
    batch = fitz.open()
    sources = []
    waiting = None
    full = (0, 0, A4_WIDTH, A4_HEIGHT)
    top = (0, 0, A4_WIDTH, HALF_HEIGHT)
    bottom = (0, HALF_HEIGHT, A4_WIDTH, HALF_HEIGHT)

    def save():
        nonlocal batch, sources
        sizes.append(len(batch.tobytes(deflate=True)))
        batch.close()
        # A small invoice waiting for its partner outlives the batch it was measured in.
        for source in sources:
            if source is not waiting:
                source.close()
        batch = fitz.open()
        sources = [waiting] if waiting is not None else []

    for path in paths:
        document = fitz.open(path)
        if document.page_count != 1:
            document.close()
            continue
        sources.append(document)
        rect = document[0].rect
        if rect.height > 500 and rect.width > 500:
            place(batch.new_page(width=A4_WIDTH, height=A4_HEIGHT), document, full)
        elif waiting is None:
            waiting = document
            continue
        else:
            sheet = batch.new_page(width=A4_WIDTH, height=A4_HEIGHT)
            place(sheet, waiting, top)
            place(sheet, document, bottom)
            waiting = None
        if batch.page_count >= SHEETS_PER_BATCH:
            save()
    if waiting is not None:
        place(batch.new_page(width=A4_WIDTH, height=A4_HEIGHT), waiting, top)
    if batch.page_count > 0:
        save()
    return time.perf_counter() - start, sizes


def main(folder):
    paths = sorted(glob.glob(os.path.join(folder, "*.pdf")))
    rounds = [impose(paths) for _ in range(ROUNDS)]
    seconds = sorted(round_seconds for round_seconds, _ in rounds)
    sizes = rounds[-1][1]
    print(f"PyMuPDF {fitz.VersionBind} vector sheets: median {seconds[len(seconds) // 2]:7.3f} s, "
          f"best {seconds[0]:7.3f} s, {sum(sizes) / 1e6:6.2f} MB in {len(sizes)} batches ({len(paths)} files)")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
