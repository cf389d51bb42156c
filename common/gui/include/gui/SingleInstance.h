#pragma once
// One copy of a program per user.
//  - "A top-level window of the window class" is a per-user local socket named after the
//    window class, on which the first instance's main window listens; a second instance that
//    reaches it asks it to come to the foreground.
//  - The named mutex is a per-user lock file, locked (flock) for the life of the process.
// Both live in the per-user runtime directory: XDG_RUNTIME_DIR when set, else the temporary
// directory (TMPDIR). GUI thread only.
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;
class QWidget;

namespace gui {

// The directory of the socket and the lock file.
std::string instanceRuntimeDir();
// Full path of the socket standing for the window class ("<dir>/<class>-<uid>.sock").
QString instanceSocketPath(const QString& windowClass);

// Step 1 of the entry point: true when a first instance was found and asked to come forward.
bool activateRunningInstance(const QString& windowClass);

// The named mutex. acquired() is false when the lock file cannot be created or another process
// holds it. Released when the object ends (the process ends).
class TNamedMutex {
public:
    explicit TNamedMutex(const std::string& name);
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;
    bool acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Makes the window findable by its class: listens on the socket and brings the window to the
// foreground whenever a second instance knocks. Call only while holding the named mutex (a
// leftover socket of an ended process is then removed safely).
class TInstanceListener : public QObject {
public:
    TInstanceListener(const QString& windowClass, QWidget* window);
    bool listening() const;
    int activationRequests() const { return requests_; }

private:
    void bringToFront();
    QLocalServer* server_;
    QWidget* window_;
    int requests_ = 0;
};

}  // namespace gui
