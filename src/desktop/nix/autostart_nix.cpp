#include "src/desktop/autostart.h"

#include "tideloom_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tideloom::host {

namespace {

// An Exec value names its program as one quoted argument; inside the quotes `"`, `` ` ``, `$`
// and `\` are escaped, and `%` is doubled since it starts a field code.
QString quotedExecArgument(const QString &argument) {
    QString escaped;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString Autostart::entryPath() const {
    // $XDG_CONFIG_HOME/autostart, with the usual fallback to ~/.config.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + QString::fromUtf8(config::kAppId) +
                                 QStringLiteral(".desktop"));
}

bool Autostart::isEnabled() const {
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Session tools switch an entry off by marking it rather than deleting it.
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line == QLatin1String("Hidden=true") ||
            line == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return true;
}

void Autostart::setEnabled(bool enabled) const {
    const QString path = entryPath();
    if (!enabled) {
        QFile entry(path);
        if (entry.exists() && !entry.remove())
            throw shell::CommandFailure("Could not remove " + path.toStdString() + ": " +
                                        entry.errorString().toStdString());
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw shell::CommandFailure("Could not create the folder of " + path.toStdString());
    QSaveFile entry(path);
    if (!entry.open(QIODevice::WriteOnly | QIODevice::Text))
        throw shell::CommandFailure("Could not write " + path.toStdString() + ": " +
                                    entry.errorString().toStdString());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tideloom\n"
                                        "Comment=Waits in the tray from the moment you log in\n"
                                        "Exec=%1 --hidden\n"
                                        "Icon=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedExecArgument(program_), QString::fromUtf8(config::kAppId));
    entry.write(text.toUtf8());
    if (!entry.commit())
        throw shell::CommandFailure("Could not write " + path.toStdString() + ": " +
                                    entry.errorString().toStdString());
}

} // namespace tideloom::host
