#include "tests/ui/theme/qtprinters.h"
#include "ui/theme/colortables.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace tideloom::ui;

namespace {

// Evaluates one QML expression with the theme imported, as a view would.
QVariant themed(const QString &expression) {
    QQmlEngine engine;
    registerThemeTypes(&engine);
    QQmlComponent component(&engine);
    component.setData(
        ("import QtQml\nimport Tideloom.Theme\nQtObject { property var value: " + expression + " }")
            .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        ADD_FAILURE() << expression.toStdString() << ": " << component.errorString().toStdString();
        return {};
    }
    return object->property("value");
}

QString hex(const QVariant &colour) {
    return colour.value<QColor>().name(QColor::HexArgb);
}

struct ColourCase {
    const char *key;
    const char *background;
    const char *foreground;
};

TEST(ColourTables, SourcesShareTintsAndUnknownOnesAreNeutral) {
    const ColourCase cases[] = {
        {"slack", "#ffeee8f6", "#ff674689"},  {"outlook", "#ffdfeef4", "#ff005c78"},
        {"jira", "#ffe4ecf8", "#ff2d5289"},   {"confluence", "#ffe4ecf8", "#ff2d5289"},
        {"github", "#ffeceff3", "#ff656970"}, {"", "#ffeceff3", "#ff656970"},
        {"Slack", "#ffeceff3", "#ff656970"}, // ids are exact
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(sourceColors(key).background.name(QColor::HexArgb), c.background) << c.key;
        EXPECT_EQ(sourceColors(key).foreground.name(QColor::HexArgb), c.foreground) << c.key;
        // Views reach the same table through the singleton.
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.sourceBg('%1')").arg(key))), c.background);
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.sourceFg('%1')").arg(key))), c.foreground);
    }
}

TEST(ColourTables, BucketsHaveTheirOwnTints) {
    const ColourCase cases[] = {
        {"overdue", "#fffeeae2", "#ff8d3c18"},
        {"today", "#fffaf1dc", "#ff755914"},
        {"week", "#ffe6f3e8", "#ff235430"},
        {"someday", "#ffeceff3", "#ff787a7f"},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.bucketBg('%1')").arg(key))), c.background);
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.bucketFg('%1')").arg(key))), c.foreground);
    }
}

TEST(ThemeSingleton, NamesTokensAndStatesForQml) {
    const std::pair<const char *, const char *> colours[] = {
        {"bgPage", "#fffaf8f5"},          {"bgSidebar", "#ff20242b"},
        {"accent", "#ff10819e"},          {"somedayBg", "#ffeceff3"},
        {"scrim", "#2e11161f"},           {"cardHoverBorder", "#ff9bc6d5"},
        {"cardHoverShadow", "#1411161f"}, {"navItemHover", "#ff282e37"},
    };
    for (const auto &[name, expected] : colours)
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.") + name)), expected) << name;
    EXPECT_DOUBLE_EQ(themed("Theme.chipDisabledOpacity").toDouble(), 0.45);
    EXPECT_DOUBLE_EQ(themed("Theme.btnDisabledOpacity").toDouble(), 0.4);
    EXPECT_EQ(themed("Theme.transitionDuration").toInt(), 120);
    EXPECT_FALSE(themed("Theme.fontUi").toString().isEmpty());
    EXPECT_FALSE(themed("Theme.fontMono").toString().isEmpty());
}

TEST(ThemeSingleton, GivesEachSourceItsGlyphOrLetter) {
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"slack", "slack", ""}, {"outlook", "outlook", ""},
        {"jira", "jira", ""},   {"confluence", "jira", ""},
        {"github", "", "G"},    {"linear", "", "L"},
        {"", "", ""},
    };
    for (const auto &[source, icon, letter] : cases) {
        EXPECT_EQ(themed(QStringLiteral("Theme.sourceGlyphIcon('%1')").arg(source)).toString(),
                  icon);
        if (*letter)
            EXPECT_EQ(themed(QStringLiteral("Theme.sourceLetter('%1')").arg(source)).toString(),
                      letter);
    }
}

