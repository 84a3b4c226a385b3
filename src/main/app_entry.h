#pragma once

// The boundary between the desktop host and the application library. Plain C, so that the host
// needs nothing of the application but this header.

#include <QtGlobal>

class QMainWindow;

extern "C" {

// What the host answers on the window channel "lumetra/window".
struct KvqWindowChannel {
    void* context;
    // Handles one method call with a UTF-8 text argument; returns 0 on success, 1 when the
    // method is not implemented.
    int (*invoke)(void* context, const char* method, const char* utf8Argument);
};

// Builds the application inside the host's window. Returns 0 when it started.
using KvqStartFunction = int (*)(QMainWindow* window, KvqWindowChannel channel);
Q_DECL_EXPORT int kvqStart(QMainWindow* window, KvqWindowChannel channel);
}
