// Runs the real application start-up (the same run() as the product) and reports when its
// first frame is on screen ("first-frame-at MS") and when the first frame that shows the stored
// mentions as Triage cards is ("data-frame-at MS"), then quits after the settle time given as the
// first argument (ms), so that the peak memory includes the loaded lists.
#include "bench/benchsupport.h"
#include "src/lib.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

using tideloom::bench::findItem;
using tideloom::bench::monotonicMs;
using tideloom::bench::rendererName;

namespace {

bool showsCards(QQuickWindow &window) {
    QQuickItem *list = findItem(window.contentItem(), QStringLiteral("triageList"));
    return list && list->property("count").toInt() > 0;
}

} // namespace

int main(int argc, char **argv) {
    std::printf("main-entered-at %.1f\n", monotonicMs());
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    struct State {
        std::atomic<bool> firstShown{false};
        std::atomic<bool> cardsSynchronized{false};
        std::atomic<bool> cardsShown{false};
    };
    auto state = std::make_shared<State>();
    tideloom::host::RunOptions options;
    // The phases of the start-up, for telling where its time goes.
    options.beforeStart = [] { std::printf("application-made-at %.1f\n", monotonicMs()); };
    options.onHostBuilt = [](tideloom::host::Host &) {
        std::printf("host-built-at %.1f\n", monotonicMs());
    };
    options.onStarted = [&](tideloom::host::Host &, QQuickWindow &window) {
        std::printf("window-shown-at %.1f\n", monotonicMs());
            // Both signals come from the render thread. While it synchronises, the main thread
        // waits, so the items can be read then; the times are taken when the frame is swapped.
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [&window, state] {
                if (!state->cardsSynchronized && showsCards(window))
                    state->cardsSynchronized = true;
            },
            Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [&window, settleMs, state] {
                if (!state->firstShown.exchange(true)) {
                    const double at = monotonicMs();
                    std::printf("renderer %s\nfirst-frame-at %.1f\n", rendererName(window), at);
                }
                if (state->cardsSynchronized && !state->cardsShown.exchange(true)) {
                    std::printf("data-frame-at %.1f\n", monotonicMs());
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [settleMs] {
                            QTimer::singleShot(settleMs, QCoreApplication::instance(),
                                               &QCoreApplication::quit);
                        },
                        Qt::QueuedConnection);
                }
                std::fflush(stdout);
            },
            Qt::DirectConnection);
    };
    // Only the program's name goes on: the application refuses options it does not know.
    int appArgc = 1;
    return tideloom::host::run(appArgc, argv, options);
}
