#include "src/desktop/commandline.h"

#include "tideloom_config.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace tideloom::host {

namespace {

constexpr int kUsageError = 2;

QString usageFor(const QCommandLineParser &parser, const QString &program) {
    // Without an application object the parser names the program with a placeholder.
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), program);
    return text;
}

} // namespace

CommandLine parseCommandLine(int argc, const char *const *argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString program = arguments.isEmpty() ? QStringLiteral("tideloom")
                                                : QFileInfo(arguments.constFirst()).fileName();
    if (arguments.isEmpty())
        arguments << program;

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tideloom gathers the Slack mentions and unread mail waiting for you."));
    // Declared by hand: the parser's own help option would also offer Qt's options, which
    // this program does not accept.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption hidden(
        QStringLiteral("hidden"),
        QStringLiteral("Start in the tray without showing the window (used at login)."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(hidden);

    CommandLine command;
    if (!parser.parse(arguments)) {
        command.exitStatus = kUsageError;
        command.output = program + QStringLiteral(": ") + parser.errorText() + QLatin1Char('\n') +
                         usageFor(parser, program);
        return command;
    }
    if (!parser.positionalArguments().isEmpty()) {
        command.exitStatus = kUsageError;
        command.output = program + QStringLiteral(": unexpected argument '") +
                         parser.positionalArguments().constFirst() + QStringLiteral("'.\n") +
                         usageFor(parser, program);
        return command;
    }
    if (parser.isSet(help)) {
        command.exitStatus = 0;
        command.output = usageFor(parser, program);
        return command;
    }
    if (parser.isSet(version)) {
        command.exitStatus = 0;
        command.output = QString::fromUtf8(config::kAppName) + QLatin1Char(' ') +
                         QString::fromUtf8(config::kVersion) + QLatin1Char('\n');
        return command;
    }
    command.hidden = parser.isSet(hidden);
    return command;
}

int finishCommandLine(const CommandLine &command) {
    std::FILE *stream = command.exitStatus == 0 ? stdout : stderr;
    const QByteArray text = command.output.toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stream);
    std::fflush(stream);
    return command.exitStatus;
}

} // namespace tideloom::host
