#pragma once

// Mentions for tests to store, show and compare, and the rows the host's select answers for
// them.

#include "ui/store/records.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tideloom::test {

// A new Slack mention as a connector would store it; change what a test needs.
inline ui::Mention makeMention(const QString &id, const QString &createdAt,
                               const QString &bucket = QStringLiteral("today")) {
    ui::Mention m;
    m.id = id;
    m.connectorId = QStringLiteral("slack");
    m.source = QStringLiteral("slack");
    m.author = QStringLiteral("Priya Raman");
    m.contextTitle = QStringLiteral("#launch-planning");
    m.snippet = QStringLiteral("Can you confirm the rollout window for Thursday?");
    m.fullContext = m.snippet;
    m.url = QStringLiteral("https://example.invalid/archives/C1/p1");
    m.urgencyBucket = bucket;
    m.status = ui::MentionStatus::New;
    m.createdAt = createdAt;
    m.updatedAt = createdAt;
    return m;
}

// The JSON row of a mention, as the host's select answers it.
inline nlohmann::json rowOf(const ui::Mention &m) {
    using Json = nlohmann::json;
    const auto text = [](const QString &s) -> Json {
        return s.isNull() ? Json(nullptr) : Json(s.toStdString());
    };
    const auto optional = [](const std::optional<QString> &s) -> Json {
        return s ? Json(s->toStdString()) : Json(nullptr);
    };
    return {{"id", text(m.id)},
            {"connector_id", text(m.connectorId)},
            {"source", text(m.source)},
            {"author", text(m.author)},
            {"context_title", text(m.contextTitle)},
            {"snippet", text(m.snippet)},
            {"full_context", text(m.fullContext)},
            {"url", text(m.url)},
            {"due_date", optional(m.dueDate)},
            {"urgency_bucket", text(m.urgencyBucket)},
            {"draft_reply", optional(m.draftReply)},
            {"thread_id", optional(m.threadId)},
            {"parent_id", optional(m.parentId)},
            {"status", text(m.status)},
            {"created_at", text(m.createdAt)},
            {"updated_at", text(m.updatedAt)}};
}

} // namespace tideloom::test
