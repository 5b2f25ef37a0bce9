// The bitmap resources that the widget tests and screenshot programs carry
// (testimages.rc, made by make_images.py): their names, sizes and the colours
// at known places, so a test computes the pixels it expects. Colours are
// COLORREF values; rows count from the top.
#pragma once

// 16 x 16: key colour magenta everywhere but columns 2..13, where rows 2..5
// are white, rows 6..9 azure and rows 10..13 red.
#define TEST_GLYPH "TESTGLYPH"
#define TEST_GLYPH_SIZE 16
#define TEST_GLYPH_KEY RGB(255, 0, 255)
#define TEST_GLYPH_WHITE RGB(255, 255, 255)
#define TEST_GLYPH_AZURE RGB(30, 144, 255)
#define TEST_GLYPH_RED RGB(255, 0, 0)

// Panel pictures: a one-pixel frame in the key colour green, inside it the
// left half (x < width / 2) dark red and the right half dark blue.
// PANEL_ODD is 41 x 31 (halved: 20 x 15), PANEL_EVEN 40 x 30.
#define TEST_PANEL_ODD "PANEL_ODD"
#define TEST_PANEL_ODD_WIDTH 41
#define TEST_PANEL_ODD_HEIGHT 31
#define TEST_PANEL_EVEN "PANEL_EVEN"
#define TEST_PANEL_EVEN_WIDTH 40
#define TEST_PANEL_EVEN_HEIGHT 30
#define TEST_PANEL_KEY RGB(0, 255, 0)
#define TEST_PANEL_LEFT RGB(200, 0, 0)
#define TEST_PANEL_RIGHT RGB(0, 0, 200)
