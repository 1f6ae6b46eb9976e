#pragma once

#include <QObject>

class QQuickTextDocument;

namespace tideloom::ui {

// Text sizes are given in logical pixels, some of them fractional (13.5, 12.5), and some texts
// have a line height. Qt Quick takes whole pixels or points, and an editable field has no line
// height of its own, so the views ask here.
class FontSizes : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    // The point size that renders `pixels` logical pixels high.
    Q_INVOKABLE qreal points(qreal pixels) const;
    // Gives every paragraph of an editable text lines `pixels` high. Paragraphs that already
    // have it are left alone, so calling it after every edit changes nothing most of the time;
    // a change made after an edit is undone together with that edit.
    Q_INVOKABLE void setLineHeight(QQuickTextDocument *document, qreal pixels,
                                   bool initial = false) const;
};

} // namespace tideloom::ui
