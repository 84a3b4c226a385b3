#pragma once

#include <QByteArray>
#include <QString>

namespace kvq {

// The install scripts take the unpacked package's folder as their first and the installation
// folder as their second argument; every use of either is quoted, so folders with blanks or
// shell characters stay one argument.

// A Windows batch file (CR LF line ends): waits until no Tessaly.exe or Brevanta.exe runs, copies
// the package over the installation, removes the old program name when the new one is
// Tessaly.exe, starts the new program and deletes itself.
QByteArray windowsInstallScript(const QString& newProgram);

// A POSIX shell script of the same steps; it waits for the process given as its third argument.
QByteArray shellInstallScript(const QString& newProgram);

} // namespace kvq
