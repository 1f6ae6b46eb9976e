#include "src/window/renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tideloom::host {

namespace {

bool isSet(const QString &value) {
    return !value.isEmpty() && value != QLatin1String("0") &&
           value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

} // namespace

bool preferSoftwareRenderer(const RendererFacts &facts) {
    if (!facts.onLinux)
        return false;
    if (!facts.env("QT_QUICK_BACKEND").isEmpty() || !facts.env("QSG_RHI_BACKEND").isEmpty())
        return false;
    if (isSet(facts.env("LIBGL_ALWAYS_SOFTWARE")))
        return true;
    return facts.renderNodes.isEmpty();
}

RendererFacts currentRendererFacts() {
    RendererFacts facts;
    facts.env = [](const char *name) { return qEnvironmentVariable(name); };
#if defined(Q_OS_LINUX)
    facts.onLinux = true;
    const QDir dri(QStringLiteral("/dev/dri"));
    for (const QFileInfo &node :
         dri.entryInfoList({QStringLiteral("renderD*")}, QDir::System | QDir::Files)) {
        if (node.isReadable() && node.isWritable())
            facts.renderNodes << node.absoluteFilePath();
    }
#endif
    return facts;
}

void chooseRenderer() {
    if (preferSoftwareRenderer(currentRendererFacts()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace tideloom::host
