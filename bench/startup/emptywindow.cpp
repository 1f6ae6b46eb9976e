// The baseline for start-up figures: an empty Qt Quick window with the same Qt, the same size
// and the same renderer as the application. Prints "first-frame MS" when its first frame is on
// screen, then quits after the settle time given as the first argument (ms).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QGuiApplication app(argc, argv);
    const int settleMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0xfa, 0xf8, 0xf5));
    view.resize(1280, 800);
    bool reported = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        if (reported)
            return;
        reported = true;
        std::printf("first-frame %lld\n", static_cast<long long>(sinceStart.elapsed()));
        std::fflush(stdout);
        QTimer::singleShot(settleMs, &app, &QCoreApplication::quit);
    });
    view.show();
    return QGuiApplication::exec();
}
