#include "ui/connectors/timedpost.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <stdexcept>

namespace tideloom::ui {

QCoro::Task<std::unique_ptr<QNetworkReply>> postWithTimeouts(QNetworkAccessManager *manager,
                                                             QNetworkRequest request,
                                                             QByteArray body,
                                                             NetworkTimeouts timeouts) {
    // Qt's transfer timeout restarts with every byte moved: exactly a stall limit.
    request.setTransferTimeout(static_cast<int>(timeouts.stall.count()));
    std::unique_ptr<QNetworkReply> reply(manager->post(request, body));

    // Qt has no connect timeout of its own: a timer that the first sign of a working
    // connection stops.
    bool timedOut = false;
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    QObject::connect(&connectLimit, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    for (auto progress : {&QNetworkReply::requestSent, &QNetworkReply::metaDataChanged})
        QObject::connect(reply.get(), progress, &connectLimit, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &connectLimit, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &connectLimit, &QTimer::stop);
    connectLimit.start(timeouts.connect);

    co_await qCoro(reply.get()).waitForFinished();
    connectLimit.stop();
    // Nothing else here aborts the reply: a cancelled one ran out of its transfer time.
    const auto error = reply->error();
    if (timedOut || error == QNetworkReply::OperationCanceledError ||
        error == QNetworkReply::TimeoutError)
        throw std::runtime_error("error sending request for url (" +
                                 request.url().toString().toStdString() + "): operation timed out");
    co_return reply;
}

} // namespace tideloom::ui
