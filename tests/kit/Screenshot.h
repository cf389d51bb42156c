#pragma once
// Pictures of the windows for docs/screenshots: with UCTO_SCREENSHOTS_DIR set (an absolute
// folder), a window is saved there as a person sees it. Under a real X server (the xcb
// platform, see scripts/screenshots.sh) the picture is taken from the screen, the window
// manager's frame included; elsewhere the window draws itself. Header only, GUI thread only.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace guikit {

// Where pictures go; empty when none are wanted.
inline QString screenshotsDir() { return qEnvironmentVariable("UCTO_SCREENSHOTS_DIR"); }

// Saves the window under name (".png" is added); false when it could not be saved.
inline bool saveScreenshot(QWidget* window, const QString& name) {
    const QString dir = screenshotsDir();
    if (dir.isEmpty()) return true;
    QImage picture;
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && window->isVisible()) {
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window)) return false;
        QTest::qWait(400);  // the window manager frames and paints the window
        const QRect frame = window->frameGeometry();
        picture = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    } else {
        picture = window->grab().toImage();
    }
    return !picture.isNull() && picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace guikit
