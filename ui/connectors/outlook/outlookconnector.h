#pragma once

#include "ui/connectors/connector.h"
#include "ui/connectors/oauth/tokenrecord.h"
#include "ui/connectors/servicesettings.h"

namespace tideloom::ui {

// The account label in a Microsoft id token: its `preferred_username`, else its `name`, else
// "Outlook" (also when there is no token). Throws the decoding error for an unreadable token.
QString accountNameFromIdToken(const std::optional<QString> &idToken);

// Outlook: the unread mail of the inbox, and mail replies to it.
class OutlookConnector : public Connector {
  public:
    explicit OutlookConnector(ServiceSettings settings);

    QCoro::Task<ConnectResult> connect() override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<std::vector<RawMention>> fetchMentions(SyncCursor cursor) override;
    // The unread inbox, following Graph's pages up to kMaxPages; complete when no page is
    // left. Empty (and not complete) when no token is stored or the source was disconnected
    // while the fetch ran. Graph's 429 throws RateLimitedError with its Retry-After.
    QCoro::Task<Listing> fetchListing(SyncCursor cursor) override;
    Mention normalize(const RawMention &raw) const override;
    bool hasSendReply() const override { return true; }
    QCoro::Task<void> sendReply(Mention mention, QString text) override;

    // A new record from the refresh_token grant, stored before it is answered. When the source
    // is disconnected before the answer arrives, nothing is stored and it fails with "Outlook
    // is not connected".
    QCoro::Task<TokenRecord> refreshOutlookToken(QString refreshToken) const;
    // The record, refreshed first when 60 seconds or less remain (and it has a refresh token).
    QCoro::Task<TokenRecord> ensureFreshToken(TokenRecord record) const;

    // "openid profile offline_access" and the three Graph permissions on the Graph base.
    QString scope() const;

    static constexpr int kMaxPages = 10;

  private:
    QString tokenUrl() const;
    // The refresh and the refresh rule for a record read when `removals` was the count of
    // disconnects (tokenRecordRemovals).
    QCoro::Task<TokenRecord> refreshUnlessDisconnected(QString refreshToken,
                                                       quint64 removals) const;
    QCoro::Task<TokenRecord> freshToken(TokenRecord record, quint64 removals) const;
    // Whether a next-page link points into Graph, the only place the access token may go.
    bool isGraphAddress(const QString &url) const;

    ServiceSettings settings_;
};

} // namespace tideloom::ui