TEST(ThemeSingleton, OffersTheTextHelpers) {
    EXPECT_EQ(themed("TextHelpers.initials('night shift crew')").toString(), "NS");
    EXPECT_EQ(themed("TextHelpers.formatTime12h('21:00')").toString(), "9:00 PM");
    EXPECT_EQ(themed("TextHelpers.errorText(new Error('Failed'))").toString(), "Failed");
    EXPECT_EQ(themed("TextHelpers.errorText(42)").toString(), "Something went wrong");
    EXPECT_EQ(themed("TextHelpers.errorText(null, 'Failed to send')").toString(), "Failed to send");
    EXPECT_EQ(themed("TextHelpers.relativeTime(new Date().toISOString())").toString(), "Just now");
}

TEST(Icons, EveryNamedIconHasLayersAndOthersHaveNone) {
    const std::pair<const char *, int> cases[] = {
        {"brand", 2}, {"inbox", 1}, {"map", 1},     {"gear", 1}, {"close", 1},
        {"spark", 1}, {"slack", 1}, {"outlook", 1}, {"jira", 3}, {"nothing", 0},
    };
    for (const auto &[name, count] : cases) {
        const QList<IconLayer> layers = iconLayers(QString::fromUtf8(name));
        EXPECT_EQ(layers.size(), count) << name;
        for (const IconLayer &layer : layers)
            EXPECT_TRUE(layer.filled || layer.width > 0) << name;
    }
}

TEST(Icons, DrawInTheirOwnColourUnlessGivenOne) {
    const std::pair<const char *, const char *> cases[] = {
        {"brand", "#ffffffff"}, {"close", "#ff656970"}, {"spark", "#ff10819e"},
        {"inbox", "#ff23272c"}, {"slack", "#ff23272c"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(hex(themed(QStringLiteral("Theme.iconColor('%1')").arg(name))), expected) << name;
}

struct FontCase {
    const char *name;
    QStringList installed;
    QString expected;
};

TEST(Fonts, TheFirstFamilyOfTheStackThatTheSystemHas) {
    const QStringList uiStack = {"-apple-system", "BlinkMacSystemFont", "Segoe UI",
                                 "Ubuntu",        "system-ui",          "sans-serif"};
    const FontCase cases[] = {
        {"mac", {".AppleSystemUIFont", "Helvetica"}, ".AppleSystemUIFont"},
        {"windows", {"Segoe UI", "Ubuntu"}, "Segoe UI"},
        {"ubuntu", {"Ubuntu", "DejaVu Sans"}, "Ubuntu"},
        {"other linux", {"DejaVu Sans"}, "Interface Sans"},
    };
    for (const auto &c : cases) {
        const FontSystem system{[&](const QString &family) { return c.installed.contains(family); },
                                "Interface Sans", "Interface Mono", "Generic Sans", "Generic Mono"};
        EXPECT_EQ(firstAvailableFamily(uiStack, system), c.expected) << c.name;
    }
    // Without a platform interface font the generic sans is next; without any, still the sans.
    const FontSystem bare{[](const QString &) { return false; }, "", "", "Generic Sans",
                          "Generic Mono"};
    EXPECT_EQ(firstAvailableFamily(uiStack, bare), "Generic Sans");
    EXPECT_EQ(firstAvailableFamily({"Nonexistent"}, bare), "Generic Sans");
    EXPECT_EQ(firstAvailableFamily({"ui-monospace", "SF Mono", "monospace"}, bare), "Generic Mono");
}

TEST(Fonts, TheChosenFamiliesAreInstalledHere) {
    for (const char *expression : {"Theme.fontUi", "Theme.fontMono"}) {
        const QString family = themed(QString::fromUtf8(expression)).toString();
        EXPECT_TRUE(QFontDatabase::hasFamily(family))
            << expression << " = " << family.toStdString();
    }
    EXPECT_NE(themed("Theme.fontUi"), themed("Theme.fontMono"));
}

} // namespace
