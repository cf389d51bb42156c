#include "gui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

namespace gui {
namespace {

std::string perUserName(const std::string& name, const char* suffix) {
    return name + "-" + std::to_string(::getuid()) + suffix;
}

}  // namespace

std::string instanceRuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && std::filesystem::is_directory(runtime, ec)) return runtime;
    return std::filesystem::temp_directory_path(ec).string();
}

QString instanceSocketPath(const QString& windowClass) {
    const std::filesystem::path p =
        std::filesystem::path(instanceRuntimeDir()) / perUserName(windowClass.toStdString(), ".sock");
    return QString::fromStdString(p.string());
}

bool activateRunningInstance(const QString& windowClass) {
    QLocalSocket socket;
    socket.connectToServer(instanceSocketPath(windowClass));
    if (!socket.waitForConnected(1000)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
    return true;
}

TNamedMutex::TNamedMutex(const std::string& name) {
    const std::filesystem::path p = std::filesystem::path(instanceRuntimeDir()) / perUserName(name, ".lock");
    // O_NOFOLLOW: a link planted in a shared temporary directory is not followed.
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

TNamedMutex::~TNamedMutex() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays for the next run
}

TInstanceListener::TInstanceListener(const QString& windowClass, QWidget* window)
    : QObject(window), server_(new QLocalServer(this)), window_(window) {
    const QString path = instanceSocketPath(windowClass);
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(path);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            ++requests_;
            bringToFront();
        }
    });
}

bool TInstanceListener::listening() const { return server_->isListening(); }

void TInstanceListener::bringToFront() {
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

}  // namespace gui
