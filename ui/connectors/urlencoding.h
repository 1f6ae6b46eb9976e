#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tideloom::ui {

using FormFields = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded, as browsers write it: every UTF-8 byte other than ASCII
// letters, digits and * - . _ as "%" and two upper-case hex digits, a space as "+"; the pairs
// as key "=" value joined by "&", in the order given.
QString formEncode(const FormFields &fields);

// A URI component: every UTF-8 byte other than ASCII letters, digits and - _ . ! ~ * ' ( )
// as "%" and two upper-case hex digits.
QString encodeUriComponent(const QString &text);

} // namespace tideloom::ui
