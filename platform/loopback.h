// TCP on the loopback interface only, for the small HTTP server that the
// tessaly-host tests start. A library of its own (tessaly_loopback), so that
// nothing that the plug-in links pulls in the system's socket library.
#ifndef TESSALY_PLATFORM_LOOPBACK_H
#define TESSALY_PLATFORM_LOOPBACK_H

#include <cstddef>
#include <cstdint>

namespace platform {

// An open socket; kNoSocket for none.
using SocketHandle = intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A listening socket on 127.0.0.1 at a port the system picks, written to
// `port`; kNoSocket on failure.
SocketHandle ListenOnLoopback(uint16_t* port);

// The next connection, waiting at most `milliseconds`; kNoSocket when none
// came in that time or on failure.
SocketHandle AcceptWithin(SocketHandle listener, int milliseconds);

// Up to `size` bytes, waiting at most `milliseconds` for the first of them:
// the number received, 0 when the peer closed or nothing came, -1 on failure.
long ReceiveWithin(SocketHandle socket, char* buffer, size_t size, int milliseconds);

// Sends all of `data`; false when the connection failed first.
bool SendAll(SocketHandle socket, const char* data, size_t size);

// Closes the socket; kNoSocket is ignored.
void CloseSocket(SocketHandle socket);

}  // namespace platform

#endif  // TESSALY_PLATFORM_LOOPBACK_H
