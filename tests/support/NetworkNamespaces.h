#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Runs a program and waits for it (20 s at most); true when it ended normally with exit code 0.
bool runProgram(const QString &program, const QStringList &arguments, QString *output = nullptr);

// Runs `ip` with blank-separated arguments.
bool ip(const QString &arguments);

// Runs `sysctl -qw <setting>` inside the named network namespace.
bool sysctlInNamespace(const QString &ns, const QString &setting);

// The command line that runs `command` inside the named network namespace (arguments for `ip`).
QStringList inNamespace(const QString &ns, const QStringList &command);

// Test namespaces are named `prefix` + the pid of the test that made them + a suffix of letters. This
// deletes those of earlier runs that died before they could delete them (their process is gone).
void removeStaleNamespaces(const QString &prefix);

// Moves this process into a network namespace of its own, with its loopback up, so that a test can
// listen on any port and connect to it without meeting other programs. Root makes a plain network
// namespace; anyone else a user namespace with it, which a process can enter only while it has a single
// thread: call this first thing in main(). Returns an empty text, or why it could not.
QString enterPrivateNetwork();

// As root, moves this process into a plain network namespace of its own with its loopback up, then runs
// `ip` with each of `steps` (routes such as "route add 198.18.0.0/24 dev lo"). Returns an empty text, or
// why it could not (a reason to skip).
QString enterRootNetwork(const QStringList &steps);

} // namespace testsupport
