// Triage and the Map with many waiting mentions, in the real application (the same run() as
// the product, its database seeded beforehand): the time to the first frame that shows cards,
// the time to jump to the end of the list, a page-by-page scroll through all of it, and how many
// cards exist at once (a virtualised list builds only those near the visible part).
//   tideloom_bench_views [PAGES [STARTED_AT_MS]]
// PAGES: how many pages to scroll through (0 or none: all). STARTED_AT_MS: the monotonic clock
// in ms just before the process was started, which the first-frame time is counted from.
#include "bench/benchsupport.h"
#include "src/lib.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using tideloom::bench::findItem;

namespace {

// Every item, drawn or held for reuse, whose objectName begins with `prefix`.
int countItems(QQuickItem *item, const QString &prefix) {
    if (!item)
        return 0;
    int count = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countItems(child, prefix);
    return count;
}

// Waits, in the application's own event loop, until `done` holds; false after a minute. The
// harness never runs a nested loop: objects the views release with deleteLater() go at once,
// as they do in the application.
QCoro::Task<bool> waitUntil(std::function<bool()> done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
    co_return true;
}

// Counts the window's frames on the render thread: a frame whose synchronisation began after a
// change on the main thread shows that change (the main thread waits while it runs).
struct FrameClock {
    std::atomic<int> synchronized{0};
    int inFlight = 0; // render thread only
    std::atomic<int> swapped{0};
    std::atomic<std::int64_t> swappedAtNs{0};

    explicit FrameClock(QQuickWindow &window) {
        QObject::connect(
            &window, &QQuickWindow::beforeSynchronizing, &window,
            [this] { inFlight = ++synchronized; }, Qt::DirectConnection);
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [this] {
                swappedAtNs = std::chrono::steady_clock::now().time_since_epoch().count();
                swapped = inFlight;
            },
            Qt::DirectConnection);
    }
};

using Clock = std::chrono::steady_clock;

