#pragma once

#include "ui/store/records.h"

#include <QString>

namespace tideloom::ui {

// The words assistive technology reads for the views' items. A card reads as a sentence of its
// source, where it was said, who said it and what, then when it is due or how long ago it came:
// "Slack, #launch-plan, Priya Raman: can you confirm the window?, Today 5pm".

// A source id as people say it ("slack" → "Slack"); an unknown id reads as itself.
QString sourceSpokenName(const QString &source);
QString cardAccessibleName(const Mention &mention);
// A Triage section's header: "Today, 2 waiting".
QString sectionAccessibleName(const QString &label, int count);

} // namespace tideloom::ui
