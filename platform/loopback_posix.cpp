// POSIX implementation of the loopback sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/loopback.h"

namespace platform {

namespace {

// True when `socket` is readable (data, a connection or its end) within the time.
bool ReadableWithin(SocketHandle socket, int milliseconds) {
  pollfd entry = {};
  entry.fd = static_cast<int>(socket);
  entry.events = POLLIN;
  // A timeout (0) and a failed poll (-1) both give false. A peer that hangs up also makes poll
  // return 1, so the wait ends early and the recv that follows tells what happened.
  return poll(&entry, 1, milliseconds) == 1;
}

}  // namespace

SocketHandle ListenOnLoopback(uint16_t* port) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return kNoSocket;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes bind pick a free port; getsockname then overwrites `address` with the one chosen,
  // which is why `port` is read from it only after all three calls succeed.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return listener;
}

SocketHandle AcceptWithin(SocketHandle listener, int milliseconds) {
  if (!ReadableWithin(listener, milliseconds)) return kNoSocket;
  const int connection = accept(static_cast<int>(listener), nullptr, nullptr);
  return connection < 0 ? kNoSocket : connection;
}

long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds) {
  // Returning 0 here means a caller cannot tell silence from the peer's orderly close, for which
  // recv gives 0 too; -1 comes only from recv itself.
  if (!ReadableWithin(socket, milliseconds)) return 0;
  const ssize_t received = recv(static_cast<int>(socket), buffer, size, 0);
  return received < 0 ? -1 : static_cast<long>(received);
}

bool SendAll(SocketHandle socket, const char* data, size_t size) {
  while (size > 0) {
    // No SIGPIPE when the peer has gone: a failed send is reported instead.
    const ssize_t sent = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    // send may take only part: of 10 bytes with 4 taken, `data` moves on 4 and 6 remain.
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void CloseSocket(SocketHandle socket) {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

}  // namespace platform
