#include "src/keychain/keychain.h"

#include "src/shell/command.h"

#include <QEventLoop>
#include <QStringDecoder>
#include <array>
#include <memory>

namespace tideloom::host {

namespace {

using shell::CommandFailure;

void checkNames(const std::string &service, const std::string &account) {
    if (service.empty())
        throw CommandFailure("Attribute service is invalid: cannot be empty");
    if (account.empty())
        throw CommandFailure("Attribute user is invalid: cannot be empty");
}

// On Linux the Secret Service is reached over D-Bus; when nothing serves it, the store reports
// a generic error whose text is the bus's. These texts mean "the store is not there".
bool saysStoreIsUnreachable(const QString &message) {
    static const std::array<const char *, 6> markers = {
        "org.freedesktop.secrets",
        "not provided by any .service files",
        "Cannot autolaunch D-Bus",
        "org.freedesktop.DBus.Error.ServiceUnknown",
        "org.freedesktop.DBus.Error.NoServer",
        "Could not connect",
    };
    for (const char *marker : markers) {
        if (message.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// Runs one job to its end. The job is ours (no auto-delete) so its result can be read after
// `finished`; user input waits while the store answers, like any synchronous command.
template <typename JobT> std::unique_ptr<JobT> runJob(std::unique_ptr<JobT> job) {
    job->setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job;
}

template <typename JobT>
std::unique_ptr<JobT> makeJob(const std::string &service, const std::string &account) {
    auto job = std::make_unique<JobT>(QString::fromStdString(service));
    job->setKey(QString::fromStdString(account));
    return job;
}

[[noreturn]] void fail(const QKeychain::Job &job) {
    throw CommandFailure(keychainErrorText(job.error(), job.errorString()));
}

bool isValidUtf8(const QByteArray &data) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data); // decoding happens on the conversion
    return !decoder.hasError();
}

} // namespace

std::string keychainErrorText(QKeychain::Error code, const QString &message) {
    const std::string detail = message.isEmpty()
                                   ? "error code " + std::to_string(static_cast<int>(code))
                                   : message.toStdString();
    switch (code) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return "Couldn't access platform secure storage: " + detail;
    case QKeychain::OtherError:
        if (saysStoreIsUnreachable(message))
            return "Couldn't access platform secure storage: " + detail;
        break;
    default:
        break;
    }
    return "Platform secure storage failure: " + detail;
}

nlohmann::json keychainGet(const std::string &service, const std::string &account) {
    checkNames(service, account);
    auto job = runJob(makeJob<QKeychain::ReadPasswordJob>(service, account));
    if (job->error() == QKeychain::EntryNotFound)
        return nullptr;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    const QByteArray data = job->binaryData();
    if (!isValidUtf8(data))
        throw CommandFailure("Data is not UTF-8 encoded");
    return data.toStdString();
}

void keychainSet(const std::string &service, const std::string &account,
                 const std::string &secret) {
    checkNames(service, account);
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    // Handed over as bytes, never as a C text: a secret may hold a NUL character, which the
    // Secret Service's text form would cut off. The store replaces an item of the same pair.
    job->setBinaryData(QByteArray::fromStdString(secret));
    job = runJob(std::move(job));
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

void keychainDelete(const std::string &service, const std::string &account) {
    checkNames(service, account);
    auto job = runJob(makeJob<QKeychain::DeletePasswordJob>(service, account));
    if (job->error() == QKeychain::EntryNotFound)
        return;
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

} // namespace tideloom::host
