#include "src/desktop/autostart.h"

#include "tideloom_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tideloom::host {

// A per-user launch agent starts the program at login, hidden.
QString Autostart::entryPath() const {
    return QDir::home().filePath(QStringLiteral("Library/LaunchAgents/") +
                                 QString::fromUtf8(config::kAppId) + QStringLiteral(".plist"));
}

bool Autostart::isEnabled() const {
    return QFileInfo::exists(entryPath());
}

void Autostart::setEnabled(bool enabled) const {
    const QString path = entryPath();
    if (!enabled) {
        QFile entry(path);
        if (entry.exists() && !entry.remove())
            throw shell::CommandFailure("Could not remove " + path.toStdString());
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly))
        throw shell::CommandFailure("Could not write " + path.toStdString());
    const QString plist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                         "<plist version=\"1.0\"><dict>\n"
                                         "<key>Label</key><string>%1</string>\n"
                                         "<key>ProgramArguments</key><array><string>%2</string>"
                                         "<string>--hidden</string></array>\n"
                                         "<key>RunAtLoad</key><true/>\n"
                                         "</dict></plist>\n")
                              .arg(QString::fromUtf8(config::kAppId), program_.toHtmlEscaped());
    entry.write(plist.toUtf8());
    if (!entry.commit())
        throw shell::CommandFailure("Could not write " + path.toStdString());
}

} // namespace tideloom::host