// Waits until a frame that shows what the main thread has changed so far is on screen, and
// answers when it was swapped.
QCoro::Task<Clock::time_point> nextFrame(QQuickWindow &window, FrameClock &frames) {
    const int after = frames.synchronized;
    window.update();
    while (frames.swapped <= after)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    co_return Clock::time_point(Clock::duration(frames.swappedAtNs.load()));
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct ScrollFigures {
    double jumpToEndMs = 0;
    int pages = 0;
    double totalMs = 0;
    double medianMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
    int mostItems = 0;
};

// Jumps to the end and back, then scrolls one page per frame from the top for `pageLimit` pages
// (or to the end).
QCoro::Task<ScrollFigures> scroll(QQuickWindow &window, FrameClock &frames, QQuickItem *list,
                                  const QString &itemPrefix, int pageLimit) {
    ScrollFigures figures;
    Clock::time_point start = Clock::now();
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    figures.jumpToEndMs = msBetween(start, co_await nextFrame(window, frames));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    co_await nextFrame(window, frames);

    std::vector<double> pages;
    const Clock::time_point whole = Clock::now();
    Clock::time_point last = whole;
    while (pageLimit <= 0 || figures.pages < pageLimit) {
        if (list->property("atYEnd").toBool())
            break;
        start = Clock::now();
        list->setProperty("contentY", list->property("contentY").toReal() + list->height());
        last = co_await nextFrame(window, frames);
        pages.push_back(msBetween(start, last));
        figures.mostItems =
            std::max(figures.mostItems, countItems(window.contentItem(), itemPrefix));
        ++figures.pages;
    }
    figures.totalMs = msBetween(whole, last);
    if (!pages.empty()) {
        std::sort(pages.begin(), pages.end());
        figures.medianMs = pages[pages.size() / 2];
        figures.p95Ms = pages[std::min(pages.size() - 1, pages.size() * 95 / 100)];
        figures.maxMs = pages.back();
    }
    co_return figures;
}

void report(const char *view, const ScrollFigures &f, int rows) {
    std::printf("%-6s jump to end %8.1f ms\n", view, f.jumpToEndMs);
    std::printf("%-6s page scroll %d pages in %.0f ms: per page median %.1f ms, p95 %.1f ms, "
                "max %.1f ms\n",
                view, f.pages, f.totalMs, f.medianMs, f.p95Ms, f.maxMs);
    std::printf("%-6s most cards built at once while scrolling: %d (of %d list rows)\n", view,
                f.mostItems, rows);
}

void click(QQuickWindow &window, QQuickItem *item) {
    const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
}

// When the kernel started this process, on the steady clock (CLOCK_MONOTONIC on Linux).
Clock::time_point processStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // Field 22 of the file (the 20th after the name) is the start time in clock ticks.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double seconds = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

QCoro::Task<void> measure(QQuickWindow &window, Clock::time_point started, int pageLimit) {
    FrameClock frames(window);

    // Triage: the first frame that shows cards.
    QQuickItem *triage = nullptr;
    if (!co_await waitUntil([&] {
            triage = findItem(window.contentItem(), QStringLiteral("triageList"));
            return triage && triage->property("count").toInt() > 0;
        })) {
        std::fprintf(stderr, "Triage never showed its cards\n");
        co_return;
    }
    const double triageFirst = msBetween(started, co_await nextFrame(window, frames));
    const int triageRows = triage->property("count").toInt();
    std::printf("triage first frame with cards %8.1f ms after the process began (%d list rows)\n",
                triageFirst, triageRows);
    std::printf("triage cards built after the first frame: %d\n",
                countItems(window.contentItem(), QStringLiteral("card_")));
    report("triage", co_await scroll(window, frames, triage, QStringLiteral("card_"), pageLimit),
           triageRows);

    // The Map, reached by its sidebar item.
    QQuickItem *nav = findItem(window.contentItem(), QStringLiteral("navMap"));
    if (!nav) {
        std::fprintf(stderr, "no Map item in the sidebar\n");
        co_return;
    }
    const Clock::time_point clicked = Clock::now();
    click(window, nav);
    QQuickItem *lines = nullptr;
    if (!co_await waitUntil([&] {
            lines = findItem(window.contentItem(), QStringLiteral("mapLines"));
            return lines && lines->property("count").toInt() > 0;
        })) {
        std::fprintf(stderr, "the Map never showed its cards\n");
        co_return;
    }
    const double mapFirst = msBetween(clicked, co_await nextFrame(window, frames));
    const int mapRows = lines->property("count").toInt();
    std::printf("map    first frame with cards %8.1f ms after the click (%d board lines)\n",
                mapFirst, mapRows);
    std::printf("map    cards built after the first frame: %d\n",
                countItems(window.contentItem(), QStringLiteral("mapCard_")));
    report("map", co_await scroll(window, frames, lines, QStringLiteral("mapCard_"), pageLimit),
           mapRows);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident %.1f MB\n", usage.ru_maxrss / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    const int pageLimit = argc > 1 ? std::atoi(argv[1]) : 0;
    // The launcher's reading of the monotonic clock just before it started the process, or the
    // kernel's record of when the process began (to 10 ms).
    const Clock::time_point started =
        argc > 2 ? Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double, std::milli>(std::atof(argv[2]))))
                 : processStart();
    std::optional<QCoro::Task<void>> running;
    tideloom::host::RunOptions options;
    options.onStarted = [&](tideloom::host::Host &, QQuickWindow &window) {
        QTimer::singleShot(0, &window, [&] {
            running.emplace([](QQuickWindow &window, Clock::time_point started,
                               int pageLimit) -> QCoro::Task<void> {
                co_await measure(window, started, pageLimit);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            }(window, started, pageLimit));
        });
    };
    // Only the program's name goes on to Qt.
    int qtArgc = 1;
    return tideloom::host::run(qtArgc, argv, options);
}
