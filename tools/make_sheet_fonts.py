#!/usr/bin/python3
"""Makes the two typefaces of the chord lane and the song sheet from free faces in Debian.

    tools/make_sheet_fonts.py [output-folder]        (default: resources/fonts)

LyrevaleChords.ttf draws chord symbols: the code points that the chord glyph tables write
(src/analysis/chords) each carry the sign they stand for (168 flat, 169 sharp, 63 slash,
163 repeat, 181 "N.C.", 185 and 217 to 223 the raised digits 1 2 3 4 5 6 7 9, 109/166/338 minor,
186 and 176 diminished, 38 augmented, 44 and 94 the major triangle, 179 "M", 161 "alt", 39 "add",
8220 "sus", 59 "omit", 37 "6/9", 187 double flat, 8218 the comma between extensions); letters, digits and the other ASCII signs
are DejaVu Sans Condensed Bold (fonts-dejavu-extra), the music signs FreeSerif's
(fonts-freefont-ttf).

LyrevaleMusic.ttf holds the sheet's music symbols in a fixed glyph order, because the sheet
draws some of them by glyph number: 3 to 12 the time-signature digits 0 to 9 (DejaVu Serif
Bold), 13 "L" a quarter note and 14 "P" an equals sign (the tempo mark), 15 "S" a quarter rest,
16 "%" the repeat sign, and 29 "&" the treble clef; the glyphs between are further signs of
FreeSerif's musical-symbol block.

Needs python3-fontforge and python3-fonttools. The output is checked in; the build embeds it and
never runs this script. Running it again on the same Debian packages gives the same outlines.
"""

import os
import sys

import fontforge
import psMat
from fontTools.ttLib import TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu"
FREEFONT = "/usr/share/fonts/truetype/freefont"
EM = 1000


def open_scaled(path):
    face = fontforge.open(path)
    if face.em != EM:
        face.em = EM  # scales every outline to the shared em
    return face


def new_face(family, weight):
    face = fontforge.font()
    face.encoding = "UnicodeFull"
    face.em = EM
    face.ascent = 800
    face.descent = 200
    face.fontname = family.replace(" ", "") + "-" + weight
    face.familyname = family
    face.fullname = family + " " + weight
    face.weight = weight
    face.copyright = ("Outlines from DejaVu (Bitstream Vera licence) and GNU FreeFont (GPL-3.0 with font "
                      "exception); arranged for Lyrevale Pro by tools/make_sheet_fonts.py.")
    face.version = "1.0"
    face.is_quadratic = True
    return face


def outline(face, code):
    """A copy of a glyph's outline and its advance width."""
    glyph = face[code]
    if glyph.references:
        glyph.unlinkRef()
    return glyph.foreground, glyph.width


def place(target, code, name, parts, width):
    """Creates glyph `code` from (layer, matrix) parts."""
    glyph = target.createChar(code, name)
    layer = fontforge.layer()
    layer.is_quadratic = True
    for part, matrix in parts:
        piece = part.dup()
        piece.transform(matrix)
        layer += piece
    glyph.foreground = layer
    glyph.width = int(round(width))
    return glyph


def shifted(scale, dx, dy):
    return psMat.compose(psMat.scale(scale), psMat.translate(dx, dy))


def text_run(face, text, scale, x, y, spacing=0):
    """Parts that write `text` with `face` at a scale from (x, y); returns the parts and the end x."""
    parts = []
    for character in text:
        layer, width = outline(face, ord(character))
        parts.append((layer, shifted(scale, x, y)))
        x += width * scale + spacing
    return parts, x


def repeat_sign(sans):
    """The one-bar repeat: a thick slant between two dots, about cap height."""
    slash, slash_width = outline(sans, ord("/"))
    dot, dot_width = outline(sans, ord("."))
    slant = psMat.compose(psMat.scale(1.6, 0.85), psMat.translate(60, -20))
    return [(slash, slant), (dot, psMat.translate(40, 480)), (dot, psMat.translate(slash_width * 1.6 - 40, 0))], \
        slash_width * 1.6 + dot_width + 60


