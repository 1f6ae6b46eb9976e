/*
 * Reduces a CSS-style font stack to one family name. The search reads only the FontSystem it is
 * given, and installedFonts fills one from Qt's font database, so the search itself never asks Qt.
 */
#include "ui/theme/fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace tideloom::ui {

namespace {

// The family the font matcher picks for a style hint.
QString familyFor(QFont::StyleHint hint, const QString &alias) {
    QFont font(alias);
    font.setStyleHint(hint);
    // QFontInfo reports the family Qt really matched, whereas the QFont would only repeat the
    // alias asked for.
    return QFontInfo(font).family();
}

} // namespace

QString firstAvailableFamily(const QStringList &stack, const FontSystem &system) {
    for (const QString &entry : stack) {
        // The platform names of its own interface fonts: only that platform knows them.
        if (entry == u"-apple-system" || entry == u"BlinkMacSystemFont") {
            for (const auto &mac :
                 {QStringLiteral(".AppleSystemUIFont"), QStringLiteral("SF Pro Text")})
                if (system.hasFamily(mac))
                    return mac;
            // With neither family present the search moves on to the next entry; these two names
            // are never looked up themselves.
            continue;
        }
        // A generic name whose family is empty is not skipped: it falls through to hasFamily below
        // like an ordinary name.
        if (entry == u"system-ui" && !system.systemUi.isEmpty())
            return system.systemUi;
        if (entry == u"ui-monospace" && !system.systemMono.isEmpty())
            return system.systemMono;
        if (entry == u"sans-serif" && !system.sansSerif.isEmpty())
            return system.sansSerif;
        if (entry == u"monospace" && !system.monospace.isEmpty())
            return system.monospace;
        if (system.hasFamily(entry))
            return entry;
    }
    return system.sansSerif;
}

FontSystem installedFonts() {
    return FontSystem{
        [](const QString &family) { return QFontDatabase::hasFamily(family); },
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(),
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
        familyFor(QFont::SansSerif, QStringLiteral("sans-serif")),
        familyFor(QFont::Monospace, QStringLiteral("monospace")),
    };
}

} // namespace tideloom::ui
