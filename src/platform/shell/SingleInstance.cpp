#include "platform/shell/SingleInstance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>

namespace desktop {

namespace {

constexpr int kConnectWaitMs = 1000;
const QByteArray kActivateRequest = "activate\n";

std::function<void()>& ActivateHandler() {
  static std::function<void()> handler;
  return handler;
}

void ServeRequest(QLocalSocket* client) {
  QObject::connect(client, &QLocalSocket::readyRead, client, [client] {
    if (!client->canReadLine()) return;
    const QByteArray line = client->readLine(64);
    client->disconnectFromServer();
    if (line == kActivateRequest && ActivateHandler()) ActivateHandler()();
  });
  QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
}

// Abstract sockets are visible to every user: only a holder of our own
// user counts, so another user cannot silence our start.
bool PeerIsSameUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  const int fd = static_cast<int>(socket.socketDescriptor());
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Another holder answers: ask it to come forward when wanted.
bool ReachHolder(const QString& socketName, bool activate) {
  QLocalSocket socket;
  socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  socket.connectToServer(socketName);
  if (!socket.waitForConnected(kConnectWaitMs) || !PeerIsSameUser(socket)) return false;
  if (activate) {
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(kConnectWaitMs);
  }
  socket.disconnectFromServer();
  return true;
}

bool Hold(const QString& socketName) {
  // Parented to the application: it lives exactly as long as the process's
  // event loop can serve it.
  auto* server = new QLocalServer(QCoreApplication::instance());
  server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
  if (!server->listen(socketName)) {
    delete server;
    return false;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* client = server->nextPendingConnection()) ServeRequest(client);
  });
  return true;
}

}  // namespace

std::string InstanceSocketName(const std::string& name) {
  // One console per user and desktop session, as a session-wide named
  // object would give: the display tells the sessions apart.
  std::string session;
  if (const char* display = std::getenv("DISPLAY")) session = display;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); session.empty() && wayland) {
    session = wayland;
  }
  return name + "-" + std::to_string(::getuid()) + (session.empty() ? "" : "-" + session);
}

bool ClaimSingleInstance(const std::string& name, bool activate) {
  const QString socketName = QString::fromStdString(InstanceSocketName(name));
  if (ReachHolder(socketName, activate)) return true;
  if (Hold(socketName)) return false;
  // Lost a race with a start at the same moment: that one holds it now.
  return ReachHolder(socketName, activate);
}

void SetActivateHandler(std::function<void()> handler) {
  ActivateHandler() = std::move(handler);
}

}  // namespace desktop