def make_chord_face(out_path):
    sans = open_scaled(os.path.join(DEJAVU, "DejaVuSansCondensed-Bold.ttf"))
    serif = open_scaled(os.path.join(FREEFONT, "FreeSerif.ttf"))
    face = new_face("Lyrevale Chords", "Bold")

    overridden = {37, 38, 39, 44, 59, 63, 94}
    for code in range(32, 127):
        if code in overridden:
            continue
        layer, width = outline(sans, code)
        place(face, code, fontforge.nameFromUnicode(code), [(layer, psMat.identity())], width)

    raised_scale, raised_y = 0.72, 300

    def raised_text(code, name, text, scale=raised_scale, y=raised_y):
        parts, end = text_run(sans, text, scale, 20, y)
        place(face, code, name, parts, end + 30)

    # Raised digits: the extension numbers (and the Nashville numbers).
    for code, digit in ((185, "1"), (217, "2"), (218, "3"), (219, "4"), (220, "5"), (221, "6"), (222, "7"),
                        (223, "9")):
        raised_text(code, "raised" + digit, digit)

    raised_text(161, "alt", "alt", 0.6)
    raised_text(39, "add", "add", 0.6)
    raised_text(8220, "sus", "sus", 0.6)
    raised_text(59, "omit", "omit", 0.6)
    raised_text(179, "raisedM", "M")
    raised_text(38, "aug", "+")

    # 6/9 stacked: a small 6 over a small 9 with a slant between.
    six, six_width = outline(sans, ord("6"))
    nine, _ = outline(sans, ord("9"))
    slash, slash_width = outline(sans, ord("/"))
    place(face, 37, "sixnine",
          [(six, shifted(0.45, 20, 560)), (slash, shifted(0.6, 40, 300)), (nine, shifted(0.45, 20 + six_width * 0.45, 260))],
          40 + six_width * 0.9 + 20)

    # Minor, in every notation's code point.
    m_layer, m_width = outline(sans, ord("m"))
    for code, name in ((166, "minor.roman"), (338, "minor.nashville")):
        place(face, code, name, [(m_layer, psMat.identity())], m_width)

    # Diminished: a raised ring.
    ring, ring_width = outline(sans, 0xB0)
    place(face, 176, "dim", [(ring, shifted(1.0, 0, 80))], ring_width)
    place(face, 186, "dim.alt", [(ring, shifted(1.0, 0, 80))], ring_width)

    # Major seventh: an open triangle, raised like the digits.
    triangle, triangle_width = outline(serif, 0x25B3)
    for code, name in ((44, "maj"), (94, "maj.roman")):
        place(face, code, name, [(triangle, shifted(0.6, 30, raised_y + 20))], triangle_width * 0.6 + 60)

    # 44 is the major triangle, so the comma between extensions ("7(9,11,13)") has a code of its own.
    comma, comma_width = outline(sans, ord(","))
    place(face, 0x201A, "extensioncomma", [(comma, psMat.identity())], comma_width)

    # The slash before a bass note.
    slash_layer, slash_advance = outline(sans, ord("/"))
    place(face, 63, "bassslash", [(slash_layer, psMat.identity())], slash_advance)

    # Flat, sharp and double flat after the root, a little smaller and raised.
    bold_serif = open_scaled(os.path.join(FREEFONT, "FreeSerifBold.ttf"))
    flat, flat_width = outline(bold_serif, 0x266D)
    place(face, 168, "flat", [(flat, shifted(0.8, 0, 240))], flat_width * 0.8 + 10)
    sharp, sharp_width = outline(bold_serif, 0x266F)
    place(face, 169, "sharp", [(sharp, shifted(0.8, 0, 300))], sharp_width * 0.8 + 10)
    double_flat, double_flat_width = outline(serif, 0x1D12B)
    place(face, 187, "doubleflat", [(double_flat, shifted(0.62, 10, 260))], double_flat_width * 0.62 + 30)

    # The one-bar repeat sign, drawn as its own symbol.
    parts, width = repeat_sign(sans)
    place(face, 163, "repeat", parts, width)

    # No chord: "N.C." as one sign.
    parts, end = text_run(sans, "N.C.", 1.0, 0, 0)
    place(face, 181, "nochord", parts, end + 20)

    # The sheet also writes these plainly.
    for code in (0xB0, 0x266D, 0x266F):
        source = serif if code != 0xB0 else sans
        layer, width = outline(source, code)
        if code not in (176,):
            place(face, code, fontforge.nameFromUnicode(code), [(layer, psMat.identity())], width)

    notdef = face.createChar(-1, ".notdef")
    notdef.width = 500
    face.generate(out_path)


MUSIC_ORDER = [
    # (glyph name, code point, source, source code point, scale, dx, dy)
    ("zero", 0x30), ("one", 0x31), ("two", 0x32), ("three", 0x33), ("four", 0x34),
    ("five", 0x35), ("six", 0x36), ("seven", 0x37), ("eight", 0x38), ("nine", 0x39),
]

