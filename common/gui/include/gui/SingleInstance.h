#pragma once
// One copy of a program per user and installation.
//  - "A top-level window of the window class" is a local socket named after the window class,
//    on which the first instance's main window listens; a second instance that reaches it asks
//    it to come to the foreground.
//  - The named mutex is a lock file, locked (flock) for the life of the process.
// Both live in the user's private folder (plat::privateRuntimeFolder: XDG_RUNTIME_DIR, else a
// 0700 folder of the user's own in the temporary directory), never under a shared name another
// user could create first; their names carry a key of the installation (the program's folder),
// so that copies installed in two places run side by side. GUI thread only.
#include <QObject>
#include <QString>
#include <string>

class QLocalServer;
class QWidget;

namespace gui {

// The folder the running program lies in (its installation).
std::string installationFolder();
// The key of an installation in the guard's names: 16 hexadecimal digits of the SHA-256 of its
// folder (by default the running program's).
std::string installationKey(const std::string& folder = installationFolder());
// The folder of the socket and the lock file; "" when the user has no private one (why in
// *refusal): the program then runs without the guard.
std::string instanceRuntimeDir(std::string* refusal = nullptr);
// Full path of the socket standing for the window class ("<dir>/<class>-<key>.sock"); empty
// without a private folder.
QString instanceSocketPath(const QString& windowClass, const std::string& key = installationKey());

// Step 1 of the entry point: true when a first instance was found and asked to come forward.
bool activateRunningInstance(const QString& windowClass);

// The named mutex ("<dir>/<name>-<key>.lock"). Released when the object ends (the process ends).
class TNamedMutex {
public:
    enum class State {
        Held,           // ours
        HeldElsewhere,  // another copy of the same installation holds it
        Unavailable,    // no private folder, or the lock file cannot be made there
    };
    explicit TNamedMutex(const std::string& name, const std::string& key = installationKey());
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;
    State state() const { return state_; }
    bool acquired() const { return state_ == State::Held; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

// Standard error, for whoever started the program from a script or a terminal: this copy ends
// because another of the same installation runs (whose window came forward when `activated`).
void noteAnotherCopyRuns(const std::string& title, bool activated);
// Standard error: the user has no private folder for the guard; this copy runs without it.
void noteUnguarded(const std::string& title);

// Makes the window findable by its class: listens on the socket and brings the window to the
// foreground whenever a second instance knocks. Call only while holding the named mutex (a
// leftover socket of an ended process is then removed safely).
class TInstanceListener : public QObject {
public:
    TInstanceListener(const QString& windowClass, QWidget* window, const std::string& key = installationKey());
    bool listening() const;
    int activationRequests() const { return requests_; }

private:
    void bringToFront();
    QLocalServer* server_;
    QWidget* window_;
    int requests_ = 0;
};

}  // namespace gui
