/*
 * Loads small pieces of QML into a real window and checks the theme's visual components through
 * property values, grabbed pixels and simulated mouse input. Each test builds a Scene, asserts
 * ok() on it and only then looks up items or grabs an image. Items are found by objectName, so the
 * names set inside the components are part of what these tests depend on. Changes driven by the
 * pointer are polled with waitUntil, while changes driven by setting a property are read back at
 * once.
 */
#include "tests/support/testsupport.h"
#include "tests/ui/theme/qtprinters.h"
#include "ui/theme/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace tideloom::ui;
using tideloom::test::waitUntil;

namespace {

// A window showing one piece of QML written as a view beside the theme folder would write it.
class Scene {
  public:
    // A constructor cannot report a result, so a failed load records a test failure and leaves
    // root_ null. The test has to stop itself by asserting ok(), because item() dereferences root_
    // without checking it.
    Scene(const QString &body, QSize size) {
        registerThemeTypes(&engine_);
        QQmlComponent component(&engine_);
        // The text comes from memory. The URL serves as the base for relative imports, so "theme"
        // resolves to qrc:/qt/qml/Tideloom/Views/qml/theme, and a different URL would break that
        // import.
        component.setData(("import QtQuick\nimport QtQuick.Layouts\nimport Tideloom.Theme\n"
                           "import \"theme\"\n" +
                           body)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/qt/qml/Tideloom/Views/qml/Scene.qml")));
        // create() hands ownership to the caller. The cast also yields null when the root of the
        // QML is not a visual item.
        root_.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root_) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        // White is the known background for the pixel checks: a grey value of 255 means that
        // nothing has darkened that spot.
        window_.setColor(Qt::white);
        window_.resize(size);
        // This sets the visual parent only. The window draws the item but does not own it, so
        // root_ stays the one that deletes it.
        root_->setParentItem(window_.contentItem());
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    bool ok() const { return root_ != nullptr; }
    QQuickWindow &window() { return window_; }

    QQuickItem *item(const char *name) const {
        // findChild searches descendants only, so the root's own name is compared first. Several
        // scenes name the root itself, such as "badge" or "nav".
        auto *found = root_->objectName() == QLatin1String(name)
                          ? root_.get()
                          : root_->findChild<QQuickItem *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QImage grab() { return window_.grabWindow(); }

    // Aims at the item's centre, mapped to window coordinates. The effects of the move may arrive
    // later, so callers wait for the property they expect before reading the cursor or pixels.
    void hover(QQuickItem *target) {
        QTest::mouseMove(
            &window_,
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

  private:
    // Members are destroyed in reverse order: the QML root first, then the window showing it, then
    // the engine that created it. Moving engine_ below root_ would let the engine go while its
    // objects still exist.
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
};

QColor colourProperty(QObject *object, const char *name) {
    // QQmlProperty understands dotted names such as "border.color", which QObject::property()
    // would not resolve.
    return QQmlProperty::read(object, QString::fromLatin1(name)).value<QColor>();
}

int grey(const QImage &image, int x, int y) {
    return qGray(image.pixel(x, y));
}

TEST(IconDrawing, StrokesFillsAndCornersLandWhereTheirPathsSay) {
    // Each icon at 48, twice its 24 by 24 canvas: canvas point (x, y) is pixel (2x, 2y).
    Scene scene(R"(
        Row {
            Icon { name: "slack"; size: 48; color: "black" }
            Icon { name: "jira"; size: 48; color: "black" }
            Rectangle {
                width: 48; height: 48; color: Theme.accent
                Icon { name: "brand"; size: 48; color: "white" }
            }
        })",
                QSize(144, 48));
    ASSERT_TRUE(scene.ok());
    const QImage image = scene.grab();
    // The pixel coordinates below hold only if one logical unit is one image pixel. On a scaled
    // display the image would be larger, and the test stops here instead of sampling the wrong
    // places.
    ASSERT_EQ(image.size(), QSize(144, 48));

    // Slack: a hash mark with an open centre.
    EXPECT_LT(grey(image, 18, 12), 60) << "upper-left vertical stroke at (9, 6)";
    EXPECT_LT(grey(image, 12, 18), 60) << "left horizontal stroke at (6, 9)";
    EXPECT_LT(grey(image, 30, 36), 60) << "lower-right vertical stroke at (15, 18)";
    EXPECT_GT(grey(image, 24, 24), 240) << "open centre";
    EXPECT_GT(grey(image, 24, 12), 240) << "between the upper strokes";

    // Jira: three stacked rounded squares, the back ones fainter.
    EXPECT_NEAR(grey(image, 48 + 37, 16), 166, 16) << "back square alone, opacity 0.35";
    EXPECT_NEAR(grey(image, 48 + 30, 14), 255 * 0.65 * 0.4, 16) << "back and middle squares";
    EXPECT_LT(grey(image, 48 + 16, 32), 40) << "front square, opaque";
    EXPECT_GT(grey(image, 48 + 42, 42), 240) << "outside every square";
    EXPECT_GT(grey(image, 48 + 4, 43), 200) << "the front square's rounded corner";

    // Brand mark: a white dot and a half-transparent white ring on the accent.
    const QColor accent(0x10, 0x81, 0x9e);
    EXPECT_GT(grey(image, 96 + 24, 24), 245) << "the dot at the centre";
    EXPECT_EQ(QColor(image.pixel(96 + 24, 14)), accent) << "between dot and ring";
    EXPECT_EQ(QColor(image.pixel(96 + 2, 2)), accent) << "outside the ring";
    const QColor ring(image.pixel(96 + 24, 7));
    // The expected red is (16 + 255) / 2 = 135, halfway between the accent and white. The margin
    // of 25 leaves room for softened edges on the thin ring.
    EXPECT_NEAR(ring.red(), (0x10 + 255) / 2, 25) << "the ring at half opacity";
}

TEST(SourceBadge, TakesItsCornerFromItsSizeUnlessGivenOne) {
    Scene scene(R"(
        Column {
            SourceBadge { objectName: "plain"; source: "github"; size: 30 }
            SourceBadge { objectName: "card"; source: "slack"; size: 30; radius: 9 }
            SourceBadge { objectName: "small"; source: "outlook" }
        })",
                QSize(40, 90));
    ASSERT_TRUE(scene.ok());
    // Without an explicit radius the corner is 0.32 of the size: 0.32 * 30 = 9.6. The "small"
    // badge sets no size either, which pins the default of 24 and a radius of 7.68.
    EXPECT_DOUBLE_EQ(scene.item("plain")->property("radius").toDouble(), 9.6);
    EXPECT_DOUBLE_EQ(scene.item("card")->property("radius").toDouble(), 9);
    EXPECT_DOUBLE_EQ(scene.item("small")->width(), 24);
    EXPECT_DOUBLE_EQ(scene.item("small")->property("radius").toDouble(), 0.32 * 24);
}

TEST(SourceBadge, AnUnknownSourceShowsItsLetterOnTheNeutralTint) {
    Scene scene(R"(
        SourceBadge { objectName: "badge"; source: "github"; size: 30 })",
                QSize(30, 30));
    ASSERT_TRUE(scene.ok());
    QQuickItem *badge = scene.item("badge");
    // Letter and icon both exist in every badge examined here, and only their visibility tells
    // which one is in use. That is why both must be found before either is judged.
    QQuickItem *letter = badge->findChild<QQuickItem *>("sourceGlyphLetter");
    QQuickItem *icon = badge->findChild<QQuickItem *>("sourceGlyphIcon");
    ASSERT_TRUE(letter && icon);
    EXPECT_TRUE(letter->isVisible());
    EXPECT_FALSE(icon->isVisible());
    EXPECT_EQ(letter->property("text").toString(), "G");
    EXPECT_EQ(letter->property("font").value<QFont>().weight(), QFont::Bold);
    EXPECT_EQ(colourProperty(letter, "color"), QColor(0x65, 0x69, 0x70));

    const QImage image = scene.grab();
    // Column 3 lies left of the range scanned for the letter, so this samples pure background.
    // Pixel (0, 0) falls outside the 9.6 corner radius and shows the white window.
    EXPECT_EQ(QColor(image.pixel(3, 15)), QColor(0xec, 0xef, 0xf3)) << "neutral background";
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white)) << "rounded corner";
    bool letterDrawn = false;
    // The exact shape of the letter depends on the font, so one dark pixel along the middle row is
    // enough. The limit of 150 sits between the letter's grey, about 104, and the background's,
    // about 238.
    for (int x = 8; x < 22 && !letterDrawn; ++x)
        letterDrawn = grey(image, x, 15) < 150;
    EXPECT_TRUE(letterDrawn) << "the letter across the middle";
}

