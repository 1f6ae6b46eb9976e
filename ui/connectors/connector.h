#pragma once

#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/store/records.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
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

// What a connector is, as the rest of the application sees it: given once to the base class
// by each connector's constructor.
struct ConnectorDescription {
    QString id;   // "slack"; also the prefix of its keychain service and mention ids
    QString name; // "Slack", as Settings and the sidebar show it
    QString icon; // "slack.svg"
    QString authMethod = QStringLiteral("oauth2");
    ConnectorCapabilities capabilities;
    std::uint16_t loopbackPort = 0; // where the sign-in's redirect arrives (0: no browser sign-in)
    QString redirectUri;            // the redirect address registered with the service
    QString keychainService;        // the keychain service its token record lives under
};

// The fields of a Mention that a connector reads from its source; the rest (connector, source,
// bucket, status, update time) are the same for every new item and are filled in by
// Connector::newMention().
struct MentionFields {
    QString id;
    QString author;
    QString contextTitle;
    QString text; // both the snippet and the full context
    QString url;
    std::optional<QString> threadId;
    QString createdAt;
};

// One outside source. Every operation but normalize() is asynchronous and fails with an
// exception whose what() is a display text (host error texts pass through unchanged).
//
// Asynchronous members take their arguments by value: a reference would dangle after the
// first suspension.
class Connector {
  public:
    explicit Connector(ConnectorDescription description);
    virtual ~Connector() = default;

    const ConnectorDescription &description() const { return description_; }
    QString id() const { return description_.id; }
    QString name() const { return description_.name; }
    QString icon() const { return description_.icon; }
    QString authMethod() const { return description_.authMethod; }
    ConnectorCapabilities capabilities() const { return description_.capabilities; }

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

    // The token record stored under this connector's keychain service, or none.
    QCoro::Task<std::optional<TokenRecord>> readTokenRecord() const;

  protected:
    // Replaces, or removes, the token record under this connector's keychain service.
    QCoro::Task<void> storeTokenRecord(TokenRecord record) const;
    QCoro::Task<void> deleteTokenRecord() const;
    // tokenRecordRemovals() of this connector's keychain service.
    quint64 tokenRecordRemovals() const;

    // A new item of this connector, waiting in today's bucket, updated now (ui::clock()).
    Mention newMention(MentionFields fields) const;

  private:
    ConnectorDescription description_;
};

} // namespace tideloom::ui
