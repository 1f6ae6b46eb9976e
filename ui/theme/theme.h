#pragma once

#include "ui/theme/tokens.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>

class QQmlEngine;

namespace tideloom::ui {

// The look shared by every view, for QML: `import Tideloom.Theme` then `Theme.accent`,
// `Theme.sourceFg(mention.source)`, `font.family: Theme.fontUi`. The values come from
// tokens.h; nothing here is computed per view.
class Theme : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontUi READ fontUi CONSTANT)
    Q_PROPERTY(QString fontMono READ fontMono CONSTANT)
    Q_PROPERTY(QColor bgPage READ bgPage CONSTANT)
    Q_PROPERTY(QColor bgSidebar READ bgSidebar CONSTANT)
    Q_PROPERTY(QColor bgSidebarActive READ bgSidebarActive CONSTANT)
    Q_PROPERTY(QColor sidebarText READ sidebarText CONSTANT)
    Q_PROPERTY(QColor sidebarTextMuted READ sidebarTextMuted CONSTANT)
    Q_PROPERTY(QColor cardBg READ cardBg CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QColor borderHair READ borderHair CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor inkMuted READ inkMuted CONSTANT)
    Q_PROPERTY(QColor inkFaint READ inkFaint CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor slack READ slack CONSTANT)
    Q_PROPERTY(QColor slackBg READ slackBg CONSTANT)
    Q_PROPERTY(QColor outlook READ outlook CONSTANT)
    Q_PROPERTY(QColor outlookBg READ outlookBg CONSTANT)
    Q_PROPERTY(QColor jira READ jira CONSTANT)
    Q_PROPERTY(QColor jiraBg READ jiraBg CONSTANT)
    Q_PROPERTY(QColor overdue READ overdue CONSTANT)
    Q_PROPERTY(QColor overdueBg READ overdueBg CONSTANT)
    Q_PROPERTY(QColor today READ today CONSTANT)
    Q_PROPERTY(QColor todayBg READ todayBg CONSTANT)
    Q_PROPERTY(QColor week READ week CONSTANT)
    Q_PROPERTY(QColor weekBg READ weekBg CONSTANT)
    Q_PROPERTY(QColor someday READ someday CONSTANT)
    Q_PROPERTY(QColor somedayBg READ somedayBg CONSTANT)
    Q_PROPERTY(QColor brandName READ brandName CONSTANT)
    Q_PROPERTY(QColor navItemActiveText READ navItemActiveText CONSTANT)
    Q_PROPERTY(QColor disconnectBg READ disconnectBg CONSTANT)
    Q_PROPERTY(QColor sidebarUserName READ sidebarUserName CONSTANT)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff CONSTANT)
    Q_PROPERTY(QColor sidebarSourceName READ sidebarSourceName CONSTANT)
    Q_PROPERTY(QColor avatar READ avatar CONSTANT)
    Q_PROPERTY(QColor sidebarDivider READ sidebarDivider CONSTANT)
    Q_PROPERTY(QColor settingsHeading READ settingsHeading CONSTANT)
    Q_PROPERTY(QColor disconnectText READ disconnectText CONSTANT)
    Q_PROPERTY(QColor radioBorder READ radioBorder CONSTANT)
    Q_PROPERTY(QColor messageText READ messageText CONSTANT)
    Q_PROPERTY(QColor panelBg READ panelBg CONSTANT)
    Q_PROPERTY(QColor mapBoardBg READ mapBoardBg CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor panelShadow READ panelShadow CONSTANT)
    Q_PROPERTY(QColor toggleTrack READ toggleTrack CONSTANT)
    Q_PROPERTY(QColor toggleShadow READ toggleShadow CONSTANT)
    Q_PROPERTY(QColor hubBorder READ hubBorder CONSTANT)
    Q_PROPERTY(QColor hubRing READ hubRing CONSTANT)
    Q_PROPERTY(QColor mapCardShadow READ mapCardShadow CONSTANT)
    Q_PROPERTY(QColor cardHoverBorder READ cardHoverBorder CONSTANT)
    Q_PROPERTY(QColor cardHoverShadow READ cardHoverShadow CONSTANT)
    Q_PROPERTY(QColor navItemHover READ navItemHover CONSTANT)
    Q_PROPERTY(qreal chipDisabledOpacity READ chipDisabledOpacity CONSTANT)
    Q_PROPERTY(qreal btnDisabledOpacity READ btnDisabledOpacity CONSTANT)
    Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)
    Q_PROPERTY(QVariantList easeCurve READ easeCurve CONSTANT)

  public:
    explicit Theme(QObject *parent = nullptr);

    QString fontUi() const { return fontUi_; }
    QString fontMono() const { return fontMono_; }
    QColor bgPage() const { return QColor::fromRgba(tokens::bgPage); }
    QColor bgSidebar() const { return QColor::fromRgba(tokens::bgSidebar); }
    QColor bgSidebarActive() const { return QColor::fromRgba(tokens::bgSidebarActive); }
    QColor sidebarText() const { return QColor::fromRgba(tokens::sidebarText); }
    QColor sidebarTextMuted() const { return QColor::fromRgba(tokens::sidebarTextMuted); }
    QColor cardBg() const { return QColor::fromRgba(tokens::cardBg); }
    QColor cardBorder() const { return QColor::fromRgba(tokens::cardBorder); }
    QColor borderHair() const { return QColor::fromRgba(tokens::borderHair); }
    QColor ink() const { return QColor::fromRgba(tokens::ink); }
    QColor inkMuted() const { return QColor::fromRgba(tokens::inkMuted); }
    QColor inkFaint() const { return QColor::fromRgba(tokens::inkFaint); }
    QColor accent() const { return QColor::fromRgba(tokens::accent); }
    QColor slack() const { return QColor::fromRgba(tokens::slack); }
    QColor slackBg() const { return QColor::fromRgba(tokens::slackBg); }
    QColor outlook() const { return QColor::fromRgba(tokens::outlook); }
    QColor outlookBg() const { return QColor::fromRgba(tokens::outlookBg); }
    QColor jira() const { return QColor::fromRgba(tokens::jira); }
    QColor jiraBg() const { return QColor::fromRgba(tokens::jiraBg); }
    QColor overdue() const { return QColor::fromRgba(tokens::overdue); }
    QColor overdueBg() const { return QColor::fromRgba(tokens::overdueBg); }
    QColor today() const { return QColor::fromRgba(tokens::today); }
    QColor todayBg() const { return QColor::fromRgba(tokens::todayBg); }
    QColor week() const { return QColor::fromRgba(tokens::week); }
    QColor weekBg() const { return QColor::fromRgba(tokens::weekBg); }
    QColor someday() const { return QColor::fromRgba(tokens::someday); }
    QColor somedayBg() const { return QColor::fromRgba(tokens::somedayBg); }
    QColor brandName() const { return QColor::fromRgba(tokens::brandName); }
    QColor navItemActiveText() const { return QColor::fromRgba(tokens::navItemActiveText); }
    QColor disconnectBg() const { return QColor::fromRgba(tokens::disconnectBg); }
    QColor sidebarUserName() const { return QColor::fromRgba(tokens::sidebarUserName); }
    QColor switchTrackOff() const { return QColor::fromRgba(tokens::switchTrackOff); }
    QColor sidebarSourceName() const { return QColor::fromRgba(tokens::sidebarSourceName); }
    QColor avatar() const { return QColor::fromRgba(tokens::avatar); }
    QColor sidebarDivider() const { return QColor::fromRgba(tokens::sidebarDivider); }
    QColor settingsHeading() const { return QColor::fromRgba(tokens::settingsHeading); }
    QColor disconnectText() const { return QColor::fromRgba(tokens::disconnectText); }
    QColor radioBorder() const { return QColor::fromRgba(tokens::radioBorder); }
    QColor messageText() const { return QColor::fromRgba(tokens::messageText); }
    QColor panelBg() const { return QColor::fromRgba(tokens::panelBg); }
    QColor mapBoardBg() const { return QColor::fromRgba(tokens::mapBoardBg); }
    QColor scrim() const { return QColor::fromRgba(tokens::scrim); }
    QColor panelShadow() const { return QColor::fromRgba(tokens::panelShadow); }
    QColor toggleTrack() const { return QColor::fromRgba(tokens::toggleTrack); }
    QColor toggleShadow() const { return QColor::fromRgba(tokens::toggleShadow); }
    QColor hubBorder() const { return QColor::fromRgba(tokens::hubBorder); }
    QColor hubRing() const { return QColor::fromRgba(tokens::hubRing); }
    QColor mapCardShadow() const { return QColor::fromRgba(tokens::mapCardShadow); }
    QColor cardHoverBorder() const { return QColor::fromRgba(tokens::cardHoverBorder); }
    QColor cardHoverShadow() const { return QColor::fromRgba(tokens::cardHoverShadow); }
    QColor navItemHover() const { return QColor::fromRgba(tokens::navItemHover); }
    qreal chipDisabledOpacity() const;
    qreal btnDisabledOpacity() const;
    // Milliseconds of the hover and switch transitions.
    int transitionDuration() const;
    // The "ease" timing curve as an Easing.BezierSpline control-point list.
    QVariantList easeCurve() const;

    // Colours by source or connector id; an unknown id gets the neutral pair.
    Q_INVOKABLE QColor sourceBg(const QString &source) const;
    Q_INVOKABLE QColor sourceFg(const QString &source) const;
    // Colours by urgency bucket.
    Q_INVOKABLE QColor bucketBg(const QString &bucket) const;
    Q_INVOKABLE QColor bucketFg(const QString &bucket) const;
    // The icon drawn for a source ("slack", "outlook", "jira"), or "" when it shows a letter.
    Q_INVOKABLE QString sourceGlyphIcon(const QString &source) const;
    // The letter a source without its own glyph shows.
    Q_INVOKABLE QString sourceLetter(const QString &source) const;
    // The colour an icon is drawn in unless the view gives one: white for the brand mark, the
    // muted ink for close, the accent for the spark, otherwise the body text colour.
    Q_INVOKABLE QColor iconColor(const QString &name) const;
    // The image source that draws icon `name` in `color` (Icon.qml): see themeimages.h.
    Q_INVOKABLE QString iconSource(const QString &name, const QColor &color) const;
    // A soft shadow's nine-patch image and its measures (SoftShadow.qml): see themeimages.h.
    Q_INVOKABLE QString shadowSource(double radius, double blur, const QColor &color) const;
    Q_INVOKABLE int shadowPadding(double blur) const;
    Q_INVOKABLE int shadowBorder(double radius, double blur) const;
    // A dashed card border's nine-patch image and border width (MapCard.qml).
    Q_INVOKABLE QString dashedFrameSource(double radius, const QColor &color) const;
    Q_INVOKABLE int dashedFrameBorder(double radius) const;

  private:
    QString fontUi_;
    QString fontMono_;
};

// Makes the QML singletons `Theme` and `TextHelpers` available under `import Tideloom.Theme`.
// Call it before the first QML file that uses them is loaded: the UI layer's installUi does.
// Type registration is process-wide and happens once; each engine given gets the icon image
// provider for icons and shadows (themeimages.h) once.
//
// The shared QML pieces live beside the views in qml/theme/ (a view in qml/ writes
// `import "theme"`): Icon, SourceGlyph, SourceBadge, HoverCard, SoftShadow, NavItemBackground,
// ChipDisabled, BtnDisabled, EaseNumber and EaseColor.
void registerThemeTypes(QQmlEngine *engine);

} // namespace tideloom::ui
