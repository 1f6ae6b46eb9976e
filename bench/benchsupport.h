#pragma once
// Small pieces the whole-process benchmark programs share.

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <ctime>

namespace tideloom::bench {

// Milliseconds on the system's monotonic clock, the one the measuring script reads before it
// starts the process: so the figures cover loading the program too.
inline double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The scene graph's drawing interface of a window, for the figures' labels.
inline const char *rendererName(QQuickWindow &window) {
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

// The first visible item named `name` under `item`, depth first.
inline QQuickItem *findItem(QQuickItem *item, const QString &name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace tideloom::bench
