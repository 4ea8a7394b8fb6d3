#!/usr/bin/env python3
"""The loopback sockets of the test servers (platform/loopback.h), driven
through tests/loopback_peer with this script as the client: the listener
takes connections on 127.0.0.1 only, and every call ends as its contract
says when no client comes, when nothing is sent, when the client closes and
when it resets the connection.

Usage: loopback_test.py PATH/TO/loopback_peer
"""
import socket
import struct
import subprocess
import sys
import time

# Longer than any call below waits: a call that blocks past its time is a hang.
ANSWER_SECONDS = 10


class Peer:
    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, bufsize=1)

    def call(self, line):
        self.send(line)
        return self.answer()

    def send(self, line):
        """Sends a call whose answer comes only after the client's move."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def answer(self):
        return self.process.stdout.readline().rstrip("\n")

    def end(self):
        self.process.stdin.close()
        return self.process.wait(timeout=ANSWER_SECONDS)


def connect(address, port):
    return socket.create_connection((address, port), timeout=ANSWER_SECONDS)


def connects(address, port):
    """Whether a connection to the address and port is taken."""
    try:
        connect(address, port).close()
        return True
    except OSError:
        return False


def receive_all(client, size):
    """Exactly `size` bytes from the client's socket."""
    data = b""
    while len(data) < size:
        more = client.recv(size - len(data))
        if not more:
            break
        data += more
    return data


def reset(client):
    """Closes with a reset instead of an orderly end."""
    client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    client.close()


def main():
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: got {got!r}, wanted {wanted!r}")

    peer = Peer(sys.argv[1])
    listened = peer.call("listen")
    if not listened.startswith("port "):
        print(f"listen: {listened}", file=sys.stderr)
        return 1
    port = int(listened.split()[1])

    # Bound to 127.0.0.1 alone: another loopback address of the machine
    # (all of 127/8 reaches this host) finds no listener.
    if connects("127.0.0.2", port):
        failures.append("a connection to 127.0.0.2 was taken: the listener is not on 127.0.0.1 only")
    expect("accept with no client", peer.call("accept 100"), "none")

    client = connect("127.0.0.1", port)
    expect("accept", peer.call("accept 5000"), "accepted")
    expect("receive before anything is sent", peer.call("receive 100"), "received 0 ")
    client.sendall(b"ping")
    expect("receive", peer.call("receive 5000"), "received 4 ping")
    expect("send", peer.call("send pong"), "sent 1")
    expect("send of one byte", peer.call("send !"), "sent 1")
    expect("what the client got", receive_all(client, 5), b"pong!")
    client.shutdown(socket.SHUT_WR)
    expect("receive after the client's end", peer.call("receive 5000"), "received 0 ")
    client.close()
    expect("close", peer.call("close"), "closed")
    expect("close of no socket", peer.call("close"), "closed")

    # A client that resets: the receive fails, and so does a send.
    client = connect("127.0.0.1", port)
    expect("accept", peer.call("accept 5000"), "accepted")
    reset(client)
    time.sleep(0.2)
    expect("receive after a reset", peer.call("receive 5000"), "received -1 ")
    expect("send after a reset", peer.call("send " + "x" * 60), "sent 0")
    expect("close", peer.call("close"), "closed")

    # Once the listener is closed, nothing connects and nothing is accepted.
    expect("close of the listener", peer.call("close-listener"), "closed")
    if connects("127.0.0.1", port):
        failures.append("a connection was taken after the listener was closed")
    expect("accept on no listener", peer.call("accept 100"), "none")
    expect("exit status", peer.end(), 0)

    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