TEST(SourceBadge, KnownSourcesShowTheirGlyph) {
    for (const char *source : {"slack", "outlook", "jira", "confluence"}) {
        Scene scene(QStringLiteral("SourceBadge { source: \"%1\"; size: 26; radius: 8 }")
                        .arg(QLatin1String(source)),
                    QSize(26, 26));
        ASSERT_TRUE(scene.ok());
        QQuickItem *icon = scene.item("sourceGlyphIcon");
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->isVisible()) << source;
        EXPECT_FALSE(scene.item("sourceGlyphLetter")->isVisible()) << source;
        // The glyph takes 0.55 of the badge's size, here 14.3, and is not rounded to whole pixels.
        EXPECT_DOUBLE_EQ(icon->property("size").toDouble(), 0.55 * 26) << source;
    }
}

// With the badge at 30 in a row 60 wide, at most 30 remain for a title that wants far more. The
// layout must take the shortage from the text and leave the badge alone.
TEST(SourceBadge, KeepsItsSizeInACrowdedRow) {
    Scene scene(R"(
        RowLayout {
            width: 60
            SourceBadge { objectName: "badge"; source: "slack"; size: 30; radius: 9 }
            Text { Layout.fillWidth: true; text: "a title far too long to fit beside the badge" }
        })",
                QSize(60, 40));
    ASSERT_TRUE(scene.ok());
    EXPECT_DOUBLE_EQ(scene.item("badge")->width(), 30);
    EXPECT_DOUBLE_EQ(scene.item("badge")->height(), 30);
}

