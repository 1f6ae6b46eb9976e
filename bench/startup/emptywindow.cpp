// The baseline for start-up figures: an empty Qt Quick window with the same Qt and the same
// size as the application, drawn by Qt Quick's default renderer (or the one QT_QUICK_BACKEND /
// QSG_RHI_BACKEND name). Prints "first-frame-at MS" when its first frame is on screen (and the
// renderer that drew it), then quits after the settle time given as the first argument (ms).
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Milliseconds on the system's monotonic clock, the one the measuring script reads before it
// starts the process: so the figure covers loading the program too.
// The scene graph's drawing interface of a window, for the figures' labels.
static const char *rendererName(QQuickWindow &window) {
    const QSGRendererInterface *renderer = window.rendererInterface();
    switch (renderer ? renderer->graphicsApi() : QSGRendererInterface::Unknown) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "opengl";
    default:
        return "other";
    }
}

static double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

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
