/*
 * Converts pixel sizes to points and puts a fixed line height on the paragraphs of a text
 * document. The line height is block formatting, so applying it counts as an edit, and most of the
 * care here goes into the undo history.
 */
#include "ui/theme/fontsizes.h"

#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace tideloom::ui {

qreal FontSizes::points(qreal pixels) const {
    // Qt turns points into pixels at the primary screen's logical resolution, rounded.
    qreal dpi = 96;
    if (!QGuiApplication::testAttribute(Qt::AA_Use96Dpi)) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            dpi = std::round(screen->logicalDotsPerInchY());
    }
    // At 96 dpi, 13.5 pixels become 13.5 * 72 / 96 = 10.125 points.
    return pixels * 72.0 / dpi;
}

void FontSizes::setLineHeight(QQuickTextDocument *document, qreal pixels, bool initial) const {
    if (!document || !document->textDocument())
        return;
    QTextDocument *doc = document->textDocument();
    QTextCursor cursor(doc);
    bool editing = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat current = block.blockFormat();
        if (current.lineHeightType() == QTextBlockFormat::FixedHeight &&
            qFuzzyCompare(current.lineHeight(), pixels))
            continue;
        // The edit block opens at the first paragraph that differs, so a pass that finds nothing
        // to change leaves the undo history untouched.
        if (!editing) {
            if (initial)
                cursor.beginEditBlock();
            else
                cursor.joinPreviousEditBlock();
            editing = true;
        }
        // Only the line height is set here, so the merge keeps the paragraph's other formatting.
        QTextBlockFormat format;
        format.setLineHeight(pixels, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    if (editing)
        cursor.endEditBlock();
    // Runs even if no paragraph changed, and drops undo and redo alike.
    if (initial)
        doc->clearUndoRedoStacks();
}

} // namespace tideloom::ui
