// The baseline for start-up figures: an empty Qt Quick window with the same Qt and the same
// size as the application, drawn by Qt Quick's default renderer (or the one QT_QUICK_BACKEND /
// QSG_RHI_BACKEND name). Prints "first-frame-at MS" when its first frame is on screen (and the
// renderer that drew it), then quits after the settle time given as the first argument (ms).
#include "bench/benchsupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>

using tideloom::bench::monotonicMs;
using tideloom::bench::rendererName;

int main(int argc, char **argv) {
    std::printf("main-entered-at %.1f\n", monotonicMs());
    QGuiApplication app(argc, argv);
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0xfa, 0xf8, 0xf5));
    view.resize(1280, 800);
    std::atomic<bool> reported{false};
    // Swapped on the render thread; the time is taken there.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (reported.exchange(true))
                return;
            const double at = monotonicMs();
            std::printf("renderer %s\nfirst-frame-at %.1f\n", rendererName(view), at);
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                &app, [&] { QTimer::singleShot(settleMs, &app, &QCoreApplication::quit); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    view.show();
    return QGuiApplication::exec();
}
