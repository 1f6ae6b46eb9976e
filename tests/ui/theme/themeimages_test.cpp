#include "tests/ui/theme/qtprinters.h"
#include "ui/theme/themeimages.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace tideloom::ui;

namespace {

int alphaAt(const QImage &image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST(ThemeImages, ProviderReadsItsSourcesAndRefusesOthers) {
    ThemeImageProvider provider;
    struct Case {
        const char *id;
        QSize requested;
        QSize expected; // empty: no image
    };
    const Case cases[] = {
        {"icon/close/ff656970", QSize(32, 32), QSize(32, 32)},
        {"icon/close/ff656970", QSize(), QSize(24, 24)},
        {"icon/close/ff656970", QSize(0, 20), QSize(20, 20)},
        {"icon/unknown/ff656970", QSize(16, 16), QSize(16, 16)},
        {"icon/close/red", QSize(16, 16), QSize()},
        {"icon/close", QSize(16, 16), QSize()},
        {"shadow/12/4/1411161f", QSize(), QSize(2 * (12 + 12) + 2, 2 * (12 + 12) + 2)},
        {"shadow/0/0/ff000000", QSize(), QSize(2, 2)},
        {"shadow/12/x/1411161f", QSize(), QSize()},
        {"shadow/-1/4/1411161f", QSize(), QSize()},
        {"shadow/12/100000/1411161f", QSize(), QSize()},
        {"dashes/12/ffe3e1dd", QSize(), QSize(30, 30)},
        {"dashes/12", QSize(), QSize()},
        {"circle/12/ff000000", QSize(), QSize()},
        {"", QSize(), QSize()},
    };
    for (const Case &c : cases) {
        QSize reported(-5, -5);
        const QImage image = provider.requestImage(QString::fromLatin1(c.id), &reported, c.requested);
        EXPECT_EQ(image.size(), c.expected.isEmpty() ? QSize(0, 0) : c.expected) << c.id;
        EXPECT_EQ(reported, image.size()) << c.id;
    }
}

TEST(ThemeImages, SourcesNameTheLookTheyDraw) {
    EXPECT_EQ(iconSource("gear", QColor(0x23, 0x27, 0x2c)),
              "image://tideloomtheme/icon/gear/ff23272c");
    EXPECT_EQ(iconSource("", Qt::black), "");
    EXPECT_EQ(shadowSource(12, 4, QColor::fromRgba(0x1411161f)),
              "image://tideloomtheme/shadow/12/4/1411161f");
    EXPECT_EQ(shadowSource(2.5, 0, QColor(0, 0, 0, 0)), "image://tideloomtheme/shadow/2.5/0/00000000");
    EXPECT_EQ(dashedFrameSource(12, QColor(0xe3, 0xe1, 0xdd)),
              "image://tideloomtheme/dashes/12/ffe3e1dd");
}

TEST(ThemeImages, IconsTakeTheColourAndItsAlpha) {
    const QImage opaque = renderIcon(u"close", QColor(200, 0, 0), QSize(24, 24));
    ASSERT_EQ(opaque.size(), QSize(24, 24));
    // The cross's strokes meet at the centre; the corners stay clear.
    EXPECT_EQ(QColor::fromRgba(qUnpremultiply(opaque.pixel(12, 12))), QColor(200, 0, 0));
    EXPECT_EQ(alphaAt(opaque, 1, 1), 0);
    EXPECT_EQ(alphaAt(opaque, 12, 2), 0);
    bool edgeBlended = false;
    for (int x = 0; x < 24 && !edgeBlended; ++x)
        edgeBlended = alphaAt(opaque, x, 7) > 0 && alphaAt(opaque, x, 7) < 255;
    EXPECT_TRUE(edgeBlended) << "antialiased edges";

    const QImage faint = renderIcon(u"close", QColor(200, 0, 0, 128), QSize(24, 24));
    EXPECT_NEAR(alphaAt(faint, 12, 12), 128, 2);

    const QImage unknown = renderIcon(u"nothing", Qt::black, QSize(8, 8));
    ASSERT_EQ(unknown.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(alphaAt(unknown, x, y), 0);
    EXPECT_TRUE(renderIcon(u"close", Qt::black, QSize(0, 10)).isNull());
}

TEST(ThemeImages, ShadowsStretchWithoutSeams) {
    struct Case {
        double radius, blur;
    };
    for (const Case c : {Case{12, 4}, Case{12, 3}, Case{16, 24}, Case{0, 6}, Case{8, 0}}) {
        const QColor colour = QColor::fromRgba(0x801020ff);
        const QImage image = renderShadow(c.radius, c.blur, colour);
        const int border = shadowBorder(c.radius, c.blur);
        const int side = image.width();
        ASSERT_EQ(image.height(), side);
        ASSERT_EQ(side, 2 * border + 2) << c.radius << " " << c.blur;
        const std::string label = std::to_string(c.radius) + "/" + std::to_string(c.blur);
        // The two middle rows and columns are alike all along, so stretching shows no seam.
        for (int i = 0; i < side; ++i) {
            EXPECT_EQ(image.pixel(border, i), image.pixel(border + 1, i)) << label << " row " << i;
            EXPECT_EQ(image.pixel(i, border), image.pixel(i, border + 1)) << label << " col " << i;
        }
        // Symmetric, fully the colour's alpha at the centre, clear at the outer corner.
        for (int i = 0; i < side; ++i)
            EXPECT_EQ(image.pixel(i, 3), image.pixel(side - 1 - i, 3)) << label;
        EXPECT_EQ(QColor::fromRgba(qUnpremultiply(image.pixel(side / 2, side / 2))), colour)
            << label;
        EXPECT_EQ(alphaAt(image, 0, 0), 0) << label;
        if (c.blur > 0) {
            // Fades out towards the edge of its padding.
            EXPECT_LT(alphaAt(image, 0, side / 2), 3) << label;
            EXPECT_GT(alphaAt(image, shadowPadding(c.blur), side / 2), 30) << label;
            EXPECT_LT(alphaAt(image, shadowPadding(c.blur), side / 2), 100) << label;
        } else {
            EXPECT_EQ(alphaAt(image, 0, side / 2), 0x80) << label << ": a sharp edge";
        }
    }
}

TEST(ThemeImages, DashedFrameTilesStartWithADash) {
    const QColor colour(0xe3, 0xe1, 0xdd);
    const QImage image = renderDashedFrame(12, colour);
    const int border = dashedFrameBorder(12);
    ASSERT_EQ(border, 12);
    ASSERT_EQ(image.size(), QSize(30, 30));
    const int last = image.width() - 1;
    // Along each straight edge's tile: a dash of 3, then a gap of 3.
    for (int i = 0; i < 6; ++i) {
        const bool dash = i < 3;
        const int at = border + i;
        EXPECT_EQ(alphaAt(image, at, 0) > 200, dash) << "top " << i;
        EXPECT_EQ(alphaAt(image, last, at) > 200, dash) << "right " << i;
        EXPECT_EQ(alphaAt(image, last - at, last) > 200, dash) << "bottom " << i;
        EXPECT_EQ(alphaAt(image, 0, last - at) > 200, dash) << "left " << i;
        EXPECT_EQ(alphaAt(image, at, 1), 0) << "one pixel wide";
    }
    EXPECT_EQ(QColor::fromRgba(qUnpremultiply(image.pixel(border, 0))), colour);
    EXPECT_EQ(alphaAt(image, 0, 0), 0) << "the rounded corner";
    EXPECT_EQ(alphaAt(image, 15, 15), 0) << "the inside stays clear";
}
