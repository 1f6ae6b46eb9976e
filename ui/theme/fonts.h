#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace tideloom::ui {

// What a font stack can resolve to on this system.
struct FontSystem {
    std::function<bool(const QString &family)> hasFamily;
    QString systemUi;   // the platform's interface font
    QString systemMono; // the platform's fixed-width font
    QString sansSerif;  // the generic sans-serif family
    QString monospace;  // the generic monospaced family
};

// The first family of `stack` the system has. Generic names resolve to the system's own
// fonts; a stack that finds nothing falls back to the system sans.
QString firstAvailableFamily(const QStringList &stack, const FontSystem &system);

// The font system of the running application (needs a QGuiApplication).
FontSystem installedFonts();

} // namespace tideloom::ui
