#include "ui/connectors/connector.h"

#include "ui/store/rowmapping.h"

#include <stdexcept>

namespace tideloom::ui {

Connector::Connector(ConnectorDescription description) : description_(std::move(description)) {}

QCoro::Task<std::optional<TokenRecord>> Connector::readTokenRecord() const {
    return ui::readTokenRecord(description_.keychainService);
}

QCoro::Task<void> Connector::storeTokenRecord(TokenRecord record) const {
    return ui::storeTokenRecord(description_.keychainService, std::move(record));
}

QCoro::Task<void> Connector::deleteTokenRecord() const {
    return ui::deleteTokenRecord(description_.keychainService);
}

quint64 Connector::tokenRecordRemovals() const {
    return ui::tokenRecordRemovals(description_.keychainService);
}

Mention Connector::newMention(MentionFields fields) const {
    Mention mention;
    mention.id = std::move(fields.id);
    mention.connectorId = id();
    mention.source = id();
    mention.author = std::move(fields.author);
    mention.contextTitle = std::move(fields.contextTitle);
    mention.snippet = fields.text;
    mention.fullContext = std::move(fields.text);
    mention.url = std::move(fields.url);
    mention.threadId = std::move(fields.threadId);
    mention.urgencyBucket = UrgencyBucket::Today;
    mention.status = MentionStatus::New;
    mention.createdAt = std::move(fields.createdAt);
    mention.updatedAt = nowTimestamp();
    return mention;
}

QCoro::Task<Listing> Connector::fetchListing(SyncCursor cursor) {
    Listing listing;
    listing.items = co_await fetchMentions(std::move(cursor));
    co_return listing;
}

QCoro::Task<void> Connector::sendReply(Mention, QString) {
    throw std::logic_error("this connector cannot send replies");
    co_return;
}

} // namespace tideloom::ui
