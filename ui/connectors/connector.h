#pragma once

#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tideloom::ui {

// What connect() answers: the account label that becomes the Connection's `connectedAs`.
struct ConnectResult {
    QString connectorId;
    QString connectedAs;

    bool operator==(const ConnectResult &) const = default;
};

// Where a fetch starts. The runner always passes no value and no connector reads it.
struct SyncCursor {
    QString connectorId;
    std::optional<QString> value;
};

// One item as a source delivered it; the payload's fields belong to the producing connector.
struct RawMention {
    QString connectorId;
    nlohmann::json payload;
};

// A fetch's items and whether they are the whole of what the source lists: no page left
// behind, no cap reached, no error answered in place of a page. Only a complete listing tells
// that a stored item missing from it is gone at the source.
struct Listing {
    std::vector<RawMention> items;
    bool complete = false;
};

struct ConnectorCapabilities {
    bool canReply = false;
    bool supportsThreads = false;
};

// One outside source. Every operation but normalize() is asynchronous and fails with an
// exception whose what() is a display text (host error texts pass through unchanged).
//
// Asynchronous members take their arguments by value: a reference would dangle after the
// first suspension.
class Connector {
  public:
    virtual ~Connector() = default;

    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QString icon() const = 0;
    virtual QString authMethod() const = 0;
    virtual ConnectorCapabilities capabilities() const = 0;

    // Browser sign-in; stores the token record. The caller writes the Connection row.
    virtual QCoro::Task<ConnectResult> connect() = 0;
    // Deletes the token record. The caller deletes the Connection row.
    virtual QCoro::Task<void> disconnect() = 0;
    // The source's current items; an empty list when no token is stored.
    virtual QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) = 0;
    // fetchMentions() with word of whether the list is complete. A source that cannot tell keeps
    // this default, which never claims completeness.
    virtual QCoro::Task<Listing> fetchListing(SyncCursor cursor);
    // Maps one raw item to a Mention at once; throws when the item cannot be mapped.
    virtual Mention normalize(const RawMention &raw) const = 0;

    // Replying is optional: a source without it only has its mentions marked done.
    virtual bool hasSendReply() const { return false; }
    // Posts a reply at the source. Only call when hasSendReply() holds.
    virtual QCoro::Task<void> sendReply(Mention mention, QString text);
};

} // namespace tideloom::ui
