// Runs the real application start-up (the same run() as the product) and reports when its
// first frame is on screen, then quits after the settle time given as the first argument (ms).
#include "src/lib.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    tideloom::host::RunOptions options;
    options.onStarted = [&](tideloom::host::Host &, QQuickWindow &window) {
        auto reported = std::make_shared<bool>(false);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&, reported] {
            if (*reported)
                return;
            *reported = true;
            std::printf("first-frame %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
            QTimer::singleShot(settleMs, QCoreApplication::instance(), &QCoreApplication::quit);
        });
    };
    return tideloom::host::run(argc, argv, options);
}
