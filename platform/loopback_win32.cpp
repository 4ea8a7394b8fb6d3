// Win32 implementation of the loopback sockets (Winsock 2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/loopback.h"

namespace platform {

namespace {

// Winsock wants one start per process before any socket call.
bool StartWinsock() {
  // The static is initialised once, even when threads arrive together, and keeps its result: after
  // a failed start every later call returns false without trying again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool ReadableWithin(SocketHandle socket, int milliseconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket), &readable);
  // select wants seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
  timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
  // Winsock ignores the first argument. A timeout (0) and SOCKET_ERROR both come out as false.
  return select(0, &readable, nullptr, nullptr, &wait) == 1;
}

}  // namespace

SocketHandle ListenOnLoopback(uint16_t* port) {
  // The one place that starts Winsock: the functions below rely on being given a socket that came
  // from here or from AcceptWithin.
  if (!StartWinsock()) return kNoSocket;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(listener);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return static_cast<SocketHandle>(listener);
}

SocketHandle AcceptWithin(SocketHandle listener, int milliseconds) {
  if (!ReadableWithin(listener, milliseconds)) return kNoSocket;
  const SOCKET connection = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return connection == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(connection);
}

long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds) {
  // No data in time gives 0, the same answer as an orderly close by the peer.
  if (!ReadableWithin(socket, milliseconds)) return 0;
  const int received = recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
  return received == SOCKET_ERROR ? -1 : received;
}

bool SendAll(SocketHandle socket, const char* data, size_t size) {
  while (size > 0) {
    // Winsock raises no signal when the peer has gone, so no flag is passed; the failure arrives
    // as SOCKET_ERROR.
    const int sent = send(static_cast<SOCKET>(socket), data, static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR || sent == 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

void CloseSocket(SocketHandle socket) {
  // A Winsock socket is not a C runtime descriptor, so it needs closesocket rather than close.
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

}  // namespace platform
