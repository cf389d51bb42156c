/*
 * Asks an X11 window manager for a frame with a border and title that can only be moved. The hints
 * are written straight to the window's property over Qt's own xcb connection, keeping the input
 * mode already stored there. On other platforms nothing happens.
 */
#include "gui/WindowDecorations.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>

namespace gui {
namespace {

// The Motif hints' bits, as window managers read them.
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned long kFunctionMove = 4;
constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8;

xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

std::array<unsigned long, 5> captionOnlyMotifHints() {
    // Gives {3, 4, 10, 0, 0}: flags, functions, decorations, input mode, status. The flags say
    // which of the later fields count.
    return {kHintsFunctions | kHintsDecorations, kFunctionMove, kDecorBorder | kDecorTitle, 0, 0};
}

void askForCaptionOnly(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    // The native window must exist already, since winId() would otherwise create it here.
    if (!c || !window->testAttribute(Qt::WA_WState_Created)) return;
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return;
    // Format 32 properties travel as longs of 32 bits. Qt's input mode (the window is modal)
    // stays as Qt wrote it.
    std::array<uint32_t, 5> hints{};
    const auto wanted = captionOnlyMotifHints();
    for (std::size_t i = 0; i < hints.size(); ++i) hints[i] = uint32_t(wanted[i]);
    constexpr uint32_t kHintsInputMode = 4;
    xcb_get_property_reply_t* written = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom, atom->atom, 0, 5), nullptr);
    // Five 32-bit fields make 20 bytes; a shorter or absent property is ignored.
    if (written && written->format == 32 && xcb_get_property_value_length(written) >= 20) {
        const auto* old = static_cast<const uint32_t*>(xcb_get_property_value(written));
        if (old[0] & kHintsInputMode) {
            // With the input mode kept, the flags go from 3 to 7.
            hints[0] |= kHintsInputMode;
            hints[3] = old[3];
        }
    }
    // The caller owns xcb replies; free accepts the null of a failed request.
    free(written);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom->atom, atom->atom, 32,
                        uint32_t(hints.size()), hints.data());
    // xcb buffers requests, so the change is sent now.
    xcb_flush(c);
    free(atom);
}

}  // namespace gui