TEST(HoverCard, BorderAndShadowFollowThePointerAndClicksReachTheView) {
    Scene scene(R"(
        Item {
            property int clicks: 0
            HoverCard {
                objectName: "card"
                x: 20; y: 20
                leftPadding: 16; rightPadding: 16; topPadding: 14; bottomPadding: 14
                contentItem: Item { implicitWidth: 100; implicitHeight: 20 }
                onClicked: parent.clicks++
            }
            Item { objectName: "away"; x: 0; y: 120; width: 10; height: 10 }
        })",
                QSize(200, 140));
    ASSERT_TRUE(scene.ok());
    QQuickItem *card = scene.item("card");
    QObject *frame = card->findChild<QObject *>("hoverCardFrame");
    QQuickItem *shadow = card->findChild<QQuickItem *>("hoverCardShadow");
    ASSERT_TRUE(frame && shadow);
    // The size is the content plus its padding: 16 + 100 + 16 = 132 and 14 + 20 + 14 = 48. The
    // card therefore covers x from 20 to 152 and y from 20 to 68, which the coordinates below rely
    // on.
    EXPECT_DOUBLE_EQ(card->width(), 132);
    EXPECT_DOUBLE_EQ(card->height(), 48);

    const QColor border(0xe3, 0xe1, 0xdd), hoverBorder(0x9b, 0xc6, 0xd5);
    EXPECT_EQ(colourProperty(frame, "border.color"), border);
    const int below = 20 + 48 + 1; // the row of pixels just under the card
    // Column 86 is the card's horizontal middle, 20 + 132 / 2. This grab has to come before the
    // first pointer move to show the resting state.
    EXPECT_EQ(grey(scene.grab(), 86, below), 255) << "no shadow at rest";

    scene.hover(card);
    // Border and shadow must both reach their final values before the grab below, or it could
    // catch a state in between.
    EXPECT_TRUE(waitUntil([&] {
        return colourProperty(frame, "border.color") == hoverBorder && shadow->opacity() == 1;
    }));
    EXPECT_EQ(scene.window().cursor().shape(), Qt::PointingHandCursor);
    EXPECT_LT(grey(scene.grab(), 86, below), 255) << "the shadow shows under the card";

    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QPoint(86, 40));
    // The handler in the scene increments a property of the card's parent, so a count of exactly 1
    // shows that the click left the card and was reported once.
    EXPECT_EQ(card->parentItem()->property("clicks").toInt(), 1);

    scene.hover(scene.item("away"));
    EXPECT_TRUE(waitUntil(
        [&] { return colourProperty(frame, "border.color") == border && shadow->opacity() == 0; }));
}

TEST(StateLooks, InertControlsAreDimmedWithTheNotAllowedCursor) {
    Scene scene(R"(
        Row {
            Rectangle { objectName: "chip"; width: 60; height: 30; ChipDisabled { objectName: "chipLook" } }
            Rectangle { objectName: "button"; width: 60; height: 30; BtnDisabled { objectName: "buttonLook" } }
        })",
                QSize(120, 30));
    ASSERT_TRUE(scene.ok());
    // The opacity is read from the enclosing rectangle, not from the look inside it: placing the
    // look in a control dims the whole control.
    EXPECT_DOUBLE_EQ(scene.item("chip")->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(scene.item("button")->opacity(), 0.4);

    for (const char *name : {"chip", "button"}) {
        scene.hover(scene.item(name));
        QObject *look = scene.item((std::string(name) + "Look").c_str());
        // The cursor is already the forbidden one when the loop reaches the button, so waiting for
        // this look's own hovered flag is what proves the pointer has arrived there.
        EXPECT_TRUE(waitUntil([&] { return look->property("hovered").toBool(); })) << name;
        EXPECT_EQ(scene.window().cursor().shape(), Qt::ForbiddenCursor) << name;
    }
}

TEST(StateLooks, TheNavHoverTintWinsOverTheActiveOne) {
    Scene scene(R"(NavItemBackground { objectName: "nav"; width: 100; height: 30 })",
                QSize(100, 30));
    ASSERT_TRUE(scene.ok());
    QQuickItem *nav = scene.item("nav");
    // The last row decides the precedence: with both flags set the colour equals the hover-only
    // one, not the active-only one.
    const std::tuple<bool, bool, QColor> cases[] = {
        {false, false, QColor(Qt::transparent)},
        {true, false, QColor(0x2c, 0x33, 0x3d)},
        {false, true, QColor(0x28, 0x2e, 0x37)},
        {true, true, QColor(0x28, 0x2e, 0x37)},
    };
    for (const auto &[active, hovered, expected] : cases) {
        nav->setProperty("active", active);
        nav->setProperty("hovered", hovered);
        // rgba() compares plain 8-bit channels including alpha, so transparent is matched exactly
        // and the internal form of the two colours does not matter.
        EXPECT_EQ(colourProperty(nav, "color").rgba(), expected.rgba())
            << "active " << active << ", hovered " << hovered;
    }
}

} // namespace