MUSIC_SYMBOLS = [
    # name, code point, FreeSerif code point, scale, dy
    ("tempo_note", ord("L"), 0x1D15F, 1.0, 0),
    ("tempo_equals", ord("P"), ord("="), 1.0, 0),
    ("quarter_rest", ord("S"), 0x1D13D, 1.0, 0),
    ("repeat_bar", ord("%"), None, 1.0, 0),
    ("flat", ord("b"), 0x266D, 1.0, 0),
    ("sharp", ord("#"), 0x266F, 1.0, 0),
    ("natural", ord("n"), 0x266E, 1.0, 0),
    ("double_flat", ord("B"), 0x1D12B, 1.0, 0),
    ("double_sharp", ord("X"), 0x1D12A, 1.0, 0),
    ("half_note", ord("Q"), 0x1D15E, 1.0, 0),
    ("eighth_note", ord("E"), 0x1D160, 1.0, 0),
    ("whole_note", ord("W"), 0x1D15D, 1.0, 0),
    ("half_rest", ord("H"), 0x1D13C, 1.0, 0),
    ("whole_rest", ord("R"), 0x1D13B, 1.0, 0),
    ("eighth_rest", ord("K"), 0x1D13E, 1.0, 0),
    ("f_clef", ord("?"), 0x1D122, 1.0, 0),
    ("g_clef", ord("&"), 0x1D11E, 1.0, 0),
    ("segno", ord("$"), 0x1D10B, 1.0, 0),
    ("coda", ord("@"), 0x1D10C, 1.0, 0),
    ("fermata", ord("U"), 0x1D110, 1.0, 0),
    ("repeat_left", ord("["), 0x1D106, 1.0, 0),
    ("repeat_right", ord("]"), 0x1D107, 1.0, 0),
]

# Fixed glyph numbers the sheet draws by: digits 3..12, the clef at 29.
MUSIC_GLYPH_ORDER = ([".notdef", ".null", "nonmarkingreturn"] + [name for name, _ in MUSIC_ORDER]
                     + [name for name, *_ in MUSIC_SYMBOLS[:16]] + ["g_clef"]
                     + [name for name, *_ in MUSIC_SYMBOLS[17:]] + ["space"])


def make_music_face(out_path):
    digits = open_scaled(os.path.join(DEJAVU, "DejaVuSerif-Bold.ttf"))
    serif = open_scaled(os.path.join(FREEFONT, "FreeSerif.ttf"))
    face = new_face("Lyrevale Music", "Regular")

    notdef = face.createChar(-1, ".notdef")
    notdef.width = 500
    face.createChar(-1, ".null").width = 0
    face.createChar(13, "nonmarkingreturn").width = 333

    for name, code in MUSIC_ORDER:
        layer, width = outline(digits, code)
        place(face, code, name, [(layer, psMat.identity())], width)

    sans = open_scaled(os.path.join(DEJAVU, "DejaVuSansCondensed-Bold.ttf"))
    for name, code, source_code, scale, dy in MUSIC_SYMBOLS:
        if source_code is None:
            parts, width = repeat_sign(sans)
            place(face, code, name, parts, width)
            continue
        layer, width = outline(serif, source_code)
        place(face, code, name, [(layer, shifted(scale, 0, dy))], width * scale)

    face.createChar(32, "space").width = 250

    raw = out_path + ".unordered.ttf"
    face.generate(raw)

    font = TTFont(raw)
    font.ensureDecompiled()
    present = font.getGlyphOrder()
    order = [name for name in MUSIC_GLYPH_ORDER if name in present]
    order += [name for name in present if name not in order]
    if order[3] != "zero" or order[29] != "g_clef":
        raise SystemExit("music face: unexpected glyph set " + " ".join(present))
    font.setGlyphOrder(order)
    font["glyf"].glyphOrder = order
    font.save(out_path)
    os.remove(raw)

    check = TTFont(out_path)
    glyph_order = check.getGlyphOrder()
    assert glyph_order[3] == "zero" and glyph_order[12] == "nine" and glyph_order[29] == "g_clef", glyph_order


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "fonts")
    os.makedirs(out_dir, exist_ok=True)
    make_chord_face(os.path.join(out_dir, "LyrevaleChords.ttf"))
    make_music_face(os.path.join(out_dir, "LyrevaleMusic.ttf"))


if __name__ == "__main__":
    main()
