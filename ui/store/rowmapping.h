#pragma once

#include "ui/bridge/commandbridge.h"
#include "ui/store/records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <string>

namespace tideloom::ui {

// The text form of a time the UI layer makes: UTC, milliseconds, trailing "Z"
// ("2024-05-01T09:30:00.000Z"). Such texts order correctly when compared as texts.
QString isoTimestamp(const QDateTime &time);
// isoTimestamp of ui::clock()'s current instant.
QString nowTimestamp();

// The stored text of a boolean preference.
QString boolText(bool value);

// A row of `mentions` (as the host's select answers it) to a Mention. The four optional
// columns map NULL to an absent field; a NULL in a required column reads as a null QString.
Mention mentionFromRow(const Json &row);
// Mentions from a JSON text holding an array of rows, each an array of the sixteen column
// values in column order (as mentionValues gives them), mapped as mentionFromRow maps a row.
// Read as it is parsed, without building the JSON values. Throws std::runtime_error on a text
// of any other shape.
QList<Mention> mentionsFromRowsText(const std::string &text);
// The sixteen values of a Mention in column order: absent optional fields and null required
// fields as null, everything else as its text.
Json mentionValues(const Mention &mention);

// A row of `connections` to a Connection.
Connection connectionFromRow(const Json &row);
// The five values of a Connection in column order.
Json connectionValues(const Connection &connection);

// Stored key/value texts to Preferences: each text preference is its stored text or its
// default; quietHoursEnabled is true exactly when its text is "true", and true when absent.
Preferences preferencesFromMap(const QHash<QString, QString> &stored);

} // namespace tideloom::ui
