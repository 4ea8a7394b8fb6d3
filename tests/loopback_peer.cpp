// The server side of the loopback sockets, one call per line of standard
// input, each answered with one line on standard output, so that
// tests/loopback_test.py can play the client between the calls:
//
//   listen            -> "port N" | "failed"
//   accept MS         -> "accepted" | "none"
//   receive MS        -> "received N BYTES" (N as ReceiveWithin returns it)
//   send TEXT         -> "sent 1" | "sent 0"
//   close             -> "closed" (the connection; again: kNoSocket, ignored)
//   close-listener    -> "closed"
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/loopback.h"

int main() {
  platform::SocketHandle listener = platform::kNoSocket;
  platform::SocketHandle connection = platform::kNoSocket;
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (command == "listen") {
      uint16_t port = 0;
      listener = platform::ListenOnLoopback(&port);
      std::cout << (listener == platform::kNoSocket ? "failed" : "port " + std::to_string(port));
    } else if (command == "accept") {
      connection = platform::AcceptWithin(listener, std::stoi(argument));
      std::cout << (connection == platform::kNoSocket ? "none" : "accepted");
    } else if (command == "receive") {
      char buffer[64];
      const long received =
          platform::ReceiveWithin(connection, buffer, sizeof(buffer), std::stoi(argument));
      std::cout << "received " << received << " "
                << std::string(buffer, received > 0 ? static_cast<size_t>(received) : 0);
    } else if (command == "send") {
      std::cout << "sent " << platform::SendAll(connection, argument.data(), argument.size());
    } else if (command == "close") {
      platform::CloseSocket(connection);
      connection = platform::kNoSocket;
      std::cout << "closed";
    } else if (command == "close-listener") {
      platform::CloseSocket(listener);
      listener = platform::kNoSocket;
      std::cout << "closed";
    } else {
      std::cout << "unknown command " << command;
    }
    std::cout << std::endl;
  }
  return 0;
}
