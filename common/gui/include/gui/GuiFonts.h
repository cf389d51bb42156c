#pragma once
// The fonts of the windows. Called on the GUI thread only.
#include <QFont>
#include <QMargins>
#include <QString>

namespace gui {

// Window font: Tahoma 8 pt where installed, else the metric-compatible Tahoma of Debian's
// fonts-wine, else a sans serif font from Debian's packages (Liberation Sans, DejaVu Sans).
QFont windowFont();
// The bold of a window font, as the window draws it: in whole pixels. Smoothed, the free Tahoma's
// bold face at 8 pt puts no more ink on the screen than its regular face, and a bold red error
// count reads as regular.
QFont boldWindowFont(const QFont& font);
// Protocol font: fixed pitch, 12 pixels high, whole-pixel advances; Courier New where
// installed, else Liberation Mono (metric-compatible), else DejaVu Sans Mono.
QFont protocolFont();

// Every letter of Windows-1250 that reaches above the capitals or below the baseline.
const QString& tallestLetters();
// How far the ink of those letters, regular or bold, reaches above the font's ascent (top) and
// below its descent (bottom): the room a line of text needs beyond its line box to be drawn
// whole. Accents on capitals and the caron of ľ rise above the ascent of small fonts.
QMargins inkOverhang(const QFont& font);

}  // namespace gui
