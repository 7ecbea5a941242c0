#pragma once
// A process a test starts (the back end, a private display, a test child) ends with the test,
// also when the test crashes, aborts or is killed by the runner at its time limit.

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>

inline void endWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}
