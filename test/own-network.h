/* A network of the test's own: the loopback interface alone, in a network namespace that
 * nothing else on the machine shares.  The tests that must take a fixed port (the studio's
 * 11111) or a fixed abstract socket name run there, so a studio, a benchmark or another
 * suite that holds the same port beside them changes nothing for them. */
#pragma once

#include <string>

/* Moves the calling process into a network namespace of its own and brings its loopback
 * interface up.  As root only the network namespace is new; otherwise a user namespace
 * that maps the user and group onto themselves comes with it, which the system grants only
 * to a process of one thread.  The programs the process starts afterwards inherit both.
 * False, with the reason in error, when the system refuses; the process is then where it
 * was. */
bool EnterOwnNetwork(std::string &error);
