// A listening socket handed over by the service manager (socket activation):
// LISTEN_PID names the process meant, LISTEN_FDS counts the descriptors
// passed from 3 on. The card service takes exactly one.
#pragma once

#include <sys/types.h>

#include <string>

namespace drv {

inline constexpr int kFirstHandedOverFd = 3;

struct THandover {
  int fd = -1;        // the listening socket, or -1 when none was handed over
  std::string error;  // set when a handover was meant for us but is unusable
};

// Reads the two variables' texts (null when unset) for the process `self`.
THandover ParseHandover(const char* listenPid, const char* listenFds, pid_t self);

// Empty when `fd` is a listening local stream socket; else why not.
std::string CheckListeningSocket(int fd);

// Takes the socket handed to this process, if any: checks it, makes it
// non-blocking and close-on-exec, and clears the variables so that no child
// takes them for its own.
THandover TakeHandedOverSocket();

}  // namespace drv
