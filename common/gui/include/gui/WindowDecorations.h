#pragma once
// Asks the window manager for a caption bar without buttons and without a system menu, for the
// process windows that close only from code. Qt's window flags cannot say so under X11: without
// a button flag Qt leaves the window's functions to the window manager, which then shows every
// button. GUI thread only.
#include <array>

class QWidget;

namespace gui {

// The Motif window-manager hints (flags, functions, decorations, input mode, status) of a
// window with a bordered caption that can be moved and nothing else: no close, minimise or
// maximise function, no menu.
std::array<unsigned long, 5> captionOnlyMotifHints();

// Writes those hints on the window where the window system takes them (X11); elsewhere the
// window flags say what there is to say. Call after the window is shown: Qt writes the hints of
// its flags when it maps the window.
void askForCaptionOnly(QWidget* window);

}  // namespace gui
