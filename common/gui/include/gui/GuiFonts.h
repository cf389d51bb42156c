#pragma once
// The fonts of the windows. Called on the GUI thread only.
#include <QFont>

namespace gui {

// Window font: Tahoma 8 pt where installed, else the metric-compatible Tahoma of Debian's
// fonts-wine, else a sans serif font from Debian's packages (Liberation Sans, DejaVu Sans).
QFont windowFont();
// Protocol font: fixed pitch, 12 pixels high, whole-pixel advances; Courier New where
// installed, else Liberation Mono (metric-compatible), else DejaVu Sans Mono.
QFont protocolFont();

}  // namespace gui
