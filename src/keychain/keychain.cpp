#include "src/keychain/keychain.h"

#include "src/shell/command.h"

#include <QStringDecoder>
#include <array>
#include <functional>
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

struct KeychainQueue::Request {
    // The platform's job, not yet started; none when the answer is known without the store.
    std::unique_ptr<QKeychain::Job> job;
    // Reads the finished job's outcome; throws CommandFailure.
    std::function<shell::Json(QKeychain::Job &)> result;
    // The answer of a request without a job.
    shell::Reply early;
    shell::ReplyFn reply;
};

KeychainQueue::KeychainQueue() = default;

KeychainQueue::~KeychainQueue() {
    const shell::Reply closing = shell::Reply::failure(
        "Platform secure storage failure: the application closed before the store answered");
    if (running_) {
        QObject::disconnect(running_->job.get(), nullptr, nullptr, nullptr);
        running_->job.release()->deleteLater();
        running_->reply(closing);
    }
    for (auto &request : waiting_)
        request->reply(closing);
}

void KeychainQueue::get(const std::string &service, const std::string &account,
                        shell::ReplyFn reply) {
    auto request = std::make_unique<Request>();
    request->reply = std::move(reply);
    try {
        checkNames(service, account);
        request->job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    } catch (const CommandFailure &failure) {
        request->early = shell::Reply::failure(failure.what());
    }
    request->result = [](QKeychain::Job &job) -> shell::Json {
        if (job.error() == QKeychain::EntryNotFound)
            return nullptr;
        if (job.error() != QKeychain::NoError)
            fail(job);
        const QByteArray data = static_cast<QKeychain::ReadPasswordJob &>(job).binaryData();
        if (!isValidUtf8(data))
            throw CommandFailure("Data is not UTF-8 encoded");
        return data.toStdString();
    };
    enqueue(std::move(request));
}

void KeychainQueue::set(const std::string &service, const std::string &account,
                        const std::string &secret, shell::ReplyFn reply) {
    auto request = std::make_unique<Request>();
    request->reply = std::move(reply);
    try {
        checkNames(service, account);
        auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
        // Handed over as bytes, never as a C text: a secret may hold a NUL character, which the
        // Secret Service's text form would cut off. The store replaces an item of the same pair.
        job->setBinaryData(QByteArray::fromStdString(secret));
        request->job = std::move(job);
    } catch (const CommandFailure &failure) {
        request->early = shell::Reply::failure(failure.what());
    }
    request->result = [](QKeychain::Job &job) -> shell::Json {
        if (job.error() != QKeychain::NoError)
            fail(job);
        return nullptr;
    };
    enqueue(std::move(request));
}

void KeychainQueue::remove(const std::string &service, const std::string &account,
                           shell::ReplyFn reply) {
    auto request = std::make_unique<Request>();
    request->reply = std::move(reply);
    try {
        checkNames(service, account);
        request->job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    } catch (const CommandFailure &failure) {
        request->early = shell::Reply::failure(failure.what());
    }
    request->result = [](QKeychain::Job &job) -> shell::Json {
        if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
            fail(job);
        return nullptr;
    };
    enqueue(std::move(request));
}

void KeychainQueue::enqueue(std::unique_ptr<Request> request) {
    waiting_.push_back(std::move(request));
    startNext();
}

void KeychainQueue::startNext() {
    while (!running_ && !waiting_.empty()) {
        std::unique_ptr<Request> request = std::move(waiting_.front());
        waiting_.pop_front();
        if (!request->job) {
            // Answered in its turn, so that answers keep the order of the requests.
            request->reply(std::move(request->early));
            continue;
        }
        running_ = std::move(request);
        QKeychain::Job *job = running_->job.get();
        job->setAutoDelete(false);
        QObject::connect(job, &QKeychain::Job::finished, job,
                         [this](QKeychain::Job *finished) { finish(finished); });
        job->start();
    }
}

void KeychainQueue::finish(QKeychain::Job *job) {
    if (!running_ || running_->job.get() != job)
        return;
    std::unique_ptr<Request> done = std::move(running_);
    shell::Reply answer;
    try {
        answer = shell::Reply::success(done->result(*job));
    } catch (const std::exception &e) {
        answer = shell::Reply::failure(e.what());
    }
    // Still inside the job's own signal: it goes once that has returned.
    done->job.release()->deleteLater();
    done->reply(std::move(answer));
    startNext();
}

std::vector<shell::CommandSpec> KeychainQueue::commands() {
    using shell::ArgType;
    using shell::Execution;
    using shell::Json;
    std::vector<shell::CommandSpec> commands;
    commands.push_back({"keychain_get",
                        {{"service", ArgType::Text}, {"account", ArgType::Text}},
                        Execution::Async,
                        nullptr,
                        [this](const Json &a, shell::ReplyFn reply) {
                            get(a["service"].get<std::string>(), a["account"].get<std::string>(),
                                std::move(reply));
                        }});
    commands.push_back(
        {"keychain_set",
         {{"service", ArgType::Text}, {"account", ArgType::Text}, {"secret", ArgType::Text}},
         Execution::Async,
         nullptr,
         [this](const Json &a, shell::ReplyFn reply) {
             set(a["service"].get<std::string>(), a["account"].get<std::string>(),
                 a["secret"].get<std::string>(), std::move(reply));
         }});
    commands.push_back({"keychain_delete",
                        {{"service", ArgType::Text}, {"account", ArgType::Text}},
                        Execution::Async,
                        nullptr,
                        [this](const Json &a, shell::ReplyFn reply) {
                            remove(a["service"].get<std::string>(), a["account"].get<std::string>(),
                                   std::move(reply));
                        }});
    return commands;
}

} // namespace tideloom::host
