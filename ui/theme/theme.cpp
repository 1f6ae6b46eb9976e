/*
 * Gives QML its colours, fonts, opacities and image sources, and registers the types that carry
 * them. Theme holds only the two resolved font families; its other answers come from the tokens,
 * the colour tables and the image helpers. registerThemeTypes connects an engine to the image
 * provider and makes Theme and TextHelpers available as singletons.
 */
#include "ui/theme/theme.h"

#include "ui/theme/colortables.h"
#include "ui/theme/fonts.h"
#include "ui/theme/themeimages.h"
#include "ui/theme/icons.h"
#include "ui/theme/texthelpers.h"
#include "ui/theme/tokens.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QVariantMap>
#include <mutex>

namespace tideloom::ui {

namespace {

// N is deduced from the token array, so the stack follows its length.
template <std::size_t N> QStringList stackOf(const char *const (&entries)[N]) {
    QStringList stack;
    for (const char *entry : entries)
        stack << QString::fromLatin1(entry);
    return stack;
}

// One instance of each for the whole process, owned here rather than by any engine.
template <typename T> QObject *sharedInstance(QQmlEngine *, QJSEngine *) {
    static T *instance = new T;
    // An engine otherwise takes ownership of the singleton it is handed and deletes it on
    // shutdown, leaving the static pointer dangling for the next engine.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

} // namespace

// Both stacks are resolved once, at construction, so a QGuiApplication must already exist, and
// fonts installed later are not considered.
Theme::Theme(QObject *parent)
    : QObject(parent),
      fontUi_(firstAvailableFamily(stackOf(tokens::fontUiStack), installedFonts())),
      fontMono_(firstAvailableFamily(stackOf(tokens::fontMonoStack), installedFonts())) {}

qreal Theme::chipDisabledOpacity() const {
    return tokens::chipDisabledOpacity;
}
qreal Theme::btnDisabledOpacity() const {
    return tokens::btnDisabledOpacity;
}
int Theme::transitionDuration() const {
    return tokens::hoverDurationMs;
}

// The control points (0.25, 0.1) and (0.25, 1.0) are those of the CSS "ease" timing function.
QVariantList Theme::easeCurve() const {
    // Easing.BezierSpline takes the two control points then the end point (1, 1).
    return {0.25, 0.1, 0.25, 1.0, 1.0, 1.0};
}

QColor Theme::sourceBg(const QString &source) const {
    return sourceColors(source).background;
}
QColor Theme::sourceFg(const QString &source) const {
    return sourceColors(source).foreground;
}
QColor Theme::bucketBg(const QString &bucket) const {
    return bucketColors(bucket).background;
}
QColor Theme::bucketFg(const QString &bucket) const {
    return bucketColors(bucket).foreground;
}

// The result is a name iconLayers knows. Confluence has no layers of its own there and borrows the
// Jira glyph; an empty string means there is no glyph.
QString Theme::sourceGlyphIcon(const QString &source) const {
    if (source == u"slack" || source == u"outlook" || source == u"jira")
        return source;
    if (source == u"confluence")
        return QStringLiteral("jira");
    return {};
}

QString Theme::sourceLetter(const QString &source) const {
    if (source.isEmpty())
        return {};
    // A character outside the basic plane takes two UTF-16 units, so both are kept; taking one
    // would leave half an emoji.
    const qsizetype length = source.front().isHighSurrogate() && source.size() > 1 ? 2 : 1;
    return source.left(length).toUpper();
}

QColor Theme::iconColor(const QString &name) const {
    if (name == u"brand")
        return QColor(Qt::white);
    if (name == u"close")
        return QColor::fromRgba(tokens::inkMuted);
    if (name == u"spark")
        return QColor::fromRgba(tokens::accent);
    // Any other name, unknown ones included, gets the ink colour.
    return QColor::fromRgba(tokens::ink);
}

QString Theme::iconSource(const QString &name, const QColor &color) const {
    return ui::iconSource(name, color);
}

QString Theme::shadowSource(double radius, double blur, const QColor &color) const {
    return ui::shadowSource(radius, blur, color);
}

QString Theme::dashedFrameSource(double radius, const QColor &color) const {
    return ui::dashedFrameSource(radius, color);
}

int Theme::dashedFrameBorder(double radius) const {
    return ui::dashedFrameBorder(radius);
}

int Theme::shadowPadding(double blur) const {
    return ui::shadowPadding(blur);
}

int Theme::shadowBorder(double radius, double blur) const {
    return ui::shadowBorder(radius, blur);
}

void registerThemeTypes(QQmlEngine *engine) {
    // Image providers belong to one engine, so this runs for each engine passed in. The lookup
    // keeps a repeated call from adding a second provider, and the engine takes ownership of the
    // new one. A null engine skips only this step.
    if (engine && !engine->imageProvider(QLatin1String(kThemeImageProviderId)))
        engine->addImageProvider(QLatin1String(kThemeImageProviderId), new ThemeImageProvider);
    static std::once_flag once;
    // QML type registration is process-wide, so it must happen once however many engines are set
    // up.
    std::call_once(once, [] {
        const char *uri = "Tideloom.Theme";
        // Only the callback is passed here; the Theme, and with it the font lookup, is created
        // when QML first needs the singleton.
        qmlRegisterSingletonType<Theme>(uri, 1, 0, "Theme", sharedInstance<Theme>);
        qmlRegisterSingletonType<TextHelpers>(uri, 1, 0, "TextHelpers",
                                              sharedInstance<TextHelpers>);
    });
}

} // namespace tideloom::ui
