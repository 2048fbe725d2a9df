// One copy of the program as far as the single-instance guard is concerned,
// for tests that need real separate processes.
//   single_instance_peer first NAME        holds the lock and answers requests
//   single_instance_peer busy NAME         holds the lock but its main thread never answers
//   single_instance_peer second NAME MS    asks the first copy, waiting MS at most
#include "uSingle.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    const char* mode = argv[1];
    TSingleInstance guard(argv[2]);
    if (std::strcmp(mode, "second") == 0) {
        if (guard.Acquire() == TSingleInstance::Acquired) {
            Say("first");
            return 3;
        }
        Say(guard.ActivateFirstCopy(argc > 3 ? std::atoi(argv[3]) : 3000) ? "answered" : "no answer");
        return 0;
    }
    if (guard.Acquire() != TSingleInstance::Acquired) {
        Say("locked");
        return 4;
    }
    guard.Listen([] { Say("activated"); });
    Say("ready");
    if (std::strcmp(mode, "busy") == 0)
        QTimer::singleShot(0, [] { ::sleep(30); });
    return app.exec();
}
