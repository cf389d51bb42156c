/*
 * Keeps one copy of a program running per installation, using a lock file and a local socket in
 * the private runtime folder. Both names carry a key hashed from the installation folder, so
 * copies installed elsewhere do not collide. A starting program first tries the socket, which
 * brings the running window forward, then takes the lock, and listens only afterwards. Without a
 * private folder the paths are empty and each step gives up quietly.
 */
#include "gui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cstdio>
#include <filesystem>

#include "platform/PrivateFolder.h"

namespace gui {
namespace {

// "<name>-<installation key>" + suffix in the private folder; "" without one.
std::string guardPath(const std::string& name, const std::string& key, const char* suffix) {
    const std::string folder = instanceRuntimeDir();
    if (folder.empty()) return "";
    return (std::filesystem::path(folder) / (name + "-" + key + suffix)).string();
}

}  // namespace

std::string installationFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string installationKey(const std::string& folder) {
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
    // 16 hex digits are the first 8 bytes of the digest; Linux limits a socket path to 108 bytes,
    // so the key stays short.
    return digest.toHex().left(16).toStdString();
}

std::string instanceRuntimeDir(std::string* refusal) { return plat::privateRuntimeFolder(refusal); }

QString instanceSocketPath(const QString& windowClass, const std::string& key) {
    return QString::fromStdString(guardPath(windowClass.toStdString(), key, ".sock"));
}

bool activateRunningInstance(const QString& windowClass) {
    const QString path = instanceSocketPath(windowClass);
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    // The socket may already be unconnected here, and waiting in that state only earns a Qt
    // warning.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return true;
}

TNamedMutex::TNamedMutex(const std::string& name, const std::string& key) {
    const std::string p = guardPath(name, key, ".lock");
    if (p.empty()) return;  // no private folder: state Unavailable
    // O_NOFOLLOW: even in a private folder no link is followed.
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // LOCK_NB makes a second copy return at once instead of waiting for the first one to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        state_ = State::HeldElsewhere;
        return;
    }
    fd_ = fd;
    state_ = State::Held;
}

TNamedMutex::~TNamedMutex() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays for the next run
}

void noteAnotherCopyRuns(const std::string& title, bool activated) {
    std::fprintf(stderr, "%s: program už beží (inštalácia %s)%s; táto kópia končí.\n", title.c_str(),
                 installationFolder().c_str(), activated ? ", jeho okno je v popredí" : "");
    std::fflush(stderr);
}

void noteUnguarded(const std::string& title) {
    std::string refusal;
    // Asks for the folder again to tell the two causes apart: if it exists now, the lock file was
    // what failed.
    if (!instanceRuntimeDir(&refusal).empty()) refusal = "the lock file cannot be made there";
    std::fprintf(stderr, "%s: súkromný priečinok pre zámok programu nie je k dispozícii (%s); beží bez neho.\n",
                 title.c_str(), refusal.c_str());
    std::fflush(stderr);
}

TInstanceListener::TInstanceListener(const QString& windowClass, QWidget* window, const std::string& key)
    : QObject(window), server_(new QLocalServer(this)), window_(window) {
    const QString path = instanceSocketPath(windowClass, key);
    if (path.isEmpty()) return;
    // A killed copy leaves its socket file behind, and listen would then fail because the address
    // is in use.
    QLocalServer::removeServer(path);
    // Must precede listen, which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(path);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // The connection itself is the request; the bytes sent are not read. Each socket deletes
        // itself once its peer disconnects.
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            ++requests_;
            bringToFront();
        }
    });
}

bool TInstanceListener::listening() const { return server_->isListening(); }

void TInstanceListener::bringToFront() {
    // Raising alone does not restore a minimized window.
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

}  // namespace gui
