#include "ui/connectors/connector.h"

#include <stdexcept>

namespace tideloom::ui {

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
